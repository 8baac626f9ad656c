#include "datafiles/byte_locks.h"

#include <cerrno>
#include <optional>
#include <string>

#include "sysio/console.h"
#include "sysio/retry_policy.h"
#include "sysio/stop_notice.h"

namespace datafiles {

sysio::LockAttempt acquireLock(Stream* stream, std::uint32_t offset, std::uint32_t length,
                               sysio::LockKind kind) {
  if (shareActive == 0 || length == 0) return {};
  sysio::LockAttempt attempt;
  std::optional<sysio::WaitingFor> waiting;
  for (sysio::RetryWait wait; wait.next();) {
    attempt = sysio::tryLock(stream, offset, length, kind);
    // Only another holder's lock goes away with waiting; a host refusal
    // (a stream opened without the access the lock needs, no locks on this
    // file system) is answered at once.
    if (attempt || attempt.refusal.reason != EAGAIN) return attempt;
    if (!waiting) waiting.emplace(sysio::hostPathOf(stream));
    if (wait.dueForNotice()) {
      // Transfers hold their locks for microseconds; one held for a second
      // is a node at work, or one that hangs, and the operator hears of it.
      const std::string notice =
          "Waiting: part of " + sysio::hostPathOf(stream) + " is locked by another program\r\n";
      sysio::consoleNotice(notice.c_str());
    }
  }
  return attempt;
}

sysio::LockAttempt tryAcquireLock(Stream* stream, std::uint32_t offset, std::uint32_t length,
                                  sysio::LockKind kind) {
  if (shareActive == 0 || length == 0) return {};
  return sysio::tryLock(stream, offset, length, kind);
}

void releaseLock(Stream* stream, std::uint32_t offset, std::uint32_t length) {
  if (shareActive == 0 || length == 0) return;
  sysio::unlock(stream, offset, length);
}

std::int16_t probeShare() {
  // Every host this runs on locks byte ranges between processes; only DOS
  // without its sharing driver could not. A file system that refuses locks
  // says so at the lock call of each transfer, which reports it.
  shareActive = 1;
  return shareActive;
}

}  // namespace datafiles
