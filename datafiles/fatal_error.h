#pragma once
// The one replaceable handler for a data file that can be neither opened nor
// created (and for the few other failures that must end a run).

#include <cstdarg>
#include <string>

#include "sysio/printf_format.h"

namespace datafiles {

using FatalErrorHandler = void (*)(const char* format, ...);

// Formats the message into 1024 bytes, writes it to standard output without a
// line end and ends the process with status 1 through exit(), so exit hooks run.
[[noreturn]] void defaultFatalError(const char* format, ...) TARVELIN_PRINTF_FORMAT(1, 2);

// A handler's message as defaultFatalError formats it: at most 1023 bytes.
std::string fatalMessage(const char* format, va_list args);

// The current handler; holds defaultFatalError from process start. Tests put a
// handler here that records the message and returns: every caller copes with
// a handler that returns.
extern FatalErrorHandler& fatalError;

}  // namespace datafiles
