#pragma once
// Where a command may write a file of its own making (a page, a listing).

#include <string>

namespace cli {

// False, after saying so and naming both files, when path leads to one of
// the system's data files: by file identity, so that another spelling, a
// second link or a symlink in a web root is caught as the name itself is.
// The output would replace the data file whole under every node. Asked
// before anything is opened for writing; a path that leads to nothing yet
// is allowed.
bool outputTargetAllowed(const std::string& path);

}  // namespace cli
