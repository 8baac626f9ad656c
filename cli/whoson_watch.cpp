#include "cli/whoson_watch.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/whoson_listing.h"
#include "sysio/console.h"
#include "sysio/file_watch.h"
#include "sysio/process_guard.h"
#include "sysio/standard_output.h"

namespace cli {
namespace {

constexpr const char* hideCursor = "\x1b[?25l";
// Attributes reset, cursor shown: what the shell had before the watch.
constexpr const char* restoreTerminal = "\x1b[0m\x1b[?25h";
constexpr const char* clearAndHome = "\x1b[H\x1b[2J";

// False once the terminal no longer takes what is drawn (it was closed).
bool drawFrame(const std::vector<bulletin::NodeLine>& lines, bool screen) {
  const std::string heading = "Who is online at " + localTimeText(std::time(nullptr));
  // The listing goes out whole before a stop signal may write the restoring
  // codes, so they never cut one of its escape sequences in two.
  sysio::withStopSignalsHeld([&] {
    if (screen)
      std::printf("%s\x1b[1m%s\x1b[0m (Ctrl-C ends)\n\n", clearAndHome, heading.c_str());
    else
      std::printf("%s\n", heading.c_str());
    printWhoson(lines, false);
    if (!screen) std::fputc('\n', stdout);
    sysio::flushStandardOutput();
  });
  return std::ferror(stdout) == 0;
}

}  // namespace

int watchWhoson(const char* whosonPath,
                const std::function<std::vector<bulletin::NodeLine>()>& walk) {
  if (!sysio::standardOutputIsTerminal()) {
    report("whoson --watch redraws a terminal, and standard output is none; "
           "whoson without --watch lists once");
    return exitUsage;
  }
  // The user's word on colour covers clearing the screen too.
  const bool screen = sysio::standardOutputTakesColour();
  const std::unique_ptr<sysio::FileWatcher> watcher = sysio::watchFile(whosonPath);
  if (screen) {
    sysio::setTerminalRestore(restoreTerminal);
    std::fputs(hideCursor, stdout);
  }
  // Walked before the drawing holds the stop signals: the walk may wait for
  // a locked record, and Ctrl-C must not wait with it.
  bool drawn = drawFrame(walk(), screen);
  while (drawn && watcher->waitForChange(-1) == sysio::WatchWait::Changed)
    drawn = drawFrame(walk(), screen);

  if (!drawn) {
    report("whoson --watch: the terminal is gone");
    return exitUnusable;
  }
  if (screen) {
    std::fputs(restoreTerminal, stdout);
    sysio::setTerminalRestore("");
  }
  report("%s can no longer be watched", whosonPath);
  return exitUnusable;
}

}  // namespace cli
