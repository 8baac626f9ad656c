// The Windows twin of posix/pseudo_terminal.cpp, which has no form here: a
// pseudo-console (ConPTY) is not worth its weight for what these tests see,
// and Wine's is not the real one's. A session never starts (started() is
// false, runOnTerminal's status is -1), so that the tests that use one skip.

#include "sysio/testing/pseudo_terminal.h"

namespace sysio::test {

TerminalSession::TerminalSession(const std::vector<std::string>&, const std::string&,
                                 const std::vector<std::string>&) {}

TerminalSession::~TerminalSession() = default;

bool TerminalSession::readSome(int) { return false; }

bool TerminalSession::waitFor(const std::string&, std::size_t, int) { return false; }

void TerminalSession::stop(StopSignal) const {}

void TerminalSession::suspend() const {}

void TerminalSession::resume() const {}

void TerminalSession::type(const std::string&) const {}

void TerminalSession::resize(int, int) const {}

bool TerminalSession::programWaitsToWrite() const { return false; }

bool TerminalSession::programIsStopped() const { return false; }

void TerminalSession::closeTerminal() {}

int TerminalSession::finish(int) { return -1; }

TerminalRun runOnTerminal(const std::vector<std::string>&, const std::string&,
                          const std::vector<std::string>&) {
  return {};
}

}  // namespace sysio::test
