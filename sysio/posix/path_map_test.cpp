#include "sysio/path_map.h"
#include "sysio/drive_map.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace sysio {
namespace {

class PathMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "bbs" / "mwork");
    testsupport::writeText(dir.at("bbs/mwork/users.dat"), "x");
  }
  testsupport::TempDir dir;
};

TEST_F(PathMapTest, UpperCasedDosPathFindsLowerCaseFiles) {
  const std::string dos = dir.str() + "\\BBS\\MWORK\\USERS.DAT";
  EXPECT_EQ(hostPath(dos.c_str()), dir.at("bbs/mwork/users.dat"));
  EXPECT_TRUE(pathExists(dos.c_str()));
}

TEST_F(PathMapTest, MissingComponentsKeepTheirSpelling) {
  const std::string dos = dir.str() + "\\BBS\\MWORK\\NEW.DAT";
  EXPECT_EQ(hostPath(dos.c_str()), dir.at("bbs/mwork/NEW.DAT"));
  // NOPE is missing, so MWORK below it is not looked up and stays upper-case, although bbs/mwork
  // exists.
  const std::string deeper = dir.str() + "\\BBS\\NOPE\\MWORK\\X.DAT";
  EXPECT_EQ(hostPath(deeper.c_str()), dir.at("bbs/NOPE/MWORK/X.DAT"));
  EXPECT_FALSE(pathExists(deeper.c_str()));
}

TEST_F(PathMapTest, ExactMatchWinsThenFirstInByteOrder) {
  // The two names must be two files, so this needs a file system that tells case apart.
  testsupport::writeText(dir.at("bbs/Mixed.txt"), "a");
  testsupport::writeText(dir.at("bbs/mixed.txt"), "b");
  const std::string exact = dir.str() + "/bbs/mixed.txt";
  EXPECT_EQ(hostPath(exact.c_str()), dir.at("bbs/mixed.txt"));
  // Neither file matches exactly and both match folded; the answer must not depend on the order in
  // which the directory lists them.
  const std::string folded = dir.str() + "/bbs/MIXED.TXT";
  EXPECT_EQ(hostPath(folded.c_str()), dir.at("bbs/Mixed.txt"));  // 'M' < 'm'
}

std::string upperCased(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The spelling the user gave is what is looked up; the upper-cased copy the
// data layer keeps would find BBS/ first.
TEST_F(PathMapTest, GivenSpellingWinsOverAnUpperCaseDecoyAndNewNamesAreStoredSpelling) {
  std::filesystem::create_directories(dir.path() / "BBS" / "mwork");
  testsupport::writeText(dir.at("BBS/mwork/users.dat"), "decoy");
  const auto opened = [](const std::string& given) {
    return hostPath(spellingForOpen(given.c_str(), upperCased(given).c_str()).c_str());
  };
  EXPECT_EQ(opened(dir.str() + "/bbs\\MWORK\\USERS.DAT"), dir.at("bbs/mwork/users.dat"));
  EXPECT_EQ(opened(dir.str() + "/bbs\\mwork\\new.dat"), dir.at("bbs/mwork/NEW.DAT"));
  EXPECT_EQ(opened(dir.str() + "/bbs\\nope\\x.dat"), dir.at("bbs/NOPE/X.DAT"));
  const std::string decoy = dir.str() + "/BBS\\MWORK\\USERS.DAT";
  EXPECT_EQ(opened(decoy), dir.at("BBS/mwork/users.dat"));   // asked for by name: found
  EXPECT_EQ(spellingForOpen("C:\\a", "C:\\A\\B"), "C:\\a");  // not one path
}

// Within a run the directories on the way are remembered, but a lookup must
// still give what it gives without the memo, find what is created meanwhile,
// and look last components up afresh.
TEST_F(PathMapTest, RememberedDirectoriesChangeNoLookup) {
  const std::string users = dir.str() + "\\BBS\\MWORK\\USERS.DAT";
  const std::string later = dir.str() + "\\BBS\\LATER\\F.DAT";
  const std::string created = dir.str() + "\\BBS\\MWORK\\CREATED.DAT";
  const std::string beforeUsers = hostPath(users.c_str());
  {
    const DirectoryMemo memo;
    // The first pass fills the memo and the second answers from it. LATER is not found, and a
    // failed lookup is not remembered, so the directory created below is seen while the memo still
    // lives.
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(hostPath(users.c_str()), beforeUsers);
      EXPECT_EQ(hostPath(later.c_str()), dir.at("bbs/LATER/F.DAT"));
      EXPECT_EQ(hostPath(created.c_str()), dir.at("bbs/mwork/CREATED.DAT"));
    }
    std::filesystem::create_directories(dir.path() / "bbs" / "later");
    testsupport::writeText(dir.at("bbs/later/f.dat"), "x");
    testsupport::writeText(dir.at("bbs/mwork/created.dat"), "x");
    EXPECT_EQ(hostPath(later.c_str()), dir.at("bbs/later/f.dat"));
    EXPECT_EQ(hostPath(created.c_str()), dir.at("bbs/mwork/created.dat"));
    EXPECT_TRUE(pathExists(created.c_str()));
  }
  // Gone with the memo: a directory renamed afterwards is looked up again.
  std::filesystem::rename(dir.path() / "bbs" / "mwork", dir.path() / "bbs" / "MWork");
  EXPECT_EQ(hostPath(users.c_str()), dir.at("bbs/MWork/users.dat"));
}

class MappedDriveTest : public PathMapTest {
 protected:
  void SetUp() override {
    // The tree has to exist before the drive is mapped to it, and the override would otherwise
    // replace the base set-up.
    PathMapTest::SetUp();
    setDriveMap(parseDriveMap("C=" + dir.str() + "/").map);
  }
  // A map left behind would send the C: paths of the PathMapping tests into this directory.
  void TearDown() override { setDriveMap({}); }
};

TEST_F(MappedDriveTest, MappedLetterIsLookedUpFromItsDirectory) {
  struct Case {
    const char* dos;
    std::string host;
  };
  // C:BBS has no slash after the colon and still starts at the mapped directory. D: is not mapped,
  // so its prefix is dropped and the path starts at the host's root.
  const Case cases[] = {
      {"C:\\BBS\\MWORK\\USERS.DAT", dir.at("bbs/mwork/users.dat")},
      {"c:\\bbs\\mwork\\NEW.DAT", dir.at("bbs/mwork/NEW.DAT")},
      {"C:BBS\\MWORK", dir.at("bbs/mwork")},
      {"C:\\", dir.str() + "/"},
      {"D:\\NO_SUCH_DIR_X\\F.DAT", "/NO_SUCH_DIR_X/F.DAT"},
  };
  for (const Case& c : cases) EXPECT_EQ(hostPath(c.dos), c.host) << c.dos;
  EXPECT_TRUE(pathExists("C:\\BBS\\MWORK\\USERS.DAT"));
  // The offset of the missing part counts the dropped prefix: new.dat starts at 11 in
  // /bbs/mwork/new.dat, plus 2 for C: gives 13, its place in the DOS path.
  EXPECT_EQ(spellingForOpen("C:\\bbs\\mwork\\new.dat", "C:\\BBS\\MWORK\\NEW.DAT"),
            "C:\\bbs\\mwork\\NEW.DAT");
}

// As on DOS, where C:\.. is C:\, ".." stops at the root of a mapped drive:
// a system directory, a bulletin or any path of a node's data cannot climb
// out of the directory that stands for the drive. Below the root it takes
// away the component before it, as DOS does by name.
TEST_F(MappedDriveTest, DotDotStopsAtTheDrivesRoot) {
  struct Case {
    const char* dos;
    std::string host;
  };
  const Case cases[] = {
      {"C:\\..", dir.str() + "/"},
      {"C:\\..\\..\\ESCAPED.TXT", dir.at("ESCAPED.TXT")},
      {"C:\\..\\BBS\\MWORK\\USERS.DAT", dir.at("bbs/mwork/users.dat")},
      {"C:..\\BBS", dir.at("bbs")},
      {"C:\\BBS\\..\\..\\BBS\\MWORK", dir.at("bbs/mwork")},
      {"C:\\BBS\\MWORK\\..\\MWORK\\USERS.DAT", dir.at("bbs/mwork/users.dat")},
      {"C:\\BBS\\MWORK\\..\\..\\..", dir.str() + "/"},
      {"C:\\NOPE\\..\\BBS\\MWORK\\USERS.DAT", dir.at("bbs/mwork/users.dat")},
  };
  for (const Case& c : cases) EXPECT_EQ(hostPath(c.dos), c.host) << c.dos;
  EXPECT_TRUE(pathExists("C:\\..\\..\\BBS\\MWORK\\USERS.DAT"));
}

TEST(PathMapping, DriveLettersAndSeparators) {
  struct Case {
    const char* dos;
    const char* host;
  };
  // Without a map the drive prefix just goes: c:NAME becomes relative to the current directory,
  // and a doubled backslash gives one slash.
  const Case cases[] = {
      {"C:\\NO_SUCH_DIR_X\\F.DAT", "/NO_SUCH_DIR_X/F.DAT"},
      {"c:NAME_THAT_IS_NOT_HERE", "NAME_THAT_IS_NOT_HERE"},
      {"\\NO_SUCH_DIR_X\\A\\\\B", "/NO_SUCH_DIR_X/A/B"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(hostPath(c.dos), c.host) << c.dos;
}

TEST(PathMapping, NotFoundReasons) {
  EXPECT_TRUE(isNotFoundError(ENOENT));
  // ENOTDIR counts as missing too: a plain file stands where the path needs a directory.
  EXPECT_TRUE(isNotFoundError(ENOTDIR));
  EXPECT_FALSE(isNotFoundError(EACCES));
  EXPECT_FALSE(isNotFoundError(EMFILE));
}

}  // namespace
}  // namespace sysio
