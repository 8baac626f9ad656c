#include "cli/display_render.h"

#include "cli/code_page.h"
#include "cli/text_output.h"
#include "datafiles/text_field.h"

namespace cli {
namespace {

// The text palette is ordered blue-green-red in its bits; ANSI red-green-blue.
constexpr int ansiOfPalette[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// SGR codes: 30-37 / 90-97 foreground, 40-47 / 100-107 background; the upper
// eight palette colours are the bright ones.
std::string ansiColour(int background, int foreground) {
  const int fg = (foreground < 8 ? 30 : 90) + ansiOfPalette[foreground & 7];
  const int bg = (background < 8 ? 40 : 100) + ansiOfPalette[background & 7];
  return "\x1b[" + std::to_string(bg) + ";" + std::to_string(fg) + "m";
}

// The file's own control bytes never reach the terminal raw: an ESC of its
// own would drive the screen even with colours off. They are shown as the
// plain results show them; line ends stay, and so does a backslash, which a
// caller sees as it is.
std::string shownBytes(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c != '\n' && datafiles::isControlByte(c))
      out += escapedText({&c, 1});
    else
      out += c;
  }
  return out;
}

std::string marker(const char* label, Rendering rendering) {
  if (rendering == Rendering::Plain) return label;
  return std::string("\x1b[7m") + label + "\x1b[27m";
}

}  // namespace

std::string renderDisplayText(std::string_view text, Rendering rendering) {
  const bool terminal = rendering == Rendering::Terminal;
  std::string out;
  std::string pending;  // plain bytes, translated from the code page in one go
  auto flush = [&] {
    out += utf8FromCodePage437(shownBytes(pending));
    pending.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    if (rest[0] == '@') {
      if (rest.size() >= 4 && (rest[1] == 'X' || rest[1] == 'x') && hexValue(rest[2]) >= 0 &&
          hexValue(rest[3]) >= 0) {
        flush();
        if (terminal) out += ansiColour(hexValue(rest[2]), hexValue(rest[3]));
        i += 4;
        continue;
      }
      if (rest.starts_with("@CLS@")) {
        flush();
        if (terminal) out += "\x1b[2J\x1b[H";
        i += 5;
        continue;
      }
      if (rest.starts_with("@PAUSE@")) {
        flush();
        out += marker("[PAUSE]", rendering);
        i += 7;
        continue;
      }
      if (rest.starts_with("@MOREON@")) {
        flush();
        out += marker("[MORE ON]", rendering);
        i += 8;
        continue;
      }
    }
    pending += rest[0];
    ++i;
  }
  flush();
  const bool endsInLineEnd = !out.empty() && out.back() == '\n';
  if (terminal) out += "\x1b[0m";
  if (!endsInLineEnd) out += '\n';
  return out;
}

}  // namespace cli
