// lock_holder PATH OFFSET LENGTH FLAG [shared]: a node that crashes while it
// holds a record lock, for hosts where a test cannot copy itself into another
// node (sysio::test::canCopyProcess), and the programs' own lock held for as
// long as a peer's test needs it. Opens PATH through sysio as a node would
// (read and write, deny-none), takes an exclusive lock of LENGTH bytes at
// OFFSET (a shared one, as a read takes, when asked), raises FLAG and waits
// to be killed; a holder that nobody kills gives up after ten minutes rather
// than outlive its test run.
// Exit status: 2 bad arguments, 3 not opened, 4 lock refused, 5 never killed.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sysio/error.h"
#include "sysio/lock.h"
#include "sysio/retry_policy.h"
#include "sysio/stream.h"
#include "sysio/testing/child_process.h"

namespace {

bool parseCount(const char* text, std::uint32_t& value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n > UINT32_MAX) return false;
  value = static_cast<std::uint32_t>(n);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t offset = 0, length = 0;
  const bool shared = argc == 6 && std::strcmp(argv[5], "shared") == 0;
  if ((argc != 5 && !shared) || !parseCount(argv[2], offset) || !parseCount(argv[3], length)) {
    std::fprintf(stderr, "usage: lock_holder PATH OFFSET LENGTH FLAG [shared]\n");
    return 2;
  }
  const sysio::OpenResult opened = sysio::openStream(argv[1], "r+b", sysio::Share::DenyNone);
  if (opened.stream == nullptr) {
    std::fprintf(stderr, "lock_holder: %s\n", sysio::errorText(opened.error).c_str());
    return 3;
  }
  const sysio::LockAttempt lock = sysio::tryLock(
      opened.stream, offset, length, shared ? sysio::LockKind::Shared : sysio::LockKind::Exclusive);
  if (!lock) {
    std::fprintf(stderr, "lock_holder: %s\n", sysio::errorText(lock.refusal).c_str());
    return 4;
  }
  sysio::test::raiseFlag(argv[4]);
  for (int minute = 0; minute < 10; ++minute) sysio::sleepMilliseconds(60000);
  return 5;
}
