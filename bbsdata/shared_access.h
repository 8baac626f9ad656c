#pragma once
// Opens that share with every node, transfers under byte-range locks of
// exactly the bytes moved, and the small path and length helpers.

#include <cstdint>

#include "sysio/lock.h"
#include "sysio/stream.h"

namespace bbsdata {

using sysio::Share;
using sysio::Stream;

// 1 when byte-range locks between processes are available (set by probeShare);
// when 0 no lock is ever taken.
extern std::int16_t shareActive;

inline constexpr std::size_t pathCapacity = 81;     // 80 characters and the NUL
inline constexpr std::size_t pathBufferSize = 82;   // what every path is built in

// Tries the open under the retry policy while the host refuses it for a
// passing reason (no free handle, a busy file), and says so on standard error
// when the wait begins. Returns at once, with no stream, when the file or a
// directory on its path does not exist, and when the refusal is lasting (no
// permission, not a regular file, an exclusive create ("w+bx") of a file that
// exists: error EEXIST). When why is given it receives the last attempt's
// outcome.
Stream* openShared(const char* path, const char* mode, Share share,
                   sysio::OpenResult* why = nullptr);

// Item counts of whole items moved, 0 when the lock was refused throughout the
// retry policy. A read takes a shared lock, a write an exclusive one, of
// exactly size * count bytes from the stream's position; released before return.
// Written bytes have reached the operating system before the unlock.
std::uint16_t lockedRead(void* buffer, std::uint16_t size, std::uint16_t count, Stream* stream);
std::uint16_t lockedWrite(const void* buffer, std::uint16_t size, std::uint16_t count,
                          Stream* stream);

// The lock half of the above, for operations that hold one lock over more
// than one transfer. Waits under the retry policy while another open file
// holds the region; gives up at once when the host refuses the lock for any
// other reason (sysio::lastLockError tells). True when the region is held, or
// when no lock is needed (shareActive 0, or length 0).
bool acquireLock(Stream* stream, std::uint32_t offset, std::uint32_t length, sysio::LockKind kind);
// As acquireLock, with one attempt and no wait: false when the region is
// held elsewhere (lastLockError EAGAIN) or the host refused.
bool tryAcquireLock(Stream* stream, std::uint32_t offset, std::uint32_t length,
                    sysio::LockKind kind);
void releaseLock(Stream* stream, std::uint32_t offset, std::uint32_t length);

std::int16_t probeShare();

// Copies directory, adds one backslash unless it already ends in one (or is
// empty: then the name is rooted), then the name. A result longer than 80
// characters is refused: destination becomes empty and fatalError is called.
char* joinPath(char* destination, const char* directory, const char* name);

std::int16_t fileExists(const char* path);

// The stream's length in bytes; its position is unchanged. -1 when unknown.
std::int32_t fileLength(Stream* stream);

}  // namespace bbsdata
