#pragma once
// Messages for the operator. Threads: any; each message is written whole by
// one call of its own, and nothing is kept between messages.

namespace sysio {

// An error message on standard error. Where standard error takes colour (see
// below) it is shown as DOS showed it: light red on a cleared screen, with the
// colour reset afterwards so the shell stays usable. Elsewhere (cron mail,
// logs, a user who asked for no colour) the plain text only. CR LF in the text
// becomes the host's line end.
void consoleError(const char* text);

// Writes text verbatim to standard output (the fatal-error handler's channel).
void writeStandardOutput(const char* text);

// True when terminal colours and screen codes are worth writing to standard
// output: it is a terminal (not a pipe or a file) and the user has not asked
// for plain text (NO_COLOR set and not empty, or TERM=dumb).
bool standardOutputTakesColour();

// True when standard output is a console that would show screen codes as
// text although the user did not ask for plain text: on Windows a console
// without the virtual-terminal mode, or one that accepts the mode and does
// not act on it (Wine's). Never on POSIX, where a terminal that cannot says
// so by TERM=dumb.
bool standardOutputCannotRedraw();

// True when standard output is a terminal, whatever the user's word on colour:
// a reader there is a person, for whom columns are worth aligning.
bool standardOutputIsTerminal();
// The same of standard error: a person is there to watch a long pass's progress.
bool standardErrorIsTerminal();

// The lines and columns of the terminal on standard output as it is now
// (the window of a console); 0 and 0 when it is no terminal or will not say.
struct TerminalSize {
  int rows = 0;
  int columns = 0;
  bool operator==(const TerminalSize&) const = default;
};
TerminalSize standardOutputSize();

// True when what the program writes to standard output is shown as UTF-8, as
// each host decides it:
// - POSIX: the user's locale, that is, the first of LC_ALL, LC_CTYPE and LANG
//   that is set and not empty names the codeset UTF-8 ("en_US.UTF-8",
//   "C.utf8"). Read from the environment, so that the answer does not depend
//   on which locales the host has installed.
// - Windows: the console's output code page is UTF-8 (65001). The locale
//   variables are not read: a console shows bytes by its code page, whatever
//   the environment says (437 on the machines the nodes run on).
bool localeIsUtf8();

// True when bytes 128 to 159 written as stored to standard output would reach
// a terminal as control codes: outside a UTF-8 locale an 8-bit terminal
// takes them for C1 controls (0x9B as CSI, which starts a sequence). POSIX
// outside a UTF-8 locale only: a Windows console shows every byte as a
// character of its code page (437: "ü" for 0x81).
bool upperControlsReachTerminal();

// Call before writing UTF-8 to standard output (a preview): where the host
// decides by the console how bytes are shown (Windows), a console on
// standard output is switched to UTF-8 until the program ends. Elsewhere the
// terminal's own locale decides, and this does nothing. Not thread-safe.
void prepareUtf8Output();

// A plain line on standard error for the operator (a wait that goes on, say);
// no colour, no clearing. CR LF becomes the host's line end.
void consoleNotice(const char* text);

}  // namespace sysio
