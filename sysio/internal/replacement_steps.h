#pragma once
// The steps of a replacement. replacement.cpp puts them together, in the one
// order that replacement.h describes for every host. The temporaries' part
// of them, the same on every host, is written once (replacement_temporaries.cpp)
// over the host calls declared at the end of this file; the rest is each
// host's (posix/replacement.cpp, windows/replacement.cpp).
// Threads: as replacement.h.

#include <cstddef>
#include <cstdint>
#include <functional>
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

// How a host path splits, by the host's separators: "dir/" of "dir/name"
// ("C:\dir\" of "C:\dir\name" and "C:" of "C:name" on Windows), "" of
// "name"; the base name is what follows. directoryOf is the directory to
// list: the prefix without its last separator unless that is a root, "."
// for a bare name.
std::string directoryPrefix(const std::string& path);
std::string baseName(const std::string& path);
std::string directoryOf(const std::string& path);

// The host calls under the temporaries' steps. A name is one entry of the
// target's directory, which each host reaches its own way (the walk's
// directory on POSIX, the target's path on Windows); a path is a host path.

// The host's separators, and the length of a drive's prefix before a name
// with no separator ("C:" of "C:name"; 0 where the host has no drives).
bool isSeparator(char c);
std::size_t drivePrefixLength(const std::string& path);

// What tells one file from another: a device and an inode, a volume and a
// file index. A name that leads to no file on disk (a device) has none.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool known = false;
};

// The identity of the file open on s, and of what name is, not following a
// link there. 0, or the reason the host could not tell.
int identityOfOpen(Stream* s, FileIdentity& identity);
int identityOfName(const Replacement& out, const std::string& name, FileIdentity& identity);

// Whether a refusal of a look at the name (reason) comes of the file open on
// s being removed: its name then waits for the last handle to go. Asks the
// host only where it has that state (Windows).
bool removalPending(Stream* s, int reason);

// Calls visit(entry) for each entry of the target's directory; a listing
// that fails ends it with what was seen.
void forEachEntryBeside(const Replacement& out, const std::function<void(const char*)>& visit);

// The letters or digits that make a temporary's name its own.
std::string randomSuffix();

// A file created under name, which must not exist yet (EEXIST), open for
// writing as a stream on prefix + name and shared so that a scan of another
// run may open it. 0 with s set, or the reason.
int createNewFile(const Replacement& out, const std::string& name, bool text, Stream*& s);

// A name that may be a temporary a killed run left, opened for reading as a
// stream, but only where it is a plain file the run may remove (on POSIX one
// of the running user's own). 0 with s set, or the reason it was passed over.
int openIfRemovable(const Replacement& out, const std::string& name, Stream*& s);

// Removes name: 0 or the reason.
int removeName(const Replacement& out, const std::string& name);

// The temporaries' table for the stop handler (pending_temporaries.h), by
// host path. remember: 0, or the reason it is full.
int rememberTemporary(const std::string& path);
void forgetTemporary(const std::string& path);
bool isPendingTemporary(const std::string& path);

// The old file's identity handed on to the temporary open on s (owner, group
// and mode; attributes and security descriptor): 0 or the reason. Then the
// temporary put in place of the target: 0 or the reason.
int takeOverIdentity(const Replacement& pending, Stream* s);
int moveIntoPlace(const Replacement& pending, Stream* s);

}  // namespace sysio::replacement_steps
