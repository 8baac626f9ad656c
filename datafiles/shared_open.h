#pragma once
// Opens that share with every node: tried again while the host refuses them
// for a passing reason, as a node tries again.

#include "sysio/stream.h"

namespace datafiles {

using sysio::Share;
using sysio::Stream;

// Tries the open under the retry policy while the host refuses it for a
// passing reason (no free handle, a busy file), and says so on standard error
// when the wait begins. Returns at once, with no stream, when the file or a
// directory on its path does not exist, and when the refusal is lasting (no
// permission, not a regular file, an exclusive create ("w+bx") of a file that
// exists: error EEXIST). When why is given it receives the last attempt's
// outcome.
Stream* openShared(const char* path, const char* mode, Share share,
                   sysio::OpenResult* why = nullptr);

// The open of a file for reading and writing that creates it when missing
// ("r+b", and "w+b" only for a file that is not there), as one wait under the
// policy with one notice: each attempt tries "w+b" at once when "r+b" finds
// no file. A file created new is named spellingForOpen(path, stored).
Stream* openOrCreateShared(const char* path, const char* stored, Share share,
                           sysio::OpenResult* why = nullptr);

}  // namespace datafiles
