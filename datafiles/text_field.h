#pragma once
// Byte strings as the host BBS stores them: NUL-terminated inside a fixed
// width, in the BBS's code page, compared with only a-z folded.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace datafiles {

inline constexpr unsigned char foldAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Bytes below 32 and byte 127: a terminal acts on them instead of showing
// them, so no text from a data file reaches a screen with them raw.
inline constexpr bool isControlByte(char c) {
  return static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) == 127;
}

// Upper-cases a-z in place; every other byte stays.
inline void upperCaseAscii(char* text) {
  for (; *text != '\0'; ++text)
    *text = static_cast<char>(foldAscii(static_cast<unsigned char>(*text)));
}

// The text of a field: up to its first NUL, or the whole width when it has none.
inline std::string_view fieldText(const std::uint8_t* field, std::size_t width) {
  // memchr looks at many bytes a step: every listing takes each field's text.
  const void* nul = std::memchr(field, 0, width);
  const std::size_t n =
      nul == nullptr ? width
                     : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field);
  return {reinterpret_cast<const char*>(field), n};
}

// Copies text into a buffer of capacity bytes, cut to capacity - 1 and always
// NUL-terminated. Returns false when the text had to be cut.
inline bool copyBounded(char* destination, std::size_t capacity, std::string_view text) {
  if (capacity == 0) return false;
  const std::size_t n = text.size() < capacity ? text.size() : capacity - 1;
  for (std::size_t i = 0; i < n; ++i) destination[i] = text[i];
  destination[n] = '\0';
  return n == text.size();
}

// Names are equal when they are byte for byte equal with a-z folded onto A-Z;
// bytes from 128 up compare as themselves.
inline bool equalFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldAscii(static_cast<unsigned char>(a[i])) != foldAscii(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace datafiles
