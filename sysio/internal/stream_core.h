#pragma once
// What a stream is and does on every host, shared by sysio/stream.cpp and the
// stream files of each host. The registry, the position, text mode, the
// character and line calls and the errors are written once (stream.cpp); each
// host's Stream (posix/stream_impl.h, windows/stream_impl.h) adds its handle
// to this core and defines the few calls below that need the host: the open,
// the close, the length and the one positioned transfer. Threads: as the
// streams (stream.h).

#include <cstddef>
#include <cstdint>
#include <string>

#include "sysio/stream.h"

namespace sysio {

struct StreamCore {
  std::int64_t position = 0;
  bool readable = false;
  bool writable = false;
  bool text = false;
  bool atEnd = false;     // a read met the end of the file (or a byte 26 in text)
  bool sawCtrlZ = false;  // text mode: a byte 26 ended the stream for good
  bool failed = false;
  int error = 0;
  int lockError = 0;  // errno-style reason of the last lock attempt's refusal
  std::string hostPath;
  std::string givenPath;  // the DOS path the stream was opened by, for its errors
};

// What a mode of openStream asks for (stream.h lists the modes), the same on
// every host; each host spells it in its own open's flags.
struct OpenMode {
  bool readable = false;
  bool writable = false;
  bool text = false;
  bool creates = false;    // a missing file is created
  bool exclusive = false;  // and only a missing one opens ("w+bx")
  bool truncate = false;   // emptied, but only once the open has passed its share
  bool valid = false;
};

OpenMode parseOpenMode(const char* mode);

// Registers a stream that the host has opened, with what it was opened for,
// so that closeAllStreams finds it.
void registerStream(Stream* stream, const std::string& hostPath, bool readable, bool writable,
                    bool text);

// Defined by each host.

// The core of the host's Stream, which derives from StreamCore: the host-neutral
// code does not see the host's type.
StreamCore& coreOf(Stream* stream);
const StreamCore& coreOf(const Stream* stream);

// One attempt to open the file at hostPath (already mapped from the DOS path)
// as mode and share say, through the seam, never waiting: 0 with opened
// registered, or the reason (errno-style), with nothing left open and a file
// that the open refused left as it was.
int openHostStream(const std::string& hostPath, const OpenMode& mode, Share share, Stream*& opened);

// Releases the host's handle, whatever happens, and frees the stream (already
// unregistered): 0, or the reason the host gave.
int closeHostStream(Stream* stream);

// The file's current length through the seam (a Stat): 0, or the reason.
int hostLength(Stream* stream, std::int64_t& length);

// One positioned host transfer of at most size bytes at the stream's position,
// through the seam; the position is the caller's to advance. 0 with moved set
// (0 at the end of the file for a read), or the reason.
int readAt(Stream* stream, void* buffer, std::size_t size, std::size_t& moved);
int writeAt(Stream* stream, const void* buffer, std::size_t size, std::size_t& moved);

}  // namespace sysio
