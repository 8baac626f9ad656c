#include "datafiles/word_bytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace datafiles {
namespace {

// Every byte value at every place of a word, among neighbours of every kind:
// the mark is set exactly where the byte lies in 128..159, with no borrow or
// carry from the bytes beside it.
TEST(WordBytesTest, UpperControlsAreMarkedExactly) {
  const std::uint8_t neighbours[] = {0x00, 0x7f, 0x80, 0x9f, 0xa0, 0xff};
  for (const std::uint8_t around : neighbours)
    for (unsigned value = 0; value < 256; ++value)
      for (unsigned at = 0; at < 8; ++at) {
        std::uint8_t bytes[8];
        std::memset(bytes, around, sizeof bytes);
        bytes[at] = static_cast<std::uint8_t>(value);
        const std::uint64_t marks = bytesFrom128Below160(loadWord(bytes));
        for (unsigned k = 0; k < 8; ++k) {
          const bool marked = ((marks >> (8 * k)) & 0xff) != 0;
          EXPECT_EQ(marked, bytes[k] >= 128 && bytes[k] < 160)
              << "byte " << unsigned(bytes[k]) << " at " << k;
        }
      }
}

}  // namespace
}  // namespace datafiles
