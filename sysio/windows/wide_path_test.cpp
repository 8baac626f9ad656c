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
  EXPECT_FALSE(codePage437Name(L"A\u4E2D", name));       // no byte shows it
  EXPECT_FALSE(codePage437Name(L"\u00E4\u00C0", name));  // 'ä' has one, 'À' none
}

// A path too long for the host's plain form reaches it in the long form,
// resolved as the host resolves a plain one, since the long form is taken as
// written; a share keeps its server. Shorter paths stay as they are.
TEST(WidePath, APathTooLongForThePlainFormGetsTheLongForm) {
  const std::string name(300, 'a');
  const std::wstring wideName(name.begin(), name.end());
  struct Case {
    std::string given;
    std::wstring handed;
  };
  const Case cases[] = {
      {"C:\\" + name, L"\\\\?\\C:\\" + wideName},
      {"C:/BBS/../" + name + "/./X.DAT", L"\\\\?\\C:\\" + wideName + L"\\X.DAT"},
      {"\\\\server\\share\\" + name, L"\\\\?\\UNC\\server\\share\\" + wideName},
      {"\\\\?\\C:\\" + name, L"\\\\?\\C:\\" + wideName},
      {"C:\\BBS\\ONLINE.TXT", L"C:\\BBS\\ONLINE.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(widePath(c.given), c.handed) << c.given;
  const std::wstring relative = widePath(name);
  EXPECT_EQ(relative.rfind(L"\\\\?\\", 0), 0u);
  EXPECT_EQ(relative.substr(relative.size() - wideName.size() - 1), L"\\" + wideName);
}

// Which spellings name devices and volumes rather than files, for opens and
// replacements alike.
TEST(WidePath, TheLongFormOfAFileIsNoDevice) {
  struct Case {
    const char* path;
    bool device;
  };
  const Case cases[] = {
      {"\\\\?\\C:\\BBS\\USERS.DAT", false}, {"\\\\?\\UNC\\server\\share\\X.DAT", false},
      {"//?/c:/BBS/USERS.DAT", false},      {"C:\\BBS\\USERS.DAT", false},
      {"\\\\server\\share\\X.DAT", false},  {"\\\\.\\C:", true},
      {"//./PhysicalDrive0", true},         {"\\\\.\\pipe\\x", true},
      {"\\??\\C:\\BBS\\USERS.DAT", true},   {"\\\\?\\C:", true},
      {"\\\\?\\Volume{0}\\X.DAT", true},    {"\\\\?\\GLOBALROOT\\Device", true},
  };
  for (const Case& c : cases) EXPECT_EQ(namesDeviceNamespace(c.path), c.device) << c.path;
}

}  // namespace
}  // namespace sysio
