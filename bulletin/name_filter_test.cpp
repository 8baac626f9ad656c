#include "bulletin/name_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "datafiles/text_field.h"

namespace bulletin {
namespace {

constexpr std::size_t nameWidth = 61;

// The name in a heap field of exactly width bytes, so that a read past the
// field is a read past the allocation, which the sanitizer build reports.
// Bytes after the NUL are set to garbage, as a record may leave them.
std::uint64_t keyOf(const std::string& name, std::size_t width = nameWidth, char garbage = '\x5A') {
  const auto field = std::make_unique<std::uint8_t[]>(width);
  for (std::size_t i = 0; i < width; ++i)
    field[i] = i < name.size() ? static_cast<std::uint8_t>(name[i])
                               : static_cast<std::uint8_t>(i == name.size() ? 0 : garbage);
  return foldedNameKey(field.get(), width);
}

// Names the matcher takes as equal must share a key, whatever their length
// against the eight-byte steps and whatever follows the NUL; a filter that
// split them would lose a node's line.
TEST(NameFilterTest, NamesEqualWithAtoZFoldedShareAKey) {
  const std::string full60(60, 'q');
  const struct {
    std::string a, b;
  } cases[] = {
      {"", ""},
      {"a", "A"},
      {"john smith", "JOHN SMITH"},
      {"JoHn SmItH", "jOhN sMiTh"},
      {"abcdefg", "ABCDEFG"},    // seven bytes: the NUL ends the first word
      {"abcdefgh", "ABCDEFGH"},  // eight: the NUL starts the second
      {"abcdefghi", "ABCDEFGHi"},
      {"User Number 47500", "USER NUMBER 47500"},
      {"\xC9lise", "\xC9LISE"},  // high bytes as themselves
      {full60, std::string(60, 'Q')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    ASSERT_TRUE(datafiles::equalFolded(c.a, c.b));
    EXPECT_EQ(keyOf(c.a), keyOf(c.b));
    EXPECT_EQ(keyOf(c.a, nameWidth, '\0'), keyOf(c.b, nameWidth, '\x7F'));
    EXPECT_EQ(keyOf(c.a), keyOf(c.b, 64)) << "the field's width is not part of the key";
  }
}

// A field with no NUL is its whole width, as fieldText takes it, at every width
// (a tail shorter than a word, and none).
TEST(NameFilterTest, AFieldWithoutNulIsTakenToItsWidth) {
  for (const std::size_t width : {5u, 8u, 61u, 64u}) {
    SCOPED_TRACE(width);
    const std::string whole(width, 'n');
    EXPECT_EQ(keyOf(whole, width), keyOf(std::string(width, 'N'), width + 3));
    EXPECT_NE(keyOf(whole, width), keyOf(whole.substr(1), width));
  }
}

// Names that differ only in length or in a byte that folds onto a space must
// stay apart in the key, or the filter passes far more than it should.
TEST(NameFilterTest, LengthIsPartOfTheKey) {
  EXPECT_NE(keyOf("ann"), keyOf("ann "));
  EXPECT_NE(keyOf("ann"), keyOf("ANNA"));
  EXPECT_NE(keyOf(""), keyOf(" "));
}

TEST(NameFilterTest, HoldsWhatWasAddedAndRulesOutNearlyAllElse) {
  NameFilter filter;
  for (int n = 0; n < 1000; ++n) filter.add(keyOf("User Number " + std::to_string(n)));
  for (int n = 0; n < 1000; ++n)
    EXPECT_TRUE(filter.mayHold(keyOf("USER NUMBER " + std::to_string(n)))) << n;
  int passed = 0;
  for (int n = 1000; n < 101000; ++n)
    passed += filter.mayHold(keyOf("User Number " + std::to_string(n)));
  // About 1.5% by chance with 1000 of 65536 bits set; a key that spread badly
  // would pass a large share and the filter would save nothing.
  EXPECT_LT(passed, 3000);
}

}  // namespace
}  // namespace bulletin
