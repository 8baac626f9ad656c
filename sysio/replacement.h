#pragma once
// A file written under a temporary name beside its target and put in place
// whole, so that readers see the old file or the new one, never part of one.

#include <string>

#include "sysio/stream.h"

namespace sysio {

struct Replacement {
  Stream* stream = nullptr;  // write here; mode as given to beginReplacement
  std::string tempPath;      // host path of the temporary file
  std::string targetPath;    // host path of the target
};

// Creates a new temporary file in the target's directory. Fails (NotFound or
// Failed, as openStream) when that directory is missing or not writable, or
// when the target itself cannot be written (a directory, say).
OpenResult beginReplacement(const char* dosTarget, const char* mode, Replacement& out);

// Flushes and closes the temporary file, gives it the target's permission bits
// (or those a new file would get), and renames it over the target. On any
// failure the temporary file is removed, the target is untouched, and the
// errno-style reason is returned; 0 on success.
int commitReplacement(Replacement& pending);

// Closes and removes the temporary file; the target is untouched.
void abandonReplacement(Replacement& pending);

}  // namespace sysio

namespace sysio {

// Removes the temporary files of replacements still pending, for exit paths
// (a fatal error in the middle of writing): nothing half-written stays behind.
void abandonAllReplacements();

// The same for a signal handler: async-signal-safe, it only unlinks names
// kept in static storage and frees nothing. A temporary that does not fit
// that storage (more than a few pending at once, a path over 4095 bytes) is
// left to abandonAllReplacements.
void removePendingTemporariesNow() noexcept;

}  // namespace sysio
