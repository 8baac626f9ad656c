#pragma once
// Messages for the operator: every error on standard error, prefixed with the
// program's name, naming the file or name it concerns.

#include "sysio/printf_format.h"

namespace cli {

inline constexpr const char* programName = "bbsdata";

// "bbsdata: <message>" and a line end on standard error.
void report(const char* format, ...) TARVELIN_PRINTF_FORMAT(1, 2);

// The data-file layer's fatal-error handler for this program: its message on
// standard error (not standard output, which carries results) and exit
// status 1 through exit(), so that the exit hook closes the data files.
[[noreturn]] void reportFatalError(const char* format, ...) TARVELIN_PRINTF_FORMAT(1, 2);

}  // namespace cli
