#include "bbsdata/shared_access.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bbsdata/fatal_error.h"
#include "bbsdata/message_path.h"
#include "sysio/console.h"
#include "sysio/path_map.h"
#include "sysio/retry_policy.h"

namespace bbsdata {

std::int16_t shareActive = 0;

Stream* openShared(const char* path, const char* mode, Share share, sysio::OpenResult* why) {
  sysio::OpenResult result;
  for (sysio::RetryWait wait; wait.next();) {
    result = sysio::openStream(path, mode, share);
    // Only a passing refusal is worth the wait; a missing file or a lasting
    // refusal is answered at once.
    if (result.status != sysio::OpenStatus::Failed) break;
    if (wait.attempt() == 1) {
      // The operator hears of the wait when it begins, as of a lock wait: up
      // to a minute without a word would look like a hang.
      char notice[200];
      std::snprintf(notice, sizeof notice, "Waiting: %s cannot be opened yet (%s)\r\n",
                    shownPath(path, path).c_str(), sysio::reasonText(result.error));
      sysio::consoleNotice(notice);
    }
  }
  if (why != nullptr) *why = result;
  return result.stream;
}

bool acquireLock(Stream* stream, std::uint32_t offset, std::uint32_t length, sysio::LockKind kind) {
  if (shareActive == 0 || length == 0) return true;
  for (sysio::RetryWait wait; wait.next();) {
    if (sysio::tryLock(stream, offset, length, kind)) return true;
    // Only another holder's lock goes away with waiting; a host refusal
    // (a stream opened without the access the lock needs, no locks on this
    // file system) is answered at once.
    if (sysio::lastLockError() != EAGAIN) return false;
    if (wait.dueForNotice()) {
      // Transfers hold their locks for microseconds; one held for a second
      // is a node at work, or one that hangs, and the operator hears of it.
      const std::string notice =
          "Waiting: part of " + sysio::hostPathOf(stream) + " is locked by another program\r\n";
      sysio::consoleNotice(notice.c_str());
    }
  }
  return false;
}

bool tryAcquireLock(Stream* stream, std::uint32_t offset, std::uint32_t length,
                    sysio::LockKind kind) {
  if (shareActive == 0 || length == 0) return true;
  return sysio::tryLock(stream, offset, length, kind);
}

void releaseLock(Stream* stream, std::uint32_t offset, std::uint32_t length) {
  if (shareActive == 0 || length == 0) return;
  sysio::unlock(stream, offset, length);
}

namespace {

template <typename Transfer>
std::uint16_t lockedTransfer(std::uint16_t size, std::uint16_t count, Stream* stream,
                             sysio::LockKind kind, Transfer transfer) {
  const auto offset = static_cast<std::uint32_t>(sysio::tell(stream));
  const std::uint32_t length = static_cast<std::uint32_t>(size) * count;
  if (!acquireLock(stream, offset, length, kind)) return 0;
  const std::size_t moved = length == 0 ? 0 : transfer(length);
  releaseLock(stream, offset, length);
  return size == 0 ? 0 : static_cast<std::uint16_t>(moved / size);
}

}  // namespace

std::uint16_t lockedRead(void* buffer, std::uint16_t size, std::uint16_t count, Stream* stream) {
  return lockedTransfer(size, count, stream, sysio::LockKind::Shared, [&](std::uint32_t length) {
    return sysio::read(stream, buffer, length);
  });
}

std::uint16_t lockedWrite(const void* buffer, std::uint16_t size, std::uint16_t count,
                          Stream* stream) {
  return lockedTransfer(size, count, stream, sysio::LockKind::Exclusive, [&](std::uint32_t length) {
    return sysio::write(stream, buffer, length);
  });
}

std::int16_t probeShare() {
  // Every host this runs on locks byte ranges between processes; only DOS
  // without its sharing driver could not. A file system that refuses locks
  // says so at the lock call of each transfer, which reports it.
  shareActive = 1;
  return shareActive;
}

char* joinPath(char* destination, const char* directory, const char* name) {
  const std::size_t dirLength = std::strlen(directory);
  const bool needsSlash = dirLength == 0 || directory[dirLength - 1] != '\\';
  const std::size_t total = dirLength + (needsSlash ? 1 : 0) + std::strlen(name);
  if (total >= pathCapacity) {
    destination[0] = '\0';
    fatalError("Path too long (over 80 characters): %s%s%s", directory, needsSlash ? "\\" : "",
               name);
    return destination;
  }
  std::memcpy(destination, directory, dirLength);
  std::size_t at = dirLength;
  if (needsSlash) destination[at++] = '\\';
  std::strcpy(destination + at, name);
  return destination;
}

std::int16_t fileExists(const char* path) { return sysio::pathExists(path) ? 1 : 0; }

std::int32_t fileLength(Stream* stream) {
  // The host reports the length without moving the position.
  return static_cast<std::int32_t>(sysio::length(stream));
}

}  // namespace bbsdata
