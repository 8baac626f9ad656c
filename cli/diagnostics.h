#pragma once
// Messages for the operator: every error on standard error, prefixed with the
// program's name, naming the file or name it concerns.

#include <string>

namespace cli {

inline constexpr const char* programName = "bbsdata";

// A DOS path as the host spells the file ("/srv/bbs/mwork/users.dat" for
// "/srv/bbs\MWORK\USERS.DAT"), for messages: the operator finds it by that
// name. Components the host lacks keep the spelling given.
std::string hostSpelling(const char* dosPath);

// "bbsdata: <message>" and a line end on standard error.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The data-file layer's fatal-error handler for this program: its message on
// standard error (not standard output, which carries results) and exit
// status 1 through exit(), so that the exit hook closes the data files.
[[noreturn]] void reportFatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace cli
