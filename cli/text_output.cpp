#include "cli/text_output.h"

#include <algorithm>
#include <cstdio>

#include "bbsdata/text_field.h"
#include "cli/code_page.h"
#include "sysio/console.h"

namespace cli {
namespace {

bool upperHalfIn(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
}

bool outputIsUtf8() {
  static const bool utf8 = sysio::localeIsUtf8();
  return utf8;
}

// Most lines are ASCII, and cost the locale nothing.
void writeOut(const std::string& text) {
  if (outputIsUtf8() && upperHalfIn(text)) {
    static std::string shown;  // one buffer for every line: a listing writes millions
    shown.clear();
    appendUtf8FromCodePage437(shown, text);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

std::string escapedText(std::string_view text) {
  constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (bbsdata::isControlByte(c)) {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

void printFields(std::initializer_list<std::string_view> fields) {
  std::string line;
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) line += '\t';
    line += escapedText(field);
    first = false;
  }
  line += '\n';
  writeOut(line);
}

void printText(std::string_view text) { writeOut(escapedText(text)); }

void printLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  writeOut(text);
}

std::string shownInLocale(std::string_view text) {
  return outputIsUtf8() ? utf8FromCodePage437(text) : std::string(text);
}

}  // namespace cli
