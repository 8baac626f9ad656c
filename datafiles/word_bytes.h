#pragma once
// Tests over eight bytes at once, for the scans that look at every byte of
// every record of a large file (a name's end, a byte that needs escaping).
// Each answer has the high bit set in the bytes that pass; the lowest such
// byte is always exact, the ones above it may be set by a borrow.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace datafiles {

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

// Bytes from 128 up: the upper half of a code page.
inline std::uint64_t bytesFrom128(std::uint64_t word) { return word & (byteOnes << 7); }

// Bytes 128 to 159: high bit set, the next two clear. Exact in every byte,
// since each shift moves a byte's own bits into its high bit.
inline std::uint64_t bytesFrom128Below160(std::uint64_t word) {
  return word & ~(word << 1) & ~(word << 2) & (byteOnes << 7);
}

// The length of the longest start of text made of whole words in which marks
// (one of the tests above, or several or-ed) finds nothing: what a scan for
// those bytes passes over eight at a time, leaving the rest to a byte loop.
template <typename Marks>
std::size_t unmarkedWords(std::string_view text, Marks marks) {
  std::size_t at = 0;
  while (text.size() - at >= 8 && marks(loadWord(text.data() + at)) == 0) at += 8;
  return at;
}

// The index of the first marked byte of a non-zero answer.
inline unsigned firstMarkedByte(std::uint64_t marks) {
  return static_cast<unsigned>(std::countr_zero(marks)) / 8;
}

}  // namespace datafiles
