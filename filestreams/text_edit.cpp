#include "filestreams/text_edit.h"

#include <cstring>

#include "datafiles/text_field.h"

namespace filestreams {
namespace {

constexpr unsigned char lowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

char* stripNewline(char* text) {
  const std::size_t size = std::strlen(text);
  if (size > 0 && text[size - 1] == '\n') text[size - 1] = '\0';
  return text;
}

char* trimSpaces(char* text) {
  std::size_t size = std::strlen(text);
  while (size > 0 && text[size - 1] == ' ') text[--size] = '\0';
  std::size_t leading = 0;
  while (text[leading] == ' ') ++leading;
  if (leading > 0) std::memmove(text, text + leading, size - leading + 1);
  return text;
}

char* capitalizeWords(char* text) {
  bool insideWord = false;
  for (char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == ' ') {
      insideWord = false;
      continue;
    }
    *p = static_cast<char>(insideWord ? lowerAscii(c) : datafiles::foldAscii(c));
    insideWord = true;
  }
  return text;
}

}  // namespace filestreams
