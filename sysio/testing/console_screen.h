#pragma once
// Test support, Windows only: a built program run on a console of its own,
// as from a sysop's console window, and the console's screen read back as
// the console shows it, cell by cell: what a program's escape sequences
// became there (commands, or characters in cells) is seen, not guessed from
// the bytes written. The console is a pseudo-console with nobody at its
// keyboard. Threads: a test's main thread.

#include <string>
#include <vector>

namespace sysio::test {

struct ConsoleRun {
  int status = -1;      // the program's exit status; 128 + 9 when killed at the deadline
  std::string screen;   // the screen's rows down to the cursor's, as UTF-8, trailing blanks cut
  std::string failure;  // why there is no run (no pseudo-console, say); empty when there is
};

// Runs argv (argv[0] is the program's path) in workDir with its standard
// input, output and error on a new console of 80 columns by 25 rows, and
// kills it when it is still running after deadlineMs. screenPath is a file
// of the test's through which the screen comes back.
ConsoleRun runOnConsole(const std::vector<std::string>& argv, const std::string& workDir,
                        const std::string& screenPath, int deadlineMs);

// True when a console made as runOnConsole makes one shows "ESC[0m",
// written with the virtual-terminal mode on, as four characters instead of
// acting on it (Wine's does); false where it acts on it, or where no
// console could be made (see failure, as above).
bool consoleShowsCodesAsText(const std::string& screenPath, std::string& failure);

}  // namespace sysio::test
