#pragma once
// Transfers under a byte-range lock of exactly the bytes moved.

#include <cstdint>

#include "sysio/stream.h"

namespace datafiles {

using sysio::Stream;

// Item counts of whole items moved, 0 when the lock was refused throughout the
// retry policy. A read takes a shared lock, a write an exclusive one, of
// exactly size * count bytes from the stream's position; released before return.
// Written bytes have reached the operating system before the unlock. An
// operation that holds one lock over more than one transfer takes it with
// acquireLock (byte_locks.h).
std::uint16_t lockedRead(void* buffer, std::uint16_t size, std::uint16_t count, Stream* stream);
std::uint16_t lockedWrite(const void* buffer, std::uint16_t size, std::uint16_t count,
                          Stream* stream);

}  // namespace datafiles
