#pragma once
// A display file of the host BBS as a caller's screen shows it: the colour
// codes "@Xbf" (b background, f foreground, hex digits of the 16-colour text
// palette), "@CLS@", "@PAUSE@" and "@MOREON@".

#include <string>
#include <string_view>

namespace cli {

enum class Rendering {
  Terminal,  // ANSI colours, a cleared screen, markers in reverse video
  Plain,     // no escape codes: colour codes and "@CLS@" vanish, markers stay
};

// The text as the text reader delivers it (line ends already taken as LF);
// bytes from 128 up are shown as their code page 437 characters, the file's
// control bytes (ESC included) as escapedText shows them.
// "@PAUSE@" shows as "[PAUSE]" and "@MOREON@" as "[MORE ON]". The result ends
// with a line end, and on a terminal with the colours reset; a plain one
// holds no escape sequence at all.
std::string renderDisplayText(std::string_view text, Rendering rendering);

}  // namespace cli
