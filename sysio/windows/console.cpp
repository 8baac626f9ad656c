// Messages for the operator on Windows (console.h gives the terms).
//
// A standard handle is a console when GetConsoleMode answers for it; a pipe,
// a file and NUL are none, whatever the program at the other end is. Colour
// and screen codes go only to a console that takes the terminal's escape
// sequences (ENABLE_VIRTUAL_TERMINAL_PROCESSING, switched on here where the
// console allows it, as every console since Windows 10 does); an older
// console gets the plain text. NO_COLOR and TERM=dumb are the user's word as
// on POSIX. The host's line end is CR LF, so the texts go out as they are.
// The locale's question is the console's: it shows UTF-8 when its output code
// page is 65001, and otherwise its own code page, 437 on the machines the
// nodes run on.

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "sysio/console.h"
#include "sysio/standard_output.h"
#include "sysio/windows/host_reason.h"
#include "sysio/windows/screen_code_probe.h"

namespace sysio {
namespace {

// The errno-style reason of a failed write, or 0.
int writeAll(DWORD which, std::string_view text) {
  const HANDLE h = GetStdHandle(which);
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
      return reasonOf(GetLastError());
    if (written == 0) return EIO;
    text.remove_prefix(written);
  }
  return 0;
}

bool isConsole(DWORD which, DWORD& mode) { return GetConsoleMode(GetStdHandle(which), &mode) != 0; }

// The user's word on colour, as the environment gives it: NO_COLOR with any
// value but the empty one, or a terminal that says it cannot show any.
bool plainTextAsked() {
  const char* noColour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  return (noColour != nullptr && noColour[0] != '\0') ||
         (term != nullptr && std::strcmp(term, "dumb") == 0);
}

// Asked of each handle once: the probe writes to the console, and its answer
// does not change while the program runs.
bool actsOnCodes(DWORD which) {
  if (which == STD_OUTPUT_HANDLE) {
    static const bool output = consoleActsOnScreenCodes(GetStdHandle(STD_OUTPUT_HANDLE));
    return output;
  }
  static const bool error = consoleActsOnScreenCodes(GetStdHandle(STD_ERROR_HANDLE));
  return error;
}

bool takesColour(DWORD which) {
  DWORD mode = 0;
  return isConsole(which, mode) && !plainTextAsked() && actsOnCodes(which);
}

UINT codePageBeforeUtf8 = 0;

void restoreCodePage() { SetConsoleOutputCP(codePageBeforeUtf8); }

}  // namespace

void consoleError(const char* text) {
  if (takesColour(STD_ERROR_HANDLE)) {
    // Colour 12 of the text palette is light red; clear, home, message, reset.
    const std::string shown = std::string("\x1b[91m\x1b[2J\x1b[H") + text + "\x1b[0m";
    writeAll(STD_ERROR_HANDLE, shown);
  } else {
    writeAll(STD_ERROR_HANDLE, text);
  }
}

void consoleNotice(const char* text) { writeAll(STD_ERROR_HANDLE, text); }

void writeStandardOutput(const char* text) {
  if (const int reason = writeAll(STD_OUTPUT_HANDLE, text); reason != 0)
    noteStandardOutputFailure(reason);
}

bool standardOutputTakesColour() { return takesColour(STD_OUTPUT_HANDLE); }

bool standardOutputCannotRedraw() {
  DWORD mode = 0;
  return isConsole(STD_OUTPUT_HANDLE, mode) && !plainTextAsked() && !actsOnCodes(STD_OUTPUT_HANDLE);
}

bool standardOutputIsTerminal() {
  DWORD mode = 0;
  return isConsole(STD_OUTPUT_HANDLE, mode);
}

bool standardErrorIsTerminal() {
  DWORD mode = 0;
  return isConsole(STD_ERROR_HANDLE, mode);
}

TerminalSize standardOutputSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return {};
  return {info.srWindow.Bottom - info.srWindow.Top + 1,
          info.srWindow.Right - info.srWindow.Left + 1};
}

bool localeIsUtf8() { return GetConsoleOutputCP() == CP_UTF8; }

bool upperControlsReachTerminal() { return false; }

void prepareUtf8Output() {
  DWORD mode = 0;
  if (!isConsole(STD_OUTPUT_HANDLE, mode) || codePageBeforeUtf8 != 0) return;
  const UINT before = GetConsoleOutputCP();
  if (before == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
  // The code page belongs to the console, which outlives the program: the
  // shell gets its own back at exit.
  codePageBeforeUtf8 = before;
  std::atexit(restoreCodePage);
}

}  // namespace sysio
