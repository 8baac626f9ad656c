#pragma once
// Test support: a built program run as from a sysop's shell, its standard
// output and error on a pseudo-terminal, to see what it shows a terminal.

#include <string>
#include <vector>

namespace sysio::test {

struct TerminalRun {
  int status = -1;     // as waitChild gives it; -1 when no terminal could be made
  std::string shown;   // everything written to the terminal (LF arrives as CR LF)
};

// Runs argv (argv[0] is the program's path) in workDir, standard input empty,
// standard output and error on a new pseudo-terminal. environment changes the
// test's own environment for the program: "NAME=value" sets, "NAME" removes.
TerminalRun runOnTerminal(const std::vector<std::string>& argv, const std::string& workDir,
                          const std::vector<std::string>& environment);

}  // namespace sysio::test
