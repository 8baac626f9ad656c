#pragma once
// A handle on one fixed-record file of the host BBS: its stream, its stored
// path, and a buffer for exactly one record. Transfers never report passing
// failures to callers: a failed pass closes and reopens the file and tries
// again, waiting for a record that another node holds locked.

#include <cstdint>
#include <type_traits>

#include "datafiles/file_paths.h"
#include "sysio/stream.h"

namespace datafiles {

inline constexpr std::size_t maxRecordSize = 4096;

// How a handle opens its file. ReadWrite is the host BBS's own way: "r+b",
// else a missing file is created. ReadOnly is for a process that only reads:
// "rb", so that read permission is enough; a missing file is not created,
// only shared locks are taken, and a change is refused.
enum class Access { ReadWrite, ReadOnly };

struct RecordFile {
  explicit constexpr RecordFile(std::uint16_t size) : recordSize(size) {}

  Access access = Access::ReadWrite;  // set before the open; a reopen keeps it
  std::int16_t open = 0;
  Stream* stream = nullptr;
  char path[pathCapacity] = {};  // the last path opened, upper-cased (a-z): what messages show
  // The same path as the caller spelled it: the host lookup starts from it, so
  // that an upper-case decoy beside the directory the sysop configured never wins.
  char spelling[pathCapacity] = {};
  std::uint16_t recordSize;
  // The length the file had when this open last looked (0: not yet). Files
  // grow, so a run inside it needs no look before its lock; a short read or a
  // refused lock looks again, since a file can also be cut.
  std::int64_t lengthSeen = 0;
  // Counts the times a writer found the file replaced under its name and
  // reopened it. A caller that planned a change from records read earlier
  // sees by it that the handle now has another file under it, and plans
  // again. (A reopen after a failed pass is of the same file, save in the
  // moment a replacement lands: it does not count, so that a lasting
  // failure is still seen as one.)
  std::uint32_t replacements = 0;
  // Why the last close failed, for a caller that reports it (a plain step
  // and reason, so that the handles stay constant-initialised): a write the
  // stream remembered, or the close itself. 0: it did not fail.
  sysio::Operation closeStep = sysio::Operation::Close;
  int closeReason = 0;
  alignas(8) std::uint8_t record[maxRecordSize] = {};
};

enum class RecordStatus {
  Done,     // the record was transferred
  Absent,   // a read of a record that does not lie wholly in the file: the buffer is all zero
  NotOpen,  // the handle is (or was left) closed: nothing was transferred
  Failed,   // a lasting failure was reported through fatalError, and it returned
};

// Closes an open handle first, stores the path upper-cased, opens "r+b", else
// creates a missing file with "w+b" (never emptying an existing file); a
// ReadOnly handle opens "rb" only. The host file is the one the path names as
// given (see sysio::spellingForOpen); a file created new gets the upper-cased
// name. Reopening with file.path keeps the spelling of the last open. When
// the open fails: fatalError("Unable to open: %s"), with " (reason)" added
// unless the file or its directory is missing, and the handle stays closed if
// it returns. A refusal that waiting cannot mend (no permission, not a regular
// file) is reported at once. A path longer than 80 characters is refused the
// same way, never stored cut.
void openRecordFile(RecordFile& file, const char* path);

// Whole records in the file now; 0 when the handle is not open.
std::int32_t recordCount(RecordFile& file);

// One pass costs one lock, one positioned transfer and one unlock; a pass that
// writes looks once its lock is granted whether the file is still the one
// under its name: a file replaced whole meanwhile (an index rebuilt, a copy
// put in place) is reopened and the pass made again on the new one, so that
// no change goes into a file nobody reads any more. A read of a
// record that does not lie wholly in the file returns Absent at once with the
// buffer zeroed, without a lock: the length is looked at first, and again
// under the lock. A write beyond the end leaves zeros in between; a write
// through a ReadOnly handle is refused through fatalError. A lasting
// host failure (full disk, file too large, read-only, I/O error) that repeats
// over a few passes is reported through fatalError naming the file.
RecordStatus readRecord(RecordFile& file, std::int32_t n);
RecordStatus writeRecord(RecordFile& file, std::int32_t n);

// 0, or -1 when the stream's close failed (closeError then says why); does
// nothing on a closed handle.
std::int16_t closeRecordFile(RecordFile& file);
// The last close's failure on the path as the caller spelled it; reason 0 when
// the last close did not fail.
sysio::Error closeError(const RecordFile& file);

// How readRecords meets a run of which another node holds a part locked.
enum class RunWait {
  Patient,  // wait for it under the retry policy, as every transfer does
  Once,     // try the lock once and answer busy (-1) at once, so the caller
            // can read the run record by record: a writer holds one record for
            // a moment, while a long run collides with some writer nearly always
};

// Reads up to count records from record first into destination in one
// transfer under one shared lock of exactly those bytes, for walks over a
// whole file. Returns the whole records read (those that lie in the file),
// or -1 when wait is Once and the run's lock was refused. A run that lies
// within the length last seen is locked without a look at the length first;
// should its lock be refused or its read come short, the pass looks and cuts
// the run to what lies in the file, as one outside it does at once.
std::int32_t readRecords(RecordFile& file, std::int32_t first, std::int32_t count,
                         std::uint8_t* destination, RunWait wait = RunWait::Patient);

// A change of record n as one read-modify-write under one exclusive lock of
// the record, so that two processes changing it at once lose nothing.
// change(record, present) sees the record in the handle's buffer (all zero and
// present == false when it does not lie wholly in the file) and returns true
// to have the buffer written back. A pass that fails is repeated, with change
// called again on the record as read then.
// Returns Done when read (and written if asked), Absent when the record was
// absent and not written, NotOpen or Failed as the transfers do.
using RecordChange = bool (*)(void* context, std::uint8_t* record, bool present);
RecordStatus updateRecord(RecordFile& file, std::int32_t n, RecordChange change, void* context);

template <typename Change>
RecordStatus updateRecord(RecordFile& file, std::int32_t n, Change&& change) {
  using Callable = std::remove_cvref_t<Change>;
  return updateRecord(
      file, n,
      [](void* context, std::uint8_t* record, bool present) {
        return (*static_cast<const Callable*>(context))(record, present);
      },
      const_cast<void*>(static_cast<const void*>(&change)));
}

}  // namespace datafiles
