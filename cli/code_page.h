#pragma once
// The host BBS stores its texts in the DOS code page 437. JSON (which must be
// UTF-8), the preview (which shows the text as a caller's screen would) and
// text output in a UTF-8 locale translate them; text typed in a UTF-8 locale
// is translated back before it is stored.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// Whether text holds a byte from 128 up, which the translations below change;
// looked for eight bytes at a time, since every listed field asks.
bool hasUpperHalf(std::string_view text);

// Bytes 0..127 stay as they are; 128..255 become their code page 437
// characters in UTF-8.
std::string utf8FromCodePage437(std::string_view text);
// The same, added to the end of out, for callers that keep one buffer.
void appendUtf8FromCodePage437(std::string& out, std::string_view text);

// Why a UTF-8 text has no code page 437 form.
struct Unconvertible {
  std::size_t offset = 0;  // of the first byte that cannot be stored
  char32_t character = 0;  // the character there; 0 when the bytes are not UTF-8
};

// The reverse of utf8FromCodePage437: each character becomes the byte that
// shows it. Nothing, and why in *why when given, when the text is not UTF-8
// (overlong forms and surrogates included) or holds a character the code page
// lacks.
std::optional<std::string> codePage437FromUtf8(std::string_view text, Unconvertible* why = nullptr);

}  // namespace cli
