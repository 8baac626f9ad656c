#pragma once
// The codes that setTerminalRestore (process_guard.h) keeps for the stop
// handler to write before the process ends. They sit in a fixed buffer whose
// length is stored only once its bytes are, so that a handler reading at any
// moment (a POSIX signal handler, the Windows console handler on its own
// thread) finds whole codes or none, and allocates nothing.
// Threads: set from the program's one thread; read from any thread or handler.

#include <string_view>

namespace sysio {

// The codes as last set; empty before the first call.
std::string_view terminalRestoreCodes() noexcept;

}  // namespace sysio
