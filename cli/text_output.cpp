#include "cli/text_output.h"

#include <cstdio>

#include "bbsdata/text_field.h"

namespace cli {
namespace {

void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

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

}  // namespace cli
