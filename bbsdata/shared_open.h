#pragma once
// Opens that share with every node: tried again while the host refuses them
// for a passing reason, as a node tries again.

#include "sysio/stream.h"

namespace bbsdata {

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

}  // namespace bbsdata
