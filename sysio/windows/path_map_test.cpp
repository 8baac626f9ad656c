#include "sysio/path_map.h"
#include "sysio/drive_map.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "sysio/stream.h"
#include "sysio/windows/directory_scan.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace sysio {
namespace {

std::string upperCased(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

class WindowsPathMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "bbs" / "mwork");
    testsupport::writeText(dir.at("bbs\\mwork\\users.dat"), "x");
  }
  // What an open of the path as the user gave it, kept upper-cased by the
  // data layer, names.
  static std::string opened(const std::string& given) {
    return hostPath(spellingForOpen(given.c_str(), upperCased(given).c_str()).c_str());
  }
  testsupport::TempDir dir;
};

TEST_F(WindowsPathMapTest, DosPathsAreHostPathsAsTheyAre) {
  setDriveMap(parseDriveMap("C=" + dir.str()).map);  // an emulator's map is not ours here
  for (const char* dos : {"C:\\BBS\\MWORK\\USERS.DAT", "c:NAME", "\\BBS\\A\\\\B", "MWORK\\X.DAT",
                          "\\\\SERVER\\SHARE\\F.DAT", ""})
    EXPECT_EQ(hostPath(dos), dos);
  setDriveMap({});
}

// The file system finds a name in any letter case itself.
TEST_F(WindowsPathMapTest, AnyLetterCaseFindsTheFile) {
  const std::string upper = dir.str() + "\\BBS\\MWORK\\USERS.DAT";
  EXPECT_TRUE(pathExists(upper.c_str()));
  EXPECT_TRUE(pathExists((dir.str() + "\\bbs\\MWork").c_str()));
  EXPECT_FALSE(pathExists((dir.str() + "\\BBS\\MWORK\\NONE.DAT").c_str()));
  EXPECT_FALSE(pathExists((dir.str() + "\\BBS\\NOPE\\USERS.DAT").c_str()));
  const OpenResult r = openStream(upper.c_str(), "rb", Share::DenyNone);
  ASSERT_EQ(r.status, OpenStatus::Opened);
  closeStream(r.stream);
}

// What the host has keeps the spelling the user gave; what an open creates
// is spelled as the data layer keeps it, from the first component missing.
TEST_F(WindowsPathMapTest, NewNamesTakeTheStoredSpelling) {
  const std::string base = dir.str();
  struct Case {
    std::string given;
    std::string opened;
  };
  const Case cases[] = {
      {base + "\\bbs\\mwork\\users.dat", base + "\\bbs\\mwork\\users.dat"},
      {base + "\\bbs\\MWORK\\users.dat", base + "\\bbs\\MWORK\\users.dat"},
      {base + "\\bbs\\mwork\\new.dat", base + "\\bbs\\mwork\\NEW.DAT"},
      {base + "\\bbs\\nope\\x.dat", base + "\\bbs\\NOPE\\X.DAT"},
      {base + "/bbs/./mwork/new.dat", base + "/bbs/./mwork/NEW.DAT"},
  };
  for (const Case& c : cases) EXPECT_EQ(opened(c.given), c.opened) << c.given;
  EXPECT_EQ(spellingForOpen("C:\\a", "C:\\A\\B"), "C:\\a");  // not one path

  const std::string created = opened(base + "\\bbs\\mwork\\made.dat");
  const OpenResult r = openStream(created.c_str(), "w+bx", Share::DenyNone);
  ASSERT_EQ(r.status, OpenStatus::Opened);
  closeStream(r.stream);
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "bbs" / "mwork"))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"MADE.DAT", "users.dat"}));
}

// Within a run the directories on the way are looked up once, but what is
// created meanwhile is still found, and last components are looked up afresh.
TEST_F(WindowsPathMapTest, RememberedDirectoriesChangeNoSpelling) {
  const std::string users = dir.str() + "\\bbs\\mwork\\users.dat";
  const std::string later = dir.str() + "\\bbs\\later\\f.dat";
  testsupport::FaultInjector counter;
  counter.install();
  opened(users);
  const long unremembered = counter.calls(Call::Stat);
  const DirectoryMemo memo;
  for (int pass = 0; pass < 2; ++pass) {
    counter.resetCounts();
    EXPECT_EQ(opened(users), users);
    if (pass == 1) {
      EXPECT_LT(counter.calls(Call::Stat), unremembered);
    }
    EXPECT_EQ(opened(later), dir.str() + "\\bbs\\LATER\\F.DAT");
  }
  std::filesystem::create_directories(dir.path() / "bbs" / "later");
  EXPECT_EQ(opened(later), dir.str() + "\\bbs\\later\\F.DAT");
  testsupport::writeText(dir.at("bbs\\later\\f.dat"), "x");
  EXPECT_EQ(opened(later), later);
}

TEST_F(WindowsPathMapTest, LookupsPassTheSeam) {
  const std::string users = dir.str() + "\\bbs\\mwork\\users.dat";
  testsupport::FaultInjector refused(testsupport::everyCall(Call::Stat, EACCES));
  refused.install();
  EXPECT_FALSE(pathExists(users.c_str()));
  EXPECT_EQ(refused.injected(), 1);
}

// Names with bytes of 128 and up are the code page 437 characters on the
// host, there and back: a file made under one is listed under it.
TEST_F(WindowsPathMapTest, CodePage437NamesRoundTrip) {
  const std::string name = "\x8E\x81\xE1\xB0.DAT";  // Ä ü ß ░
  const std::string path = dir.str() + "\\" + name;
  const OpenResult r = openStream(path.c_str(), "w+bx", Share::DenyNone);
  ASSERT_EQ(r.status, OpenStatus::Opened);
  closeStream(r.stream);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / L"\u00C4\u00FC\u00DF\u2591.DAT"));
  EXPECT_TRUE(pathExists(path.c_str()));
  // A name no DOS program could spell is not listed at all.
  testsupport::writeText((dir.path() / L"\u4E2D.DAT").string(), "x");
  std::set<std::string> listed;
  ASSERT_TRUE(forEachDirectoryEntry(dir.str(), [&](const char* entry) { listed.insert(entry); }));
  EXPECT_EQ(listed, (std::set<std::string>{".", "..", "bbs", name}));
}

}  // namespace
}  // namespace sysio
