#include "filestreams/copy_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "datafiles/file_paths.h"
#include "datafiles/locked_transfer.h"
#include "datafiles/shared_open.h"
#include "sysio/file_identity.h"
#include "sysio/file_time.h"
#include "sysio/lock.h"
#include "sysio/page_buffer.h"
#include "sysio/path_map.h"
#include "sysio/replacement.h"
#include "sysio/retry_policy.h"

namespace filestreams {
namespace {

using sysio::Stream;

static_assert(copyBlockSize <= UINT16_MAX, "lockedRead and lockedWrite take a 16-bit size");

using sysio::Error;
using sysio::Operation;

// The target is opened under the retry policy, as every open is: a refusal
// that may pass (no free handle) is tried again; a missing directory, a
// target that is not a regular file or one the run may not write is not.
Error beginTarget(const char* target, sysio::Replacement& pending) {
  sysio::OpenResult result;
  for (sysio::RetryWait wait; wait.next();) {
    result = sysio::beginReplacement(target, "wb", pending);
    if (result.status != sysio::OpenStatus::Failed) break;
  }
  return result.error;
}

// Why a locked transfer of a block moved too little: the host's error on the
// stream, the end of a source that shrank since its length was taken (no
// errno says that; ENODATA comes nearest), or a lock that another program
// held throughout the wait.
Error blockError(Stream* stream, Operation operation) {
  if (sysio::failed(stream)) return sysio::streamError(stream, operation);
  if (operation == Operation::Read && sysio::atEnd(stream)) {
    Error shrank = sysio::streamError(stream, operation);
    shrank.reason = ENODATA;
    return shrank;
  }
  return sysio::lockRefusal(stream);
}

// The most a copy carries: the byte-range locks that every node and this
// copy take address offsets in 32 bits, so the bytes from 4 GiB on could
// be moved under no lock at all, or under one of the wrong bytes.
constexpr std::int64_t largestCopy = std::int64_t{UINT32_MAX};

// The source's length, measured now, which the copy moves; EFBIG for one the
// locks cannot cover whole.
Error sourceLength(Stream* from, std::int64_t& length) {
  length = sysio::length(from);
  if (length < 0) return sysio::streamError(from, Operation::Read);
  if (length <= largestCopy) return {};
  Error tooLarge = sysio::streamError(from, Operation::Read);
  tooLarge.reason = EFBIG;
  return tooLarge;
}

// Moves length bytes in whole blocks and one shorter remainder, each read
// and written under a lock of its own bytes.
Error transferBlocks(Stream* from, Stream* to, std::int64_t length, unsigned char* buffer) {
  for (std::int64_t remaining = length; remaining > 0;) {
    const auto block = static_cast<std::uint16_t>(std::min<std::int64_t>(remaining, copyBlockSize));
    if (datafiles::lockedRead(buffer, block, 1, from) != 1)
      return blockError(from, Operation::Read);
    if (datafiles::lockedWrite(buffer, block, 1, to) != 1) return blockError(to, Operation::Write);
    remaining -= block;
  }
  return {};
}

// Writes the blocks, flushes them and gives the target the source's time.
Error fillTarget(Stream* from, const sysio::Replacement& pending, const sysio::FileTime* time,
                 unsigned char* buffer) {
  std::int64_t length = 0;
  if (Error e = sourceLength(from, length)) return e;
  if (Error e = transferBlocks(from, pending.stream, length, buffer)) return e;
  if (sysio::flush(pending.stream) != 0)
    return sysio::streamError(pending.stream, Operation::Write);
  if (time == nullptr) return {};
  return sysio::setFileTime(pending.stream, *time);
}

}  // namespace

bool copyFile(const char* source, const char* target) { return !copyFileStatus(source, target); }

Error copyFileStatus(const char* source, const char* target) {
  const sysio::PageBuffer buffer = sysio::allocatePageBuffer(copyBlockSize);
  if (!buffer) return {Operation::Open, source, ENOMEM};
  // Deny-write is what the other nodes' programs ask for; on POSIX it opens
  // like deny-none (see the header).
  sysio::OpenResult opened;
  Stream* from = datafiles::openShared(source, "rb", sysio::Share::DenyWrite, &opened);
  if (from == nullptr) return opened.error;
  // A target that is the source itself, by the same name or another, holds
  // the copy already. Replacing it would gain nothing, and on Windows could
  // not be done: this open of the source denies the replacement its write.
  if (sysio::namesOpenFile(from, target)) {
    sysio::closeStream(from);
    return {};
  }
  sysio::FileTime time;
  const bool timeKnown = !sysio::getFileTime(from, time);

  sysio::Replacement pending;
  Error error = beginTarget(target, pending);
  if (!error) {
    error = fillTarget(from, pending, timeKnown ? &time : nullptr, buffer.get());
    // In place over another user's file the host lets the run write the
    // bytes but not set their time. The bytes cannot be taken back, so the
    // copy is finished, cut to its length, and still reported as failed: the
    // target is not the copy that was asked for.
    const bool onlyTheTime = error.operation == Operation::SetTime && pending.inPlace;
    if (error && !onlyTheTime)
      sysio::abandonReplacement(pending);
    else if (const Error committed = sysio::commitReplacement(pending))
      error = committed;
  }
  sysio::closeStream(from);
  return error;
}

}  // namespace filestreams
