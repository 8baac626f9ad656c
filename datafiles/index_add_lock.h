#pragma once
// The lock that makes a check for a name and its insert one step: one byte of
// an index that no transfer reaches, held by an add from before its search
// until its entry is written, and by a rebuild while it puts a new index in
// place. Two adds of one name at once then find each other's entry, and no
// add reads an index that a rebuild is replacing. The host BBS's nodes do not
// take it; they never lose a record to it either, since it covers no record.

#include <cstdint>

#include "datafiles/record_file.h"
#include "sysio/error.h"

namespace datafiles {

class IndexAddLock {
 public:
  // Waits for the byte under the retry policy, on the file open on the handle
  // now (granted at once while shareActive is clear, as every lock is).
  explicit IndexAddLock(RecordFile& index);
  // Releases the byte unless the handle was reopened meanwhile: its old
  // stream took the lock with it when it closed.
  ~IndexAddLock();
  IndexAddLock(const IndexAddLock&) = delete;
  IndexAddLock& operator=(const IndexAddLock&) = delete;

  bool granted() const { return !refusal_; }
  // Why the lock was not had: another holder throughout the wait (EAGAIN),
  // a closed handle (EBADF), or the host's refusal.
  const sysio::Error& refusal() const { return refusal_; }

 private:
  RecordFile& index_;
  sysio::Stream* stream_;
  std::uint32_t replacements_;
  sysio::Error refusal_;
};

}  // namespace datafiles
