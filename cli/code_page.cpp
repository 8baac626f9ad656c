#include "cli/code_page.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "bbsdata/word_bytes.h"

namespace cli {
namespace {

// Code points of the bytes 128..255, eight to a line.
constexpr char16_t upperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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
  const std::size_t plain = bbsdata::unmarkedWords(text, bbsdata::bytesFrom128);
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
