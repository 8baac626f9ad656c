#include "sysio/windows/wide_path.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sysio {
namespace {

// Each byte has a character of its own, and the listing's way back gives the
// byte again: a table with a character twice would open another file.
TEST(WidePath, EveryByteIsItsOwnCharacterAndComesBack) {
  std::set<wchar_t> seen;
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::wstring wide = widePath(byte);
    ASSERT_EQ(wide.size(), 1u) << b;
    EXPECT_TRUE(seen.insert(wide[0]).second) << b;
    std::string back;
    ASSERT_TRUE(codePage437Name(wide.c_str(), back)) << b;
    EXPECT_EQ(back, byte) << b;
  }
}

TEST(WidePath, BytesFromOneHundredAndTwentyEightAreCodePage437) {
  EXPECT_EQ(widePath("C:\\BBS\\USERS.DAT"), L"C:\\BBS\\USERS.DAT");
  EXPECT_EQ(widePath("\x80\x9B\xA8\xB3\xC9\xDB\xE1\xE3\xEA\xF8\xFE\xFF"),
            L"\u00C7\u00A2\u00BF\u2502\u2554\u2588\u00DF\u03C0\u03A9\u00B0\u25A0\u00A0");
  std::string name = "unchanged";
  EXPECT_FALSE(codePage437Name(L"A\u4E2D", name));  // no byte shows it
  EXPECT_FALSE(codePage437Name(L"\u00E4\u00C0", name));  // 'ä' has one, 'À' none
}

}  // namespace
}  // namespace sysio
