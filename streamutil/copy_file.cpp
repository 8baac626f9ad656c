#include "streamutil/copy_file.h"

#include <algorithm>
#include <cstdint>

#include "bbsdata/file_paths.h"
#include "bbsdata/locked_transfer.h"
#include "bbsdata/shared_open.h"
#include "sysio/file_time.h"
#include "sysio/page_buffer.h"
#include "sysio/path_map.h"
#include "sysio/replacement.h"
#include "sysio/retry_policy.h"

namespace streamutil {
namespace {

using sysio::Stream;

static_assert(copyBlockSize <= UINT16_MAX, "lockedRead and lockedWrite take a 16-bit size");

// The target is opened under the retry policy, as every open is: a refusal
// that may pass (no free handle) is tried again; a missing directory, a
// target that is not a regular file or one the run may not write is not.
bool beginTarget(const char* target, sysio::Replacement& pending) {
  for (sysio::RetryWait wait; wait.next();) {
    const sysio::OpenResult result = sysio::beginReplacement(target, "wb", pending);
    if (result.status == sysio::OpenStatus::Opened) return true;
    if (result.status != sysio::OpenStatus::Failed) return false;
  }
  return false;
}

// Moves the source's length, measured now, in whole blocks and one shorter
// remainder, each read and written under a lock of its own bytes.
bool transferBlocks(Stream* from, Stream* to, unsigned char* buffer) {
  std::int32_t remaining = bbsdata::fileLength(from);
  if (remaining < 0) return false;
  while (remaining > 0) {
    const auto block =
        static_cast<std::uint16_t>(std::min<std::int32_t>(remaining, copyBlockSize));
    if (bbsdata::lockedRead(buffer, block, 1, from) != 1) return false;
    if (bbsdata::lockedWrite(buffer, block, 1, to) != 1) return false;
    remaining -= block;
  }
  return true;
}

}  // namespace

bool copyFile(const char* source, const char* target) {
  const sysio::PageBuffer buffer = sysio::allocatePageBuffer(copyBlockSize);
  if (!buffer) return false;
  // Deny-write is what the other nodes' programs ask for; on POSIX it opens
  // like deny-none (see the header).
  Stream* from = bbsdata::openShared(source, "rb", sysio::Share::DenyWrite);
  if (from == nullptr) return false;
  sysio::FileTime time;
  const bool timeKnown = sysio::getFileTime(from, time);

  bool copied = false;
  sysio::Replacement pending;
  if (beginTarget(target, pending)) {
    // Over another user's file in place the host lets the run write the bytes
    // but not set their time; the copy cannot be undone for that, so the
    // target then keeps the time of its writing.
    copied = transferBlocks(from, pending.stream, buffer.get()) &&
             sysio::flush(pending.stream) == 0 &&
             (!timeKnown || sysio::setFileTime(pending.stream, time) || pending.inPlace);
    if (copied)
      copied = sysio::commitReplacement(pending) == 0;
    else
      sysio::abandonReplacement(pending);
  }
  sysio::closeStream(from);
  return copied;
}

}  // namespace streamutil
