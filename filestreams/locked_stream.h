#pragma once
// Stream operations for files that every node uses at once: each call holds a
// lock over the whole file (see whole_file_lock.h) for exactly that one call,
// a shared one to read and an exclusive one to write. No lock is held between
// calls, so a run of calls can interleave with other nodes' calls.
//
// The caller opens and closes the stream. A lock refused throughout the retry
// policy gives the same result as end of file or an error (listed per call)
// and leaves the stream's position and contents as they were.

#include <cstdint>

#include "sysio/printf_format.h"
#include "sysio/stream.h"

namespace filestreams {

using sysio::Stream;

// The next byte 0..255; -1 at end of file, on a read error or a refused lock.
int lockedGetChar(Stream* stream);

// The byte written 0..255; -1 on a write error or a refused lock.
int lockedPutChar(std::int16_t c, Stream* stream);

// At most n - 1 bytes up to and including a LF, then a NUL. nullptr at end of
// file with nothing read, on a read error, or on a refused lock (the buffer is
// then untouched).
char* lockedGetLine(char* buffer, std::int16_t n, Stream* stream);

// Writes the text without its NUL. The last byte written, 0 for an empty text;
// -1 on a write error or a refused lock.
int lockedPutString(const char* text, Stream* stream);

// The bytes formatted and written (a text stream's added CRs not counted); -1
// on a formatting or write error or a refused lock.
int lockedPrintf(Stream* stream, const char* format, ...) TARVELIN_PRINTF_FORMAT(2, 3);

// Reads up to and including a NUL byte, or n bytes, or to the end of the file,
// whichever comes first; buffer holds at least n + 1 bytes. The buffer always
// ends up holding a NUL-terminated string (empty when the lock is refused) and
// the result points at its NUL; the stream stands just past the last byte read.
char* lockedReadString(char* buffer, std::uint16_t n, Stream* stream);

}  // namespace filestreams
