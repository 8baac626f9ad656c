#pragma once
// A file written under a temporary name beside its target and put in place
// whole, so that readers see the old file or the new one, never part of one.
// The bulletin and a copy's target are written this way. Threads: one
// thread at a time; the exit and signal paths below may interrupt it.

#include <string>
#include <string_view>

#include "sysio/stream.h"

namespace sysio {

struct Replacement {
  Stream* stream = nullptr;  // write here; mode as given to beginReplacement
  std::string tempPath;      // host path of the temporary file (empty when in place)
  std::string targetPath;    // host path of the file replaced, symlinks followed
  std::string dosTarget;     // the target as the caller gave it, for errors
  // The target is rewritten through the stream itself: a rename could not
  // keep its identity (it has a second name, or its directory cannot take a
  // new file). Nothing is then atomic; see commitReplacement.
  bool inPlace = false;
  // The host's handle of the target's directory while the replacement is
  // pending, where the host reaches the target through one (POSIX); else -1.
  int hostDirectory = -1;
};

// Follows symlinks on the way to the target as an open would, except a link
// in a sticky world-writable directory that belongs to neither the
// directory's owner nor the running user (EACCES, as the host's
// protected-symlinks rule, applied at every component whatever the host is
// set to).
// Refuses, without retrying, what is not a regular file (EISDIR for a
// directory, EPERM for a FIFO, socket or device) and a target that cannot be
// written. First removes the temporaries of this target that earlier runs
// left (those whose lock can be taken: see replacement.cpp; on POSIX only
// those the running user owns). Then creates a
// temporary in the target's directory, held under an exclusive lock until it
// is committed or abandoned; or, where a rename could not keep the file's
// identity, opens the target itself for writing, without emptying it yet.
// Fails (NotFound or Failed, as openStream) when the directory is missing or
// nothing can be opened; error says why (Stat when a symlink cannot be
// followed, Write when the target may not be written, else Create).
OpenResult beginReplacement(const char* dosTarget, const char* mode, Replacement& out);

// Flushes the written bytes to disk and puts them in place. A temporary is
// given the target's owner and group where the host allows (an unprivileged
// run keeps its own), and its permission bits without setuid and setgid (a
// new target: those a new file would get), then renamed over the target,
// and the directory synced after the rename where the host has a call for it
// (POSIX; a failure there is absorbed, the new file being in place). In
// place, the file is cut where the writing ended. On a failure of a
// temporary it is removed and the target is untouched; in place the target
// may be partly rewritten. Returns no error (reason 0), or the step that
// failed on the target with its reason: Write (the bytes, or the cut in
// place), Stat (owner and mode), Sync, Rename or Close.
Error commitReplacement(Replacement& pending);

// Closes and removes the temporary file; the target is untouched, except in
// place, where it stays as far as it was rewritten.
void abandonReplacement(Replacement& pending);

struct WholeReplacement {
  bool opened = false;  // beginReplacement succeeded
  Error error;          // why it was not replaced; no reason when it was
};

// A text built beforehand put at dosTarget whole: begun, written in one go
// and committed, or abandoned when the write falls short. One attempt, no
// waiting; what each step keeps or refuses is as above.
WholeReplacement replaceWhole(const char* dosTarget, const char* mode, std::string_view bytes);

// replaceWhole, unless the target already holds exactly what it would hold
// afterwards (mode's text translation included): then it is left alone, its
// times, identity and directory untouched, no temporary made and nothing
// synced, and unchanged says so. A target replaceWhole would refuse is
// refused as it would refuse it, whatever it holds.
struct KeptOrReplaced {
  WholeReplacement replaced;  // opened and no error for a target left alone
  bool unchanged = false;
};
KeptOrReplaced replaceWholeIfChanged(const char* dosTarget, const char* mode,
                                     std::string_view bytes);

// Removes the temporary files of replacements still pending, for exit paths
// (a fatal error in the middle of writing): nothing half-written stays behind.
void abandonAllReplacements();

// The same, async-signal-safe, for a handler of SIGTERM, SIGINT or SIGHUP:
// it only unlinks names kept in a fixed table and forgets them, closes
// nothing and allocates nothing. Safe to call more than once.
void removePendingTemporariesNow() noexcept;

}  // namespace sysio
