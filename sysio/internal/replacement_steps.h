#pragma once
// The steps of a replacement that each host takes its own way
// (posix/replacement.cpp, windows/replacement.cpp). replacement.cpp puts them
// together, in the one order that replacement.h describes for every host.
// Threads: as replacement.h.

#include <string>

#include "sysio/error.h"
#include "sysio/replacement.h"
#include "sysio/stream.h"

namespace sysio::replacement_steps {

// What beginReplacement has learnt of its target before anything is opened.
struct TargetFacts {
  bool exists = false;
  // A rename could not keep the file's identity (a second hard link, or on
  // Windows a reparse point), so it is rewritten in place.
  bool keepsIdentityOnlyInPlace = false;
};

// Whether the host path ends in a separator: it can only name a directory.
bool namesDirectory(const std::string& hostPath);

// Looks at out.targetPath, following symlinks where the host has them by hand
// (targetPath then names what a write would reach), and refuses what
// replacement.h refuses. 0, or the reason, with step the operation it failed.
int inspectTarget(Replacement& out, TargetFacts& facts, Operation& step);

// Removes the temporaries of out's target that killed runs left (best effort).
void removeStaleTemporaries(const Replacement& out);

// Opens out.stream on a new temporary, locked and remembered for the stop
// handler (createTemporary), or on the target itself, not emptied
// (openInPlace, which sets out.inPlace). The stream names out.dosTarget in
// its errors. 0, or the reason nothing was opened.
int createTemporary(Replacement& out, bool text);
int openInPlace(Replacement& out, bool text);

// Whether a failed createTemporary means the target's directory takes no new
// file, so that an existing target is better rewritten in place.
bool directoryRefusesNewFiles(int reason);

// Cuts an in-place file where the writing ended, keeping its time where the
// host lets the run; flushes a stream's bytes to disk. 0 or the reason.
int cutToWrittenLength(Stream* s);
int syncToDisk(Stream* s);

// The rest of a commit of a temporary, s, on whose writing error says how it
// went: the old file's identity handed on, the bytes flushed, the temporary
// put in place. Closes s, removes the temporary unless it went in place, and
// forgets it. Returns error, or the first step that failed.
Error commitTemporary(Replacement& pending, Stream* s, Error error);

// Removes the temporary's name and forgets it.
void discardTemporary(Replacement& pending);

// Lets go of what inspectTarget kept of the target's place (on POSIX the
// directory the walk opened); safe to call more than once.
void releaseTarget(Replacement& out);

}  // namespace sysio::replacement_steps
