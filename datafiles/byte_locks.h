#pragma once
// Byte-range locks as every node takes them: waited for under the retry
// policy, and taken at all only while sharing is active.

#include <cstdint>

#include "sysio/lock.h"
#include "sysio/stream.h"

namespace datafiles {

using sysio::Stream;

// 1 when byte-range locks between processes are available (set by probeShare);
// when 0 no lock is ever taken.
extern std::int16_t& shareActive;

// Waits under the retry policy while another open file holds the region;
// gives up at once when the host refuses the lock for any other reason.
// Granted when the region is held, or when no lock is needed (shareActive 0,
// or length 0); else the last refusal (EAGAIN: held elsewhere throughout).
sysio::LockAttempt acquireLock(Stream* stream, std::uint32_t offset, std::uint32_t length,
                               sysio::LockKind kind);
// As acquireLock, with one attempt and no wait.
sysio::LockAttempt tryAcquireLock(Stream* stream, std::uint32_t offset, std::uint32_t length,
                                  sysio::LockKind kind);
void releaseLock(Stream* stream, std::uint32_t offset, std::uint32_t length);

std::int16_t probeShare();

}  // namespace datafiles
