#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "sysio/child_process.h"

namespace sysio::test {

int spawnChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 1;
    try {
      status = body();
    } catch (...) {
      status = 99;
    }
    // _exit: the child must not run the parent's exit hooks or test teardown.
    ::_exit(status);
  }
  return static_cast<int>(pid);
}

int waitChild(int child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void killChild(int child) { ::kill(child, SIGKILL); }

}  // namespace sysio::test
