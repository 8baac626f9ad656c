#pragma once
// Whether a console acts on the terminal's escape sequences or shows them as
// text. Windows 10 and later act on them once ENABLE_VIRTUAL_TERMINAL_PROCESSING
// is on; an older console refuses the mode. Wine's console accepts the mode,
// reads it back as set, and still puts each byte of a sequence in a cell of
// its own, so the mode's word alone does not tell. What tells is the cursor:
// a sequence that draws nothing ("ESC[0m") leaves it where it was on a
// console that acts on it, and moves it past four cells on one that shows it.
// Threads: one probe of a console at a time.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace sysio {

// The cells of a screen buffer in reading order from one position on, as
// the console gives and takes them (wrapping from a row's end to the next).
struct ScreenCells {
  std::wstring characters;
  std::vector<WORD> attributes;
};

// The calls the probe makes of a console's screen buffer, so that a test can
// stand in for a console; each answers false where the console refuses.
class ConsoleScreen {
 public:
  virtual ~ConsoleScreen() = default;
  virtual bool mode(DWORD& mode) = 0;
  virtual bool setMode(DWORD mode) = 0;
  virtual bool cursor(COORD& at) = 0;
  virtual bool setCursor(COORD at) = 0;
  virtual bool write(std::string_view bytes) = 0;
  virtual bool read(COORD at, std::size_t count, ScreenCells& cells) = 0;
  virtual bool put(COORD at, const ScreenCells& cells) = 0;
};

// True when screen takes the escape sequences as commands: the
// virtual-terminal mode is on (switched on here where it was off) and the
// probe did not move the cursor. A console that shows the probe as text gets
// back the cells it covered, its cursor and its mode as they were. A screen
// whose cursor cannot be read keeps the mode's word. False for no console.
bool actsOnScreenCodes(ConsoleScreen& screen);

// The same of the console screen buffer behind a handle.
bool consoleActsOnScreenCodes(HANDLE console);

}  // namespace sysio
