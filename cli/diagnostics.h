#pragma once
// Messages for the operator: every error on standard error, prefixed with the
// program's name, naming the file or name it concerns.

#include <string>

#include "datafiles/record_file.h"
#include "sysio/error.h"
#include "sysio/printf_format.h"

namespace cli {

inline constexpr const char* programName = "bbsdata";

// A file as this program's messages name it: as the host spells it
// ("/srv/bbs/mwork/users.dat" for "/srv/bbs\MWORK\USERS.DAT"), so that the
// operator finds it by that name. Components the host lacks keep the spelling
// given. Set up by startSession (see datafiles/message_path.h).
std::string shown(const char* path);
std::string shown(const datafiles::RecordFile& file);

// The error's text with its file named as above: "cannot open
// /srv/bbs/online.txt: not a regular file".
std::string described(const sysio::Error& error);

// "bbsdata: <message>" and a line end on standard error.
void report(const char* format, ...) TARVELIN_PRINTF_FORMAT(1, 2);

// The data-file layer's fatal-error handler for this program: its message on
// standard error (not standard output, which carries results) and
// exitUnusable through exit(), so that the exit hook closes the data files.
[[noreturn]] void reportFatalError(const char* format, ...) TARVELIN_PRINTF_FORMAT(1, 2);

}  // namespace cli
