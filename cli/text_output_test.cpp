#include "cli/text_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sysio/console.h"
#include "testsupport/host_needs.h"

namespace cli {
namespace {

// The rule byte by byte, as the man page gives it.
std::string escapedByteByByte(const std::string& text) {
  const bool upperControls = sysio::upperControlsReachTerminal();
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    char escape[8];
    if (byte < 32 || byte == 127 || (upperControls && byte >= 128 && byte < 160)) {
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

// Texts are passed over eight bytes at a time: every byte that needs an
// escape, and the plain bytes next to those in value, at every place in and
// around a word, in texts that end inside a word and on its end.
TEST(TextOutputTest, EscapesEveryByteWhereverItLies) {
  const char bytes[] = {'\0',   '\x01', '\x1b', '\x1f', '\x7f', '\\',   ' ', '\x7e',
                        '\x80', '\x9b', '\x9f', '\xa0', '\xc0', '\xff', '[', ']'};
  for (std::size_t length = 1; length <= 20; ++length)
    for (std::size_t at = 0; at < length; ++at)
      for (const char c : bytes) {
        std::string text(length, 'a');
        text[at] = c;
        if (at + 3 < length) text[at + 3] = '\x0a';  // a second one in the same word
        EXPECT_EQ(escapedText(text), escapedByteByByte(text))
            << "length " << length << ", byte " << int(static_cast<unsigned char>(c)) << " at "
            << at;
      }
  EXPECT_EQ(escapedText(""), "");
  EXPECT_EQ(escapedText("User Number 47500"), "User Number 47500");
}

// In a UTF-8 locale a line is shown in UTF-8 wherever its first byte of the
// code page's upper half lies, in the words a scan passes over or after them.
// The locale is read once, at the first line written: this is that line.
TEST(TextOutputTest, UpperHalfIsShownInUtf8WhereverItLies) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::LocaleVariables);
  // putenv, not setenv: both hosts' C libraries have it. It keeps the pointer.
  static char utf8Locale[] = "LC_ALL=C.UTF-8";
  ::putenv(utf8Locale);
  for (std::size_t at = 0; at < 20; ++at) {
    std::string line(20, 'a');
    line[at] = '\x81';  // u with diaeresis in code page 437
    std::string shown = line;
    shown.replace(at, 1, "\xC3\xBC");
    testing::internal::CaptureStdout();
    printLine(line);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), shown + "\n") << "at " << at;
  }
}

}  // namespace
}  // namespace cli
