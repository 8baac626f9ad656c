#include "sysio/windows/screen_code_probe.h"

namespace sysio {
namespace {

// Select Graphic Rendition 0: the attributes every drawing starts from
// anyway, so a console that acts on it shows no change.
constexpr std::string_view probe = "\x1b[0m";

bool samePlace(COORD a, COORD b) { return a.X == b.X && a.Y == b.Y; }

class HandleScreen final : public ConsoleScreen {
 public:
  explicit HandleScreen(HANDLE console) : console_(console) {}
  bool mode(DWORD& mode) override { return GetConsoleMode(console_, &mode) != 0; }
  bool setMode(DWORD mode) override { return SetConsoleMode(console_, mode) != 0; }
  bool cursor(COORD& at) override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console_, &info)) return false;
    at = info.dwCursorPosition;
    return true;
  }
  bool setCursor(COORD at) override { return SetConsoleCursorPosition(console_, at) != 0; }
  bool write(std::string_view bytes) override {
    DWORD written = 0;
    return WriteFile(console_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) !=
               0 &&
           written == bytes.size();
  }
  bool read(COORD at, std::size_t count, ScreenCells& cells) override {
    cells.characters.assign(count, L' ');
    cells.attributes.assign(count, 0);
    DWORD characters = 0;
    DWORD attributes = 0;
    const DWORD n = static_cast<DWORD>(count);
    return ReadConsoleOutputCharacterW(console_, cells.characters.data(), n, at, &characters) &&
           ReadConsoleOutputAttribute(console_, cells.attributes.data(), n, at, &attributes) &&
           characters == n && attributes == n;
  }
  bool put(COORD at, const ScreenCells& cells) override {
    DWORD characters = 0;
    DWORD attributes = 0;
    return WriteConsoleOutputCharacterW(console_, cells.characters.data(),
                                        static_cast<DWORD>(cells.characters.size()), at,
                                        &characters) &&
           WriteConsoleOutputAttribute(console_, cells.attributes.data(),
                                       static_cast<DWORD>(cells.attributes.size()), at,
                                       &attributes);
  }

 private:
  HANDLE console_;
};

}  // namespace

bool actsOnScreenCodes(ConsoleScreen& screen) {
  DWORD before = 0;
  if (!screen.mode(before)) return false;
  const DWORD wanted = before | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  if (wanted != before && !screen.setMode(wanted)) return false;
  COORD at{};
  ScreenCells covered;
  if (!screen.cursor(at) || !screen.read(at, probe.size(), covered)) return true;
  COORD after{};
  if (!screen.write(probe) || !screen.cursor(after)) return true;
  if (samePlace(at, after)) return true;
  // Shown as text: what the probe wrote over goes back, and so do the cursor
  // and a mode that does nothing here.
  screen.put(at, covered);
  screen.setCursor(at);
  if (wanted != before) screen.setMode(before);
  return false;
}

bool consoleActsOnScreenCodes(HANDLE console) {
  HandleScreen screen(console);
  return actsOnScreenCodes(screen);
}

}  // namespace sysio
