#pragma once
// Tests over eight bytes at once, for the scans that look at every byte of
// every record of a large file (a name's end, a byte that needs escaping).
// Each answer has the high bit set in the bytes that pass; the lowest such
// byte is always exact, the ones above it may be set by a borrow.

#include <bit>
#include <cstdint>
#include <cstring>

namespace bbsdata {

// The bytes of a word lie in memory lowest first, so that the lowest marked
// byte is the first one in the text.
static_assert(std::endian::native == std::endian::little);

inline constexpr std::uint64_t byteOnes = 0x0101010101010101ull;

// Eight bytes from p, which need not be aligned.
inline std::uint64_t loadWord(const void* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

inline std::uint64_t zeroBytes(std::uint64_t word) {
  return (word - byteOnes) & ~word & (byteOnes << 7);
}

inline std::uint64_t bytesEqualTo(std::uint64_t word, std::uint8_t value) {
  return zeroBytes(word ^ (byteOnes * value));
}

// Bytes below limit, which is at most 128.
inline std::uint64_t bytesBelow(std::uint64_t word, std::uint8_t limit) {
  return (word - byteOnes * limit) & ~word & (byteOnes << 7);
}

// The index of the first marked byte of a non-zero answer.
inline unsigned firstMarkedByte(std::uint64_t marks) {
  return static_cast<unsigned>(std::countr_zero(marks)) / 8;
}

}  // namespace bbsdata
