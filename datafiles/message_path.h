#pragma once
// How the data layer's messages name a file. The bulletin's messages show the
// path as the data layer keeps it, upper-cased with DOS separators, as they
// always have; the command-line tool names the file the host actually opens,
// so that the operator can find it by that name.

#include <string>

namespace datafiles {

enum class MessagePaths {
  Stored,  // "/SRV/BBS\MWORK\USERS.DAT"
  Host,    // "/srv/bbs/mwork/users.dat", as the host's directories spell it
};

// Stored from process start; a program sets it once, before any file opens.
extern MessagePaths& messagePaths;

// The path for a message, from the spelling the caller gave and the form the
// data layer stores (the same path, upper-cased say): the stored form, or the
// host path that an open of the spelling reaches. A directory the host lacks
// keeps the caller's spelling, and a file it lacks the stored one, which a
// file created new would get.
std::string shownPath(const char* spelling, const char* stored);

}  // namespace datafiles
