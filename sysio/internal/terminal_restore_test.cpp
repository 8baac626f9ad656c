#include "sysio/internal/terminal_restore.h"

#include <gtest/gtest.h>

#include <string>

#include "sysio/process_guard.h"

namespace sysio {
namespace {

// The codes live in a fixed buffer for the stop handler: up to 63 bytes, and
// a longer text leaves the codes that were set before.
TEST(TerminalRestore, KeepsUpTo63BytesAndRefusesMore) {
  const std::string longest(63, 'x');
  EXPECT_TRUE(setTerminalRestore("\x1b[?25h"));
  EXPECT_EQ(terminalRestoreCodes(), "\x1b[?25h");
  EXPECT_TRUE(setTerminalRestore(longest.c_str()));
  EXPECT_EQ(terminalRestoreCodes(), longest);
  EXPECT_FALSE(setTerminalRestore(std::string(64, 'y').c_str()));
  EXPECT_EQ(terminalRestoreCodes(), longest);
  EXPECT_TRUE(setTerminalRestore(""));
  EXPECT_TRUE(terminalRestoreCodes().empty());
}

}  // namespace
}  // namespace sysio
