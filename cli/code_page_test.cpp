/*
 * Checks the two code page 437 conversions against each other and against fixed byte strings, then
 * the offset and character reported for texts that cannot be converted.
 */
#include "cli/code_page.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(CodePageTest, EveryByteComesBackFromItsUtf8Form) {
  std::string all;
  // The string includes byte 0, so the conversions must go by length and not stop at a terminator.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = utf8FromCodePage437(all);
  EXPECT_EQ(codePage437FromUtf8(utf8), all);
  EXPECT_EQ(codePage437FromUtf8("M\xC3\xBCnchen"), "M\x81nchen");
  EXPECT_EQ(codePage437FromUtf8("\xE2\x96\x91\xCF\x80"), "\xB0\xE3");  // shade, pi
}

TEST(CodePageTest, RefusesWhatTheCodePageCannotHoldAndWhatIsNotUtf8) {
  struct Case {
    const char* name;
    std::string text;
    Unconvertible why;
  };
  const Case cases[] = {
      {"a character the code page lacks", "ok \xE2\x9C\x93", {3, 0x2713}},
      {"a four-byte character", "\xF0\x9F\x98\x80", {0, 0x1F600}},
      {"a lone continuation byte", "a\x80", {1, 0}},
      {"a cut sequence", "Caf\xC3", {3, 0}},
      {"an overlong form", "\xC0\xAF", {0, 0}},
      {"a surrogate", "\xED\xA0\x80", {0, 0}},
      {"a Latin-1 byte", "Caf\xE9!", {3, 0}},
  };
  for (const Case& c : cases) {
    // No case expects 99, so a refusal that left why unfilled would fail both checks below.
    Unconvertible why{99, 99};
    EXPECT_EQ(codePage437FromUtf8(c.text, &why), std::nullopt) << c.name;
    EXPECT_EQ(why.offset, c.why.offset) << c.name;
    EXPECT_EQ(why.character, c.why.character) << c.name;
  }
}

}  // namespace
}  // namespace cli
