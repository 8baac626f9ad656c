#include "cli/whoson_watch.h"

#include <cstdio>
#include <memory>
#include <string>

#include "cli/change_wait.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/listing_time.h"
#include "cli/screen_fit.h"
#include "cli/text_output.h"
#include "cli/whoson_listing.h"
#include "sysio/console.h"
#include "sysio/process_guard.h"
#include "sysio/standard_output.h"

namespace cli {
namespace {

// Cursor hidden, and lines too long for the terminal cut at its edge rather
// than wrapped, so that each row takes one line and the fit holds.
constexpr const char* screenMode = "\x1b[?25l\x1b[?7l";
// What the shell had before the watch: attributes reset, wrapping on, cursor
// shown. A stop signal may write it in the middle of a drawing; its ESC ends
// any escape sequence the drawing had begun.
constexpr const char* restoreTerminal = "\x1b[0m\x1b[?7h\x1b[?25h";
constexpr const char* clearAndHome = "\x1b[H\x1b[2J";

// Heading, totals, blank line and the table's header.
constexpr int headingLines = 4;
// How often the view looks at the terminal's size and for a resumption
// while no change comes: often enough that a resize looks immediate.
constexpr int terminalLookMs = 250;

// False once the terminal no longer takes what is drawn (it was closed). No
// stop signal is held meanwhile: a terminal that takes nothing (Ctrl-S) would
// hold it for as long.
bool drawFrame(const WhosonSnapshot& snapshot, bool onlineOnly, bool screen,
               sysio::TerminalSize size) {
  const std::vector<bulletin::NodeLine> listed = listedNodes(snapshot, onlineOnly);
  if (screen) std::printf("%s%s\x1b[1m", screenMode, clearAndHome);
  std::fputs("Who is online", stdout);
  if (!snapshot.board.empty()) {
    std::fputs(" at ", stdout);
    printText(snapshot.board);
  }
  std::printf("%s (Ctrl-C ends)\n%s, as of %s\n\n", screen ? "\x1b[0m" : "",
              inUseText(nodesInUse(snapshot.nodes), snapshot.nodes.size()).c_str(),
              localTimeText(snapshot.taken).c_str());
  if (screen) {
    const ScreenListing fitted = fitToScreen(listed, size.rows, headingLines);
    printWhoson(fitted.shown, false);
    if (fitted.more > 0) std::printf("and %zu more\n", fitted.more);
  } else {
    printWhoson(listed, false);
    std::fputc('\n', stdout);
  }
  sysio::flushStandardOutput();
  return std::ferror(stdout) == 0;
}

}  // namespace

int watchWhoson(const char* whosonPath, const char* usersPath, bool onlineOnly,
                const std::function<WhosonSnapshot()>& take) {
  if (!sysio::standardOutputIsTerminal()) {
    report(
        "whoson --watch redraws a terminal, and standard output is none; "
        "whoson without --watch lists once");
    return exitUsage;
  }
  // A console that would show the codes as text gets what whoson prints,
  // once: the same listing drawn again below itself for ever is no view.
  if (sysio::standardOutputCannotRedraw()) {
    report("this console cannot redraw; printing one listing");
    printWhoson(listedNodes(take(), onlineOnly), false);
    return exitSuccess;
  }
  // The user's word on colour covers clearing the screen too.
  const bool screen = sysio::standardOutputTakesColour();
  ChangeWait changes(watchWhosonAndUsers(whosonPath, usersPath));
  if (screen) {
    sysio::setTerminalRestore(restoreTerminal);
    sysio::restoreTerminalOnSuspend();
  }
  // Walked while no drawing is under way: the walk may wait for a locked
  // record, and nothing of the terminal waits with it.
  WhosonSnapshot snapshot = take();
  sysio::TerminalSize size = sysio::standardOutputSize();
  bool drawn = drawFrame(snapshot, onlineOnly, screen, size);
  sysio::WatchWait wait = sysio::WatchWait::TimedOut;
  while (drawn) {
    wait = changes.next(terminalLookMs);
    if (wait == sysio::WatchWait::Failed) break;
    const sysio::TerminalSize now = sysio::standardOutputSize();
    const bool resumed = sysio::takeResumed();
    if (wait == sysio::WatchWait::Changed)
      snapshot = take();
    else if (now == size && !resumed)
      continue;
    size = now;
    drawn = drawFrame(snapshot, onlineOnly, screen, size);
  }

  if (!drawn) {
    report("whoson --watch: the terminal is gone");
    return exitUnusable;
  }
  if (screen) {
    std::fputs(restoreTerminal, stdout);
    std::fflush(stdout);
    sysio::setTerminalRestore("");
  }
  report("%s can no longer be watched", whosonPath);
  return exitUnusable;
}

}  // namespace cli
