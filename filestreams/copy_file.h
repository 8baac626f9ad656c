#pragma once
// A file copy under the sharing rules of the data files, keeping the source's
// modification time.
//
// What it guarantees on POSIX hosts: each block is read under a shared lock
// of exactly its bytes, so no block is taken from the middle of another
// node's locked write; the copy is written to a temporary file beside the
// target and renamed over it only once every block is written, flushed to
// disk and closed, so the target is at every moment either the old file or
// the whole copy. The target keeps its owner, group and permission bits
// (without setuid and setgid), a symlink at the target is followed, and a
// target that is not a regular file is refused (see sysio/replacement.h).
// What it does not: POSIX has no deny-write open, so another program may
// write the source between two blocks, and the copy may then hold blocks of
// two versions of the source; the bytes copied are the source's length when
// the copy began. A target with a second name, or in a directory the run
// cannot create a file in, is written in place: a copy that fails there may
// leave it partly rewritten. A target that is the source itself (by the same
// name, another spelling or a second link) holds the copy already, and the
// copy succeeds at once without writing: on Windows the source's own
// deny-write open would otherwise keep the target's replacement out.

#include "sysio/error.h"

namespace filestreams {

inline constexpr unsigned copyBlockSize = 61440;

// True when target now holds the source's bytes and modification time (full
// host resolution; when the source's time cannot be read the target keeps
// the time of its own writing). On false the old target, if any, is as it
// was and nothing else is left behind, unless it was written in place: then
// it may be partly rewritten, or, when only the time could not be set (over
// another user's file), it holds the whole copy with the time of its writing.
// A source of 4 GiB or more, which the 32-bit byte-range locks cannot cover,
// is refused before a byte is written. A missing source returns at once,
// and so does a lasting refusal of the target; the opens otherwise wait
// under the retry policy.
bool copyFile(const char* source, const char* target);

// The same copy, telling why it failed: no error (reason 0) when it was
// copied; else the step that failed, on the path given for that file, with
// the host's reason: Open or Read of the source (ENODATA when the source
// shrank during the copy, EFBIG when it is 4 GiB or more), Create, Write,
// SetTime, Sync, Rename of the target, Lock of either when its bytes stayed
// locked by another program throughout the wait.
sysio::Error copyFileStatus(const char* source, const char* target);

}  // namespace filestreams
