#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sysio/fault.h"
#include "sysio/path_map.h"
#include "sysio/posix/stream_impl.h"
#include "sysio/replacement.h"

namespace sysio {
namespace {

// Temporary files of replacements begun and not yet committed or abandoned.
// Never destroyed: the exit hook reads it after static destructors have begun
// to run (a fatal error while a bulletin is being written), and a vector built
// after the hook was installed would already be gone by then.
std::vector<std::string>& pendingTemps() {
  static auto* temps = new std::vector<std::string>;
  return *temps;
}

// The same names in fixed storage, for the stop-signal handler, which may
// neither allocate nor walk a vector that the interrupted code is changing.
// A slot's name is complete before its flag is raised.
struct SignalSafeSlot {
  char path[4096];
  volatile sig_atomic_t used;
};
SignalSafeSlot signalSafeSlots[4];

void rememberForSignals(const std::string& temp) {
  if (temp.size() >= sizeof SignalSafeSlot::path) return;
  for (SignalSafeSlot& slot : signalSafeSlots) {
    if (slot.used) continue;
    std::memcpy(slot.path, temp.c_str(), temp.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the name before the flag
    slot.used = 1;
    return;
  }
}

void forgetForSignals(const std::string& temp) {
  for (SignalSafeSlot& slot : signalSafeSlots)
    if (slot.used && temp == slot.path) slot.used = 0;
}

// Holds the stop signals back while a temporary exists on disk but is not yet
// in the slots, so that a signal cannot fall between the two.
class StopSignalsHeld {
 public:
  StopSignalsHeld() {
    sigset_t stop;
    sigemptyset(&stop);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stop, s);
    sigprocmask(SIG_BLOCK, &stop, &old_);
  }
  ~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

void forget(const std::string& temp) {
  forgetForSignals(temp);
  auto& temps = pendingTemps();
  temps.erase(std::remove(temps.begin(), temps.end(), temp), temps.end());
}

mode_t modeForNewFile() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OpenResult beginReplacement(const char* dosTarget, const char* mode, Replacement& out) {
  OpenResult result;
  out = Replacement{};
  out.targetPath = hostPath(dosTarget);
  const std::string& target = out.targetPath;
  if (target.empty() || target.back() == '/') {
    result.error = target.empty() ? ENOENT : EISDIR;
    result.status = OpenStatus::NotFound;
    return result;
  }
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    // Refuse what a plain open for writing would refuse.
    if (S_ISDIR(st.st_mode)) {
      result.error = EISDIR;
      return result;
    }
    if (::access(target.c_str(), W_OK) != 0) {
      result.error = errno;
      return result;
    }
  }
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temp = dir + "." + base + ".XXXXXX";

  int fd;
  const StopSignalsHeld held;
  if (const int e = injectedFault(Call::Open)) {
    errno = e;
    fd = -1;
  } else {
    fd = ::mkostemp(temp.data(), O_CLOEXEC);
  }
  if (fd < 0) {
    result.error = errno;
    result.status = isNotFoundError(errno) ? OpenStatus::NotFound : OpenStatus::Failed;
    return result;
  }
  out.tempPath = temp;
  pendingTemps().push_back(temp);
  rememberForSignals(temp);
  const bool text = std::strchr(mode, 't') != nullptr;
  out.stream = adoptDescriptor(fd, temp, false, true, text);
  result.stream = out.stream;
  result.status = OpenStatus::Opened;
  return result;
}

int commitReplacement(Replacement& pending) {
  Stream* s = pending.stream;
  if (s == nullptr) return EINVAL;
  int error = s->failed ? (s->error != 0 ? s->error : EIO) : 0;

  if (error == 0) {
    struct stat old {};
    const mode_t bits =
        ::stat(pending.targetPath.c_str(), &old) == 0 ? (old.st_mode & 07777) : modeForNewFile();
    if (::fchmod(s->fd, bits) != 0) error = errno;
  }
  if (error == 0) {
    // The new file must be whole on disk before its name replaces the old one.
    if (const int e = injectedFault(Call::Write)) error = e;
    else if (::fsync(s->fd) != 0) error = errno;
  }
  pending.stream = nullptr;
  if (closeStream(s) != 0 && error == 0) error = EIO;
  if (error == 0 && ::rename(pending.tempPath.c_str(), pending.targetPath.c_str()) != 0)
    error = errno;
  if (error != 0) ::unlink(pending.tempPath.c_str());
  forget(pending.tempPath);
  return error;
}

void abandonReplacement(Replacement& pending) {
  if (pending.stream != nullptr) closeStream(pending.stream);
  pending.stream = nullptr;
  if (!pending.tempPath.empty()) ::unlink(pending.tempPath.c_str());
  forget(pending.tempPath);
}

void abandonAllReplacements() {
  for (const std::string& temp : pendingTemps()) ::unlink(temp.c_str());
  pendingTemps().clear();
  for (SignalSafeSlot& slot : signalSafeSlots) slot.used = 0;
}

void removePendingTemporariesNow() noexcept {
  for (SignalSafeSlot& slot : signalSafeSlots)
    if (slot.used) ::unlink(slot.path);
}

}  // namespace sysio
