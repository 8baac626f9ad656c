#include "datafiles/record_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "datafiles/byte_locks.h"
#include "datafiles/fatal_error.h"
#include "datafiles/file_paths.h"
#include "datafiles/message_path.h"
#include "datafiles/shared_open.h"
#include "datafiles/text_field.h"
#include "sysio/console.h"
#include "sysio/file_identity.h"
#include "sysio/path_map.h"

namespace datafiles {
namespace {

// Failures that another pass will not mend; after this many passes in a row
// the operator is told instead of being kept waiting without notice.
constexpr int lastingFailurePasses = 3;
// A file replaced again after every reopen is another program replacing it
// without end, or a name that leads elsewhere than the open took it: the
// operator is told rather than kept in a loop without notice.
constexpr int replacedPassesAtMost = 64;

bool isLastingError(int error) {
  switch (error) {
    case ENOSPC:
    case EFBIG:
    case EROFS:
    case EIO:
#ifdef EDQUOT  // a quota, where the host's reasons name one
    case EDQUOT:
#endif
    case EBADF:
    case ENOLCK:  // the file system keeps no locks: waiting will not bring them
      return true;
    default:
      return false;
  }
}

std::string shown(const RecordFile& file) { return shownPath(file.spelling, file.path); }

enum class Direction { Read, Write };

struct PassOutcome {
  bool done = false;
  bool absent = false;
  sysio::Error error;  // why a transfer failed
  bool lockRefused = false;
  bool replaced = false;  // the name leads to another file now: reopen
};

PassOutcome passDone() {
  PassOutcome out;
  out.done = true;
  return out;
}

// The file's length could not be told: a look at it failed.
sysio::Error lengthError(const RecordFile& file) {
  return sysio::streamError(file.stream, sysio::Operation::Stat);
}

PassOutcome passFailed(const sysio::Error& error) {
  PassOutcome out;
  out.error = error;
  return out;
}

std::uint32_t byteOffset(const RecordFile& file, std::int32_t n) {
  return static_cast<std::uint32_t>(n - 1) * file.recordSize;
}

// A record lies wholly in the file when its last byte does, and its offset
// fits the 32-bit offsets of the locks.
bool addressable(const RecordFile& file, std::int32_t n) {
  if (n < 1) return false;
  const std::uint64_t end = static_cast<std::uint64_t>(n) * file.recordSize;
  return end <= 0xFFFFFFFFull;
}

bool liesInFile(RecordFile& file, std::int32_t n) {
  const std::int64_t length = sysio::length(file.stream);
  return length >= 0 &&
         static_cast<std::uint64_t>(n) * file.recordSize <= static_cast<std::uint64_t>(length);
}

// The length looked at before the lock: a record beyond the end is absent at
// once. Another node may hold the bytes past the end for as long as it likes
// (it is appending there), and waiting for them would end in absent anyway.
// Done when the record lies in the file now.
PassOutcome lookBeforeLocking(RecordFile& file, std::int32_t n) {
  if (sysio::length(file.stream) < 0) return passFailed(lengthError(file));
  PassOutcome out;
  out.done = liesInFile(file, n);
  out.absent = !out.done;
  return out;
}

// Reads bytes at offset into buffer with the lock the caller holds; a short
// read is told apart from a failure by the file's length.
PassOutcome readHeld(RecordFile& file, std::int32_t n, std::uint8_t* buffer, std::size_t bytes) {
  PassOutcome out;
  sysio::clearError(file.stream);
  const std::size_t got = sysio::read(file.stream, buffer, bytes);
  if (got == bytes) {
    out.done = true;
  } else if (sysio::failed(file.stream) || liesInFile(file, n)) {
    // A host failure, or the file holds the record but a pass got less of it
    // (no reason on the stream: EIO).
    out.error = sysio::streamError(file.stream, sysio::Operation::Read);
  } else {
    out.absent = true;
  }
  return out;
}

PassOutcome writeHeld(RecordFile& file, const std::uint8_t* buffer, std::size_t bytes) {
  PassOutcome out;
  sysio::clearError(file.stream);
  if (sysio::write(file.stream, buffer, bytes) == bytes) {
    out.done = true;
  } else {
    out.error = sysio::streamError(file.stream, sysio::Operation::Write);
  }
  return out;
}

// The pass loop shared by every record operation: reopen after a failed pass,
// wait through locks another node holds, give up on lasting host failures.
template <typename Pass>
RecordStatus runPasses(RecordFile& file, Direction direction, Pass pass) {
  bool retry = false;
  int lastingInARow = 0;
  int replacedInARow = 0;
  for (;;) {
    if (retry) openRecordFile(file, file.path);
    if (file.open == 0) return RecordStatus::NotOpen;
    retry = true;
    const PassOutcome out = pass();
    if (out.done) return RecordStatus::Done;
    if (out.absent) return RecordStatus::Absent;
    if (out.lockRefused) {
      // Not one of the layer's fixed messages: named as the host spells the
      // file, as the lock layer's own notice names it.
      const std::string notice = "Waiting: a record of " + sysio::hostPathOf(file.stream) +
                                 " is locked by another node\r\n";
      sysio::consoleNotice(notice.c_str());
      lastingInARow = 0;
      continue;
    }
    if (out.replaced) {
      ++file.replacements;
      if (++replacedInARow < replacedPassesAtMost) continue;
      fatalError("Unable to write: %s (replaced under its name at every open)",
                 shown(file).c_str());
      return RecordStatus::Failed;
    }
    lastingInARow = isLastingError(out.error.reason) ? lastingInARow + 1 : 0;
    if (lastingInARow >= lastingFailurePasses) {
      fatalError("Unable to %s: %s (%s)", direction == Direction::Read ? "read" : "write",
                 shown(file).c_str(), sysio::reasonText(out.error.reason));
      return RecordStatus::Failed;
    }
  }
}

// One pass over bytes at offset: position, lock, the transfer(s) of body, unlock.
template <typename Body>
PassOutcome lockedPass(RecordFile& file, std::uint32_t offset, std::uint32_t bytes,
                       sysio::LockKind kind, Body body, RunWait wait = RunWait::Patient) {
  if (!sysio::seek(file.stream, offset)) {
    const bool reading = kind == sysio::LockKind::Shared;
    return passFailed(sysio::streamError(
        file.stream, reading ? sysio::Operation::Read : sysio::Operation::Write));
  }
  const sysio::LockAttempt locked = wait == RunWait::Patient
                                        ? acquireLock(file.stream, offset, bytes, kind)
                                        : tryAcquireLock(file.stream, offset, bytes, kind);
  if (!locked) {
    // Another node holding the bytes is waited for; a host that cannot lock is a failure.
    if (locked.refusal.reason != EAGAIN) return passFailed(locked.refusal);
    PassOutcome out;
    out.lockRefused = true;
    return out;
  }
  // A writer may have waited for the lock of a program that meanwhile put
  // another file in place under the name. Only an answer that it did is
  // acted on: a host that cannot tell leaves the writer as it was.
  if (kind == sysio::LockKind::Exclusive &&
      sysio::whereNameLeads(file.stream, file.spelling) == sysio::NameLeads::Elsewhere) {
    releaseLock(file.stream, offset, bytes);
    PassOutcome out;
    out.replaced = true;
    return out;
  }
  const PassOutcome out = body();
  releaseLock(file.stream, offset, bytes);
  return out;
}

// A read-only stream can take no exclusive lock and write nothing: a change
// asked of it is a mistake of the caller, told at once rather than after
// passes that cannot succeed.
RecordStatus refuseChange(const RecordFile& file) {
  fatalError("Unable to write: %s (opened read-only)", shown(file).c_str());
  return RecordStatus::Failed;
}

}  // namespace

void openRecordFile(RecordFile& file, const char* path) {
  if (file.open == 1) closeRecordFile(file);
  // A reopen after a failed pass passes file.path: the spelling stays.
  if (path != file.path) {
    char given[pathCapacity];
    if (!copyBounded(given, sizeof given, path)) {
      fatalError("Path too long (over 80 characters): %s", path);
      file.stream = nullptr;
      return;
    }
    std::memcpy(file.spelling, given, sizeof given);
    std::memcpy(file.path, given, sizeof given);
  }
  upperCaseAscii(file.path);
  file.lengthSeen = 0;  // another open may be another file
  sysio::OpenResult why;
  if (file.access == Access::ReadOnly) {
    file.stream = openShared(file.spelling, "rb", Share::DenyNone, &why);
  } else {
    file.stream = openOrCreateShared(file.spelling, file.path, Share::DenyNone, &why);
  }
  if (file.stream != nullptr) {
    file.open = 1;
    return;
  }
  if (why.status == sysio::OpenStatus::NotFound)
    fatalError("Unable to open: %s%s", shown(file).c_str(),
               sysio::unmappedDriveNote(file.spelling).c_str());
  else
    fatalError("Unable to open: %s (%s)", shown(file).c_str(), sysio::reasonText(why.error.reason));
}

std::int32_t recordCount(RecordFile& file) {
  if (file.open == 0) return 0;
  // A length the host cannot tell is asked again like a failed pass: counting
  // none would pass for an empty file (a bulletin listing nobody, reported
  // as written).
  std::int64_t length = 0;
  runPasses(file, Direction::Read, [&] {
    length = sysio::length(file.stream);
    return length < 0 ? passFailed(lengthError(file)) : passDone();
  });
  if (length <= 0) return 0;
  file.lengthSeen = length;
  const std::int64_t count = length / file.recordSize;
  return count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(count);
}

RecordStatus readRecord(RecordFile& file, std::int32_t n) {
  if (file.open == 0) return RecordStatus::NotOpen;
  if (!addressable(file, n)) {
    std::memset(file.record, 0, file.recordSize);
    return RecordStatus::Absent;
  }
  const RecordStatus status = runPasses(file, Direction::Read, [&] {
    if (const PassOutcome before = lookBeforeLocking(file, n); !before.done) return before;
    return lockedPass(file, byteOffset(file, n), file.recordSize, sysio::LockKind::Shared,
                      [&] { return readHeld(file, n, file.record, file.recordSize); });
  });
  if (status == RecordStatus::Absent) std::memset(file.record, 0, file.recordSize);
  return status;
}

RecordStatus writeRecord(RecordFile& file, std::int32_t n) {
  if (file.open == 0) return RecordStatus::NotOpen;
  if (file.access == Access::ReadOnly) return refuseChange(file);
  if (!addressable(file, n)) {
    fatalError("Unable to write: %s (record %ld is out of range)", shown(file).c_str(),
               static_cast<long>(n));
    return RecordStatus::Failed;
  }
  return runPasses(file, Direction::Write, [&] {
    return lockedPass(file, byteOffset(file, n), file.recordSize, sysio::LockKind::Exclusive,
                      [&] { return writeHeld(file, file.record, file.recordSize); });
  });
}

std::int16_t closeRecordFile(RecordFile& file) {
  if (file.open != 1) return 0;
  const sysio::Error closed = sysio::closeStream(file.stream);
  file.stream = nullptr;
  file.open = 0;
  file.closeStep = closed.operation;
  file.closeReason = closed.reason;
  return closed ? -1 : 0;
}

sysio::Error closeError(const RecordFile& file) {
  return {file.closeStep, file.spelling, file.closeReason};
}

std::int32_t readRecords(RecordFile& file, std::int32_t first, std::int32_t count,
                         std::uint8_t* destination, RunWait wait) {
  if (file.open == 0 || count <= 0 || !addressable(file, first)) return 0;
  std::int32_t whole = 0;
  bool busy = false;
  // The run cut to a file of length bytes, read under its lock.
  const auto readWithin = [&](std::int64_t length, RunWait how) {
    const std::int64_t inFile = length / file.recordSize - (first - 1);
    whole = static_cast<std::int32_t>(inFile < count ? (inFile < 0 ? 0 : inFile) : count);
    if (whole == 0) {
      PassOutcome out;
      out.absent = true;
      return out;
    }
    const std::uint32_t bytes = static_cast<std::uint32_t>(whole) * file.recordSize;
    return lockedPass(
        file, byteOffset(file, first), bytes, sysio::LockKind::Shared,
        [&] { return readHeld(file, first + whole - 1, destination, bytes); }, how);
  };
  const std::uint64_t runEnd = (static_cast<std::uint64_t>(first) - 1 + count) * file.recordSize;
  const RecordStatus status = runPasses(file, Direction::Read, [&] {
    // Whatever else this attempt meets, the length is looked at and the run
    // read again: it may be the file that was cut.
    if (runEnd <= static_cast<std::uint64_t>(file.lengthSeen))
      if (const PassOutcome out = readWithin(file.lengthSeen, RunWait::Once); out.done) return out;
    const std::int64_t length = sysio::length(file.stream);
    if (length < 0) return passFailed(lengthError(file));
    file.lengthSeen = length;
    PassOutcome out = readWithin(length, wait);
    if (out.lockRefused && wait == RunWait::Once) {
      busy = true;
      out = passDone();  // ends the passes: the caller reads the run its own way
    }
    return out;
  });
  if (busy) return -1;
  // A pass that failed for good leaves nothing read, whatever an earlier
  // pass measured.
  return status == RecordStatus::Done ? whole : 0;
}

RecordStatus updateRecord(RecordFile& file, std::int32_t n, RecordChange change, void* context) {
  if (file.open == 0) return RecordStatus::NotOpen;
  if (file.access == Access::ReadOnly) return refuseChange(file);
  if (!addressable(file, n)) return RecordStatus::Absent;
  bool wrote = false;
  bool present = false;
  const RecordStatus status = runPasses(file, Direction::Write, [&] {
    const std::uint32_t offset = byteOffset(file, n);
    return lockedPass(file, offset, file.recordSize, sysio::LockKind::Exclusive, [&] {
      PassOutcome out = readHeld(file, n, file.record, file.recordSize);
      if (!out.done && !out.absent) return out;
      present = out.done;
      if (!present) std::memset(file.record, 0, file.recordSize);
      std::uint8_t before[maxRecordSize];
      std::memcpy(before, file.record, file.recordSize);
      wrote = change(context, file.record, present);
      if (!wrote) return passDone();
      if (!sysio::seek(file.stream, offset))
        return passFailed(sysio::streamError(file.stream, sysio::Operation::Write));
      const PassOutcome written = writeHeld(file, file.record, file.recordSize);
      // A write-back that stopped part-way leaves part of the new record over
      // the old one. Still under the lock, put the old bytes back, so that the
      // next pass applies the change to the record as it was, not a second
      // time to half of it.
      if (!written.done && present && sysio::seek(file.stream, offset))
        writeHeld(file, before, file.recordSize);
      return written;
    });
  });
  if (status == RecordStatus::Done && !present && !wrote) return RecordStatus::Absent;
  return status;
}

}  // namespace datafiles
