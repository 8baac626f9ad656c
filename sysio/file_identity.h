#pragma once
// Whether a name leads to a file already open: a copy whose target is its own
// source, under the same name or another (a second hard link, a symbolic
// link, a spelling in other letter case), has nothing to move. Threads: as
// the stream itself (stream.h).

namespace sysio {

struct Stream;

// True when dosPath, mapped and followed through links as an open would,
// leads to the file open on stream. False when it leads to another file or to
// nothing, and when the host cannot tell (each look is a stat call of the
// seam): the caller then takes them for two files, as it would without asking.
bool namesOpenFile(Stream* stream, const char* dosPath);

}  // namespace sysio
