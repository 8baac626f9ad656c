#include "datafiles/record_layout.h"

#include <gtest/gtest.h>

#include "datafiles/bit_range.h"
#include "datafiles/node_record.h"
#include "datafiles/user_record.h"
#include "testsupport/records.h"

namespace datafiles {
namespace {

TEST(RecordLayout, IntegersAreLittleEndianAtTheirOffsets) {
  std::uint8_t r[8] = {};
  setU32(r, Field{2, 4}, 0x11223344u);
  EXPECT_EQ(r[2], 0x44);
  EXPECT_EQ(r[5], 0x11);
  EXPECT_EQ(getU32(r, Field{2, 4}), 0x11223344u);
  setU16(r, Field{0, 2}, 0xBEEF);
  EXPECT_EQ(r[0], 0xEF);
  EXPECT_EQ(getU16(r, Field{0, 2}), 0xBEEF);
  setI32(r, Field{4, 4}, -2);
  EXPECT_EQ(getI32(r, Field{4, 4}), -2);
}

TEST(RecordLayout, TextFieldWithoutNulIsTakenToItsWidth) {
  const testsupport::Bytes user =
      testsupport::userRecord({"", "", std::string(40, 'C'), std::string(200, 'S')});
  EXPECT_EQ(getText(user.data(), UserRecord::city).size(), 31u);
  // The state runs up to byte 447 and no further.
  EXPECT_EQ(getText(user.data(), UserRecord::state).size(), 197u);
}

TEST(RecordLayout, SetTextCutsToTheFieldAndZeroesTheRest) {
  std::uint8_t r[10];
  std::fill(std::begin(r), std::end(r), 0xFF);
  EXPECT_FALSE(setText(r, Field{0, 4}, "ABCDE"));
  EXPECT_EQ(getText(r, Field{0, 4}), "ABC");
  EXPECT_EQ(r[3], 0);
  EXPECT_EQ(r[4], 0xFF);
  EXPECT_TRUE(setText(r, Field{0, 4}, "A"));
  EXPECT_EQ(r[2], 0);
}

TEST(ClearBitRange, ClearsFromTheFirstBitToTheEndOnly) {
  struct Case {
    unsigned first, bytes;
    std::uint8_t expect[3];
  };
  const Case cases[] = {
      {10, 2, {0xFF, 0x03, 0xFF}},  // bits 0..9 kept: byte 0 and the two low bits of byte 1
      {2, 1, {0x03, 0xFF, 0xFF}},
      {0, 3, {0x00, 0x00, 0x00}},
      {24, 3, {0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    std::uint8_t bits[3] = {0xFF, 0xFF, 0xFF};
    clearBitRange(bits, c.first, c.bytes);
    EXPECT_EQ(bits[0], c.expect[0]) << c.first;
    EXPECT_EQ(bits[1], c.expect[1]) << c.first;
    EXPECT_EQ(bits[2], c.expect[2]) << c.first;
  }
}

TEST(FoldedNames, OnlyAsciiLettersFold) {
  EXPECT_TRUE(equalFolded("JOHN SMITH", "John Smith"));
  EXPECT_FALSE(equalFolded("\xC9T\xC9", "\xE9T\xE9"));
  EXPECT_FALSE(equalFolded("A", "A "));
}

}  // namespace
}  // namespace datafiles
