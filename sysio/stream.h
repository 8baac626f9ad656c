#pragma once
// Streams over host files: the only way the layers above reach file contents.
//
// A Stream is unbuffered: every read and write goes to the operating system at
// the stream's own position (positioned transfers), so a byte handed out was
// read while whatever lock the caller holds was held, and a byte written has
// reached the operating system when the call returns. The upper layers lock
// byte ranges around single transfers; a read-ahead buffer would serve the
// next record from bytes that no lock protected.
//
// Threads: the registry of open streams is process-wide and unguarded, and a
// stream keeps its own position: open, close and use a stream from one thread
// at a time (the programs have one).

#include <cstddef>
#include <cstdint>
#include <string>

#include "sysio/error.h"

namespace sysio {

struct Stream;

// Deny-none never excludes anyone. Deny-write has no host equivalent on POSIX;
// it follows the convention of the DOS emulator that announces share modes
// with locks (see posix/share_marker.cpp): the open holds a shared lock of the
// byte at offset 2^32 until it is closed (not a write-only open, which cannot
// take one). Every open for writing, whatever its share, first looks at that
// byte and fails with sharingViolation while another open holds it. Only
// programs that keep the convention see it; the per-transfer locks are what
// protects the bytes from everyone else.
enum class Share { DenyNone, DenyWrite };

enum class OpenStatus {
  Opened,
  NotFound,  // the file or a directory on its path does not exist: never retried
  Refused,   // a lasting reason: no permission, a read-only file system for a
             // write, not a regular file, a symlink loop, a name too long, an
             // exclusive create of a file that exists. Waiting will not mend it.
  Failed,    // a passing reason (no free handle, an interrupted call, a busy
             // file, a sharing violation): worth retrying
};

// How an open that failed with an errno-style reason counts: not found,
// refused for good, or worth another attempt.
OpenStatus openStatusOf(int error);

struct OpenResult {
  Stream* stream = nullptr;  // registered; released by closeStream or closeAllStreams
  OpenStatus status = OpenStatus::Failed;
  Error error;  // when not opened: Open (Create for a mode that creates), the path, why
};

// One attempt, no waiting (callers own the retry policy). Only regular files
// open: a directory is refused with EISDIR, anything else (a FIFO, a device)
// with notRegularFile, and the open itself never blocks on such a file, so a
// FIFO without a writer cannot stop the caller.
// Modes: "rt" "rb" (read), "wt" "wb" (write, create or truncate),
// "r+b" (read and write an existing file), "w+b" (read and write, created when
// missing and never emptied when it exists), "w+bx" (read and write, only if
// this call creates the file). 't' is DOS text: reads drop CR and end at a byte
// 26, writes send every LF as CR LF. The path is a DOS path (see path_map.h).
OpenResult openStream(const char* dosPath, const char* mode, Share share);

// Closes and unregisters the stream whatever happens. Nothing failed, or the
// first failure a written file had: a write remembered on the stream (Write),
// else the host's reason for the close (Close), on the DOS path the stream
// was opened by. Either way data may not have reached the file.
Error closeStream(Stream* stream);

// Closes every stream still registered. The exit hook of the data-file layer
// calls it; standard input, output and error are never registered.
void closeAllStreams();
std::size_t openStreamCount();

std::int64_t tell(const Stream* stream);
// Absolute positioning; fails (false) for a negative offset or when the seek
// fault point says so. Never a system call: transfers are positioned.
bool seek(Stream* stream, std::int64_t offset);
// Current length of the file in bytes (a stat call of the seam), or -1 when
// the host cannot tell.
std::int64_t length(Stream* stream);

// Reads up to size bytes at the position and advances it. In text mode CRs are
// dropped and a byte 26 ends the stream for good. Returns the bytes delivered;
// fewer than asked means end of file or an error (see failed()).
std::size_t read(Stream* stream, void* buffer, std::size_t size);
// Writes size bytes at the position and advances it (text mode: LF as CR LF,
// the whole text in one host transfer). Returns the bytes of the caller's
// buffer that were written; a text write that fails returns 0.
std::size_t write(Stream* stream, const void* buffer, std::size_t size);
// Reports a write error remembered on the stream: 0, or -1. It does not
// promise that written bytes have reached stable storage.
int flush(Stream* stream);

// Character interface with stdio's results: the byte 0..255, or -1.
int getChar(Stream* stream);
int putChar(int c, Stream* stream);

// stdio's line read: at most n - 1 bytes, up to and including a LF, then a
// NUL. nullptr when the stream ended before any byte (buffer untouched) or on
// a read error.
char* getLine(char* buffer, int n, Stream* stream);

bool atEnd(const Stream* stream);
bool failed(const Stream* stream);  // a read or write error happened
void clearError(Stream* stream);
// The last failure as an error: what the caller attempted, the DOS path the
// stream was opened by, and the host's reason (EIO when it gave none).
Error streamError(const Stream* stream, Operation attempted);

const std::string& hostPathOf(const Stream* stream);

}  // namespace sysio
