#include "cli/text_output.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/code_page.h"
#include "datafiles/text_field.h"
#include "datafiles/word_bytes.h"
#include "sysio/console.h"
#include "sysio/standard_output.h"

namespace cli {
namespace {

// A console on Windows is switched to UTF-8 first, so that listings there
// show as a UTF-8 terminal shows them.
bool outputIsUtf8() {
  static const bool utf8 = [] {
    sysio::prepareUtf8Output();
    return sysio::localeIsUtf8();
  }();
  return utf8;
}

// Most lines are ASCII, and cost the locale nothing.
void writeOut(std::string_view text) {
  if (outputIsUtf8() && hasUpperHalf(text)) {
    static std::string shown;  // one buffer for every line: a listing writes millions
    shown.clear();
    appendUtf8FromCodePage437(shown, text);
    sysio::putStandardOutput(shown);
    return;
  }
  sysio::putStandardOutput(text);
}

// The longest form one byte takes: "\xHH".
constexpr std::size_t widestEscape = 4;

bool escapesUpperControls() {
  static const bool escapes = sysio::upperControlsReachTerminal();
  return escapes;
}

std::uint64_t escapeMarks(std::uint64_t word) {
  std::uint64_t marks = datafiles::bytesBelow(word, 32) | datafiles::bytesEqualTo(word, 127) |
                        datafiles::bytesEqualTo(word, '\\');
  if (escapesUpperControls()) marks |= datafiles::bytesFrom128Below160(word);
  return marks;
}

bool isUpperControl(char c) { return (static_cast<unsigned char>(c) & 0xE0) == 0x80; }

char* writeEscapedByte(char* out, char c) {
  static constexpr char hex[] = "0123456789abcdef";
  const bool control = datafiles::isControlByte(c) || (isUpperControl(c) && escapesUpperControls());
  if (!control && c != '\\') {
    *out++ = c;
  } else if (c == '\\') {
    *out++ = '\\';
    *out++ = '\\';
  } else {
    const auto byte = static_cast<unsigned char>(c);
    *out++ = '\\';
    *out++ = 'x';
    *out++ = hex[byte >> 4];
    *out++ = hex[byte & 15];
  }
  return out;
}

// Writes text escaped at out, which has room for widestEscape bytes per byte
// of text, and returns the end. Bytes that need no escape go over eight at a
// time: a listing of a large user file spent most of its own time appending
// to strings byte by byte, a string per field.
char* writeEscaped(char* out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t plainEnd = at + datafiles::unmarkedWords(text.substr(at), escapeMarks);
    for (; at < plainEnd; at += 8, out += 8) std::memcpy(out, text.data() + at, 8);
    // The word that holds a byte to escape, or the bytes that fill no word.
    for (const std::size_t wordEnd = std::min(at + 8, text.size()); at < wordEnd; ++at)
      out = writeEscapedByte(out, text[at]);
  }
  return out;
}

}  // namespace

std::string escapedText(std::string_view text) {
  std::string out(text.size() * widestEscape, '\0');
  out.resize(static_cast<std::size_t>(writeEscaped(out.data(), text) - out.data()));
  return out;
}

void printFields(std::initializer_list<std::string_view> fields) {
  // One buffer for every line, grown to the longest line and never shrunk.
  static std::vector<char> line;
  std::size_t room = 1;  // the line end
  for (const std::string_view field : fields) room += field.size() * widestEscape + 1;
  if (line.size() < room) line.resize(room);
  char* out = line.data();
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) *out++ = '\t';
    out = writeEscaped(out, field);
    first = false;
  }
  *out++ = '\n';
  writeOut({line.data(), static_cast<std::size_t>(out - line.data())});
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

std::string shownText(std::string_view stored) { return shownInLocale(escapedText(stored)); }

}  // namespace cli
