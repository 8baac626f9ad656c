#pragma once
// Fields of fixed-size records, read and written at their offsets in
// little-endian order. No struct is ever cast over a record buffer: the host
// BBS's layouts are byte-exact and unaligned.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "datafiles/text_field.h"

namespace datafiles {

struct Field {
  std::size_t offset;
  std::size_t width;
  constexpr std::size_t end() const { return offset + width; }
};

// True when the fields lie inside size bytes, in order, without overlapping.
template <std::size_t N>
constexpr bool fieldsFit(const Field (&fields)[N], std::size_t size) {
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].end() > size) return false;
    if (i > 0 && fields[i].offset < fields[i - 1].end()) return false;
  }
  return true;
}

inline std::uint16_t getU16(const std::uint8_t* record, Field f) {
  return static_cast<std::uint16_t>(record[f.offset] | (record[f.offset + 1] << 8));
}
inline void setU16(std::uint8_t* record, Field f, std::uint16_t value) {
  record[f.offset] = static_cast<std::uint8_t>(value);
  record[f.offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline std::uint32_t getU32(const std::uint8_t* record, Field f) {
  return static_cast<std::uint32_t>(record[f.offset]) |
         (static_cast<std::uint32_t>(record[f.offset + 1]) << 8) |
         (static_cast<std::uint32_t>(record[f.offset + 2]) << 16) |
         (static_cast<std::uint32_t>(record[f.offset + 3]) << 24);
}
inline void setU32(std::uint8_t* record, Field f, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) record[f.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline std::int32_t getI32(const std::uint8_t* record, Field f) {
  return static_cast<std::int32_t>(getU32(record, f));
}
inline void setI32(std::uint8_t* record, Field f, std::int32_t value) {
  setU32(record, f, static_cast<std::uint32_t>(value));
}

inline std::string_view getText(const std::uint8_t* record, Field f) {
  return fieldText(record + f.offset, f.width);
}
// Stores text NUL-terminated in the field, cut to width - 1, and zeroes the
// rest of the field. False when the text had to be cut.
inline bool setText(std::uint8_t* record, Field f, std::string_view text) {
  std::memset(record + f.offset, 0, f.width);
  const std::size_t n = text.size() < f.width ? text.size() : f.width - 1;
  std::memcpy(record + f.offset, text.data(), n);
  return n == text.size();
}

inline void zeroField(std::uint8_t* record, Field f) { std::memset(record + f.offset, 0, f.width); }

}  // namespace datafiles
