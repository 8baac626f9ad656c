#pragma once
// The host BBS stores its texts in the DOS code page 437. Standard output
// gets the bytes as stored; only JSON (which must be UTF-8) and the preview
// (which shows the text as a caller's screen would) translate them.

#include <string>
#include <string_view>

namespace cli {

// Bytes 0..127 stay as they are; 128..255 become their code page 437
// characters in UTF-8.
std::string utf8FromCodePage437(std::string_view text);

}  // namespace cli
