#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sysio/console.h"
#include "sysio/standard_output.h"

namespace sysio {
namespace {

// The errno-style reason of a failed write, or 0.
int writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

std::string hostLineEnds(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p)
    if (!(p[0] == '\r' && p[1] == '\n')) out += *p;
  return out;
}

// The user's word on colour, as the environment gives it: NO_COLOR with any
// value but the empty one, or a terminal that says it cannot show any.
bool plainTextAsked() {
  const char* noColour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  return (noColour != nullptr && noColour[0] != '\0') ||
         (term != nullptr && std::strcmp(term, "dumb") == 0);
}

bool takesColour(int fd) { return ::isatty(fd) == 1 && !plainTextAsked(); }

}  // namespace

void consoleError(const char* text) {
  if (takesColour(STDERR_FILENO)) {
    // Colour 12 of the text palette is light red; clear, home, message, reset.
    writeAll(STDERR_FILENO, "\x1b[91m\x1b[2J\x1b[H" + hostLineEnds(text) + "\x1b[0m");
  } else {
    writeAll(STDERR_FILENO, hostLineEnds(text));
  }
}

void consoleNotice(const char* text) { writeAll(STDERR_FILENO, hostLineEnds(text)); }

void writeStandardOutput(const char* text) {
  if (const int reason = writeAll(STDOUT_FILENO, text); reason != 0)
    noteStandardOutputFailure(reason);
}

bool standardOutputTakesColour() { return takesColour(STDOUT_FILENO); }

// A terminal's handling of the codes is its own; TERM=dumb says it has none.
bool standardOutputCannotRedraw() { return false; }

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

TerminalSize standardOutputSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col};
}

bool localeIsUtf8() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') continue;
    const char* dot = std::strchr(value, '.');
    if (dot == nullptr) return false;
    std::string codeset(dot + 1, std::strcspn(dot + 1, "@"));
    for (char& c : codeset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return codeset == "utf-8" || codeset == "utf8";
  }
  return false;
}

bool upperControlsReachTerminal() { return !localeIsUtf8(); }

// A terminal here shows bytes as its own locale says; nothing to switch.
void prepareUtf8Output() {}

}  // namespace sysio
