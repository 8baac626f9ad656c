#pragma once
// A quick "certainly nobody's" in front of the matcher's table of node names.
// Nearly every user record carries no node's name, and a bit that rules it
// out costs far less than folding the name and probing a hash map, which was
// a quarter of a whole run on a large user file.
//
// The key folds a name by clearing bit 5 of every byte. That takes a-z onto
// A-Z, so two names equal without regard to the case of a-z always share a
// key; it also merges pairs the matcher keeps apart ('@' and '`', '[' and '{',
// a byte from 128 up and its partner), so a set bit only means "ask the
// table".

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "datafiles/word_bytes.h"

namespace bulletin {

namespace nameKeyDetail {

inline constexpr std::uint64_t bit5 = datafiles::byteOnes << 5;
inline constexpr std::uint64_t spread = 0x9E3779B97F4A7C15ull;

inline std::uint64_t mix(std::uint64_t h, std::uint64_t word) {
  return (h ^ (word & ~bit5)) * spread;
}

// The hash so far with the text's length, which equal names share.
inline std::uint64_t finish(std::uint64_t h, std::size_t length) { return (h ^ length) * spread; }

// Bytes of word before its first NUL, or 8 when it has none.
inline unsigned bytesBeforeNul(std::uint64_t word) {
  const std::uint64_t zeros = datafiles::zeroBytes(word);
  return zeros == 0 ? 8 : datafiles::firstMarkedByte(zeros);
}

// The first 1 to 7 bytes of word.
inline std::uint64_t keepLow(std::uint64_t word, unsigned bytes) {
  return word & (~0ull >> (64 - 8 * bytes));
}

}  // namespace nameKeyDetail

// The key of a name field's text: up to its first NUL, or the whole width when
// it has none (as fieldText takes it). Reads no byte beyond the field.
inline std::uint64_t foldedNameKey(const std::uint8_t* field, std::size_t width) {
  using namespace nameKeyDetail;
  std::uint64_t h = 0;
  for (std::size_t at = 0; at < width; at += 8) {
    std::uint64_t word = 0;  // a tail shorter than a word ends in NULs
    if (width - at >= 8)
      word = datafiles::loadWord(field + at);
    else
      std::memcpy(&word, field + at, width - at);
    const unsigned kept = bytesBeforeNul(word);
    if (kept < 8) {
      // A NUL that starts a word adds nothing, so that a name that fills its
      // words keys alike in a field that ends there and in a wider one.
      if (kept > 0) h = mix(h, keepLow(word, kept));
      return finish(h, at + kept);
    }
    h = mix(h, word);
  }
  return finish(h, width);
}

// One bit per key, set for every node name: 8 KiB, so that it stays in the
// first-level cache beside the record being looked at. With a thousand names
// about one user in seventy passes it by chance.
class NameFilter {
 public:
  void add(std::uint64_t key) { bits_[slot(key) / 64] |= bitOf(key); }
  bool mayHold(std::uint64_t key) const { return (bits_[slot(key) / 64] & bitOf(key)) != 0; }

 private:
  static constexpr unsigned keyBits = 16;
  static std::size_t slot(std::uint64_t key) {
    return static_cast<std::size_t>(key >> (64 - keyBits));
  }
  static std::uint64_t bitOf(std::uint64_t key) { return 1ull << (slot(key) % 64); }
  std::array<std::uint64_t, (std::size_t{1} << keyBits) / 64> bits_{};
};

}  // namespace bulletin
