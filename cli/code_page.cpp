#include "cli/code_page.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "datafiles/word_bytes.h"
#include "sysio/code_page_437.h"

namespace cli {
namespace {

constexpr const auto& upperHalf = sysio::codePage437UpperHalf;

// A byte's character in UTF-8: one to three bytes, every code point here
// lying below U+10000.
struct Encoded {
  char bytes[3] = {};
  std::uint8_t length = 0;
};

constexpr Encoded encodedUtf8(char32_t c) {
  Encoded e;
  if (c < 0x80) {
    e.bytes[0] = static_cast<char>(c);
    e.length = 1;
  } else if (c < 0x800) {
    e.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    e.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    e.length = 2;
  } else {
    e.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    e.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    e.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    e.length = 3;
  }
  return e;
}

// Worked out once, so that a listing of a whole user file converts each byte
// with one look-up.
constexpr std::array<Encoded, 256> encodedBytes = [] {
  std::array<Encoded, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b)
    table[b] = encodedUtf8(b < 0x80 ? static_cast<char32_t>(b) : upperHalf[b - 0x80]);
  return table;
}();

// The character at text[at], and its length in bytes; length 0 for bytes
// that are not the shortest UTF-8 form of a character outside the surrogates.
struct Decoded {
  char32_t c = 0;
  std::size_t length = 0;
};

Decoded decodeUtf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[at + k]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return {};
  char32_t c = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return {};
    c = (c << 6) | (byte(k) & 0x3F);
  }
  constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < shortest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, length};
}

// The byte that shows c, or nothing.
std::optional<char> byteOf(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  for (std::size_t k = 0; k < std::size(upperHalf); ++k)
    if (upperHalf[k] == c) return static_cast<char>(0x80 + k);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> codePage437FromUtf8(std::string_view text, Unconvertible* why) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = decodeUtf8(text, at);
    const std::optional<char> b = d.length == 0 ? std::nullopt : byteOf(d.c);
    if (!b) {
      if (why != nullptr) *why = {at, d.c};
      return std::nullopt;
    }
    out += *b;
    at += d.length;
  }
  return out;
}

bool hasUpperHalf(std::string_view text) {
  const std::size_t plain = datafiles::unmarkedWords(text, datafiles::bytesFrom128);
  return std::any_of(text.begin() + static_cast<std::ptrdiff_t>(plain), text.end(),
                     [](char c) { return (c & 0x80) != 0; });
}

std::string utf8FromCodePage437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendUtf8FromCodePage437(out, text);
  return out;
}

void appendUtf8FromCodePage437(std::string& out, std::string_view text) {
  for (const char byte : text) {
    const Encoded& e = encodedBytes[static_cast<std::uint8_t>(byte)];
    out.append(e.bytes, e.length);
  }
}

}  // namespace cli
