#pragma once
// Whether a name leads to a file already open: a copy whose target is its own
// source, under the same name or another (a second hard link, a symbolic
// link, a spelling in other letter case), has nothing to move; a writer whose
// file was replaced under its name while it waited writes into a file nobody
// reads any more. Threads: as the stream itself (stream.h).

namespace sysio {

struct Stream;

enum class NameLeads {
  ToOpenFile,  // the name and the stream are one file
  Elsewhere,   // the name leads to another file, or to nothing
  Unknown,     // the host could not tell (a look at the open file or the name failed)
};

// Where dosPath leads, mapped and followed through links as an open would,
// compared with the file open on stream. Each look is a stat call of the seam.
NameLeads whereNameLeads(Stream* stream, const char* dosPath);

// True only when the name leads to the open file: a caller that cannot be
// told takes them for two files, as it would without asking.
inline bool namesOpenFile(Stream* stream, const char* dosPath) {
  return whereNameLeads(stream, dosPath) == NameLeads::ToOpenFile;
}

// True when both DOS paths, mapped and followed through links as an open
// would, lead to one file: an output named so that it would replace a file
// the caller must keep. False when either leads to nothing, and when the
// host cannot tell.
bool namesSameFile(const char* dosPathA, const char* dosPathB);

}  // namespace sysio
