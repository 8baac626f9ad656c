#include "sysio/windows/screen_code_probe.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace sysio {
namespace {

// A console's screen buffer of a few rows: what a console of each kind does
// with the bytes written to it, the cells and the cursor to look at after.
class FakeScreen final : public ConsoleScreen {
 public:
  static constexpr SHORT width = 10;
  static constexpr SHORT height = 3;

  bool console = true;         // GetConsoleMode answers
  bool takesVtMode = true;     // SetConsoleMode accepts the virtual-terminal mode
  bool actsOnCodes = true;     // with the mode on, sequences are commands, not cells
  bool cursorReadable = true;  // GetConsoleScreenBufferInfo answers
  DWORD consoleMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  COORD at{3, 1};
  std::wstring characters = std::wstring(width * height, L'.');
  std::vector<WORD> attributes = std::vector<WORD>(width * height, 7);
  std::string written;

  bool mode(DWORD& m) override {
    m = consoleMode;
    return console;
  }
  bool setMode(DWORD m) override {
    if ((m & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 && !takesVtMode) return false;
    consoleMode = m;
    return true;
  }
  bool cursor(COORD& c) override {
    c = at;
    return cursorReadable;
  }
  bool setCursor(COORD c) override {
    at = c;
    return true;
  }
  bool write(std::string_view bytes) override {
    written += bytes;
    if (actsOnCodes && (consoleMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    for (const char c : bytes) {
      characters[index(at)] = static_cast<wchar_t>(c);
      attributes[index(at)] = 0x4f;
      at = {static_cast<SHORT>((at.X + 1) % width), static_cast<SHORT>(at.Y + (at.X + 1) / width)};
    }
    return true;
  }
  bool read(COORD c, std::size_t count, ScreenCells& cells) override {
    cells.characters = characters.substr(index(c), count);
    cells.attributes.assign(attributes.begin() + index(c), attributes.begin() + index(c) + count);
    return true;
  }
  bool put(COORD c, const ScreenCells& cells) override {
    characters.replace(index(c), cells.characters.size(), cells.characters);
    std::copy(cells.attributes.begin(), cells.attributes.end(), attributes.begin() + index(c));
    return true;
  }

 private:
  static std::size_t index(COORD c) { return static_cast<std::size_t>(c.Y * width + c.X); }
};

struct ConsoleCase {
  const char* kind;
  bool console;
  bool vtModeAlreadyOn;
  bool takesVtMode;
  bool actsOnCodes;
  bool cursorReadable;
  bool acts;
};

class ScreenCodeProbeTest : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ScreenCodeProbeTest, TellsAConsoleThatActsOnCodesAndLeavesTheOtherAsItWas) {
  const ConsoleCase& c = GetParam();
  FakeScreen screen;
  screen.console = c.console;
  screen.takesVtMode = c.takesVtMode;
  screen.actsOnCodes = c.actsOnCodes;
  screen.cursorReadable = c.cursorReadable;
  if (c.vtModeAlreadyOn) screen.consoleMode |= ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  // Something on the screen where the probe goes, to see that it comes back.
  screen.characters.replace(13, 4, L"C:\\>");
  const FakeScreen before = screen;

  EXPECT_EQ(actsOnScreenCodes(screen), c.acts);

  if (c.acts) {
    EXPECT_NE(screen.consoleMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u)
        << "a console that acts on the codes is left in the mode that makes it";
  } else {
    EXPECT_EQ(screen.consoleMode, before.consoleMode);
  }
  // Whatever the probe did, the screen and the cursor are as they were.
  EXPECT_EQ(screen.characters, before.characters);
  EXPECT_EQ(screen.attributes, before.attributes);
  EXPECT_EQ(screen.at.X, before.at.X);
  EXPECT_EQ(screen.at.Y, before.at.Y);
}

INSTANTIATE_TEST_SUITE_P(
    Consoles, ScreenCodeProbeTest,
    ::testing::Values(
        // kind, console, mode on, takes mode, acts, cursor readable, acts on codes
        ConsoleCase{"Windows10ModeOff", true, false, true, true, true, true},
        ConsoleCase{"Windows10ModeOn", true, true, true, true, true, true},
        ConsoleCase{"OlderWindows", true, false, false, false, true, false},
        ConsoleCase{"WineModeOff", true, false, true, false, true, false},
        // A console left in the mode by an earlier program still shows the
        // codes as text.
        ConsoleCase{"WineModeOn", true, true, true, false, true, false},
        ConsoleCase{"CursorUnreadable", true, false, true, true, false, true},
        ConsoleCase{"NoConsole", false, false, true, true, true, false}),
    [](const ::testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.kind); });

// A console that refuses the mode is written nothing: the probe would only
// be litter there.
TEST(ScreenCodeProbe, WritesNothingToAConsoleThatRefusesTheMode) {
  FakeScreen screen;
  screen.takesVtMode = false;
  EXPECT_FALSE(actsOnScreenCodes(screen));
  EXPECT_EQ(screen.written, "");
}

}  // namespace
}  // namespace sysio
