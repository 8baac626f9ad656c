#include "cli/json_output.h"

#include <cstdio>
#include <string>

#include "cli/code_page.h"

namespace cli {

Json jsonText(std::string_view text) { return utf8FromCodePage437(text); }

void printJson(const Json& document) {
  // The library escapes every byte below 32 but leaves DEL raw, which JSON
  // allows; as \u007f it cannot reach a terminal either. A raw DEL can stand
  // only inside a string, where the escape means the same character.
  std::string text;
  for (const char c : document.dump()) {
    if (c == '\x7f')
      text += "\\u007f";
    else
      text += c;
  }
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace cli
