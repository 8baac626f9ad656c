#include "datafiles/file_paths.h"

#include <gtest/gtest.h>

#include <cstring>

#include "datafiles/shared_open.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/file_bytes.h"

namespace datafiles {
namespace {

TEST(JoinPath, AddsExactlyOneBackslash) {
  struct Case {
    const char* dir;
    const char* name;
    const char* joined;
  };
  const Case cases[] = {
      {"C:\\BBS", "MWORK\\USERS.DAT", "C:\\BBS\\MWORK\\USERS.DAT"},
      {"C:\\BBS\\", "MWORK\\USERS.DAT", "C:\\BBS\\MWORK\\USERS.DAT"},
      {"C:", "MWORK\\USERS.DAT", "C:\\MWORK\\USERS.DAT"},
      {"", "MWORK\\USERS.DAT", "\\MWORK\\USERS.DAT"},
      {"C:\\100%\\%s", "X", "C:\\100%\\%s\\X"},
  };
  for (const Case& c : cases) {
    char out[pathBufferSize];
    EXPECT_STREQ(joinPath(out, c.dir, c.name), c.joined) << c.dir;
  }
}

class FilePathsTest : public testsupport::DataFilesTest {};

TEST_F(FilePathsTest, OverLongPathIsRefusedNotCut) {
  const std::string dir(70, 'D');
  char out[pathBufferSize];
  strcpy(out, "unchanged");
  joinPath(out, dir.c_str(), "MWORK\\USERS.DAT");  // 70 + 1 + 15 = 86
  EXPECT_STREQ(out, "");
  ASSERT_EQ(testsupport::fatalMessages().size(), 1u);
  EXPECT_NE(testsupport::fatalMessages()[0].find("Path too long"), std::string::npos);
  joinPath(out, std::string(64, 'D').c_str(), "MWORK\\USERS.DAT");  // exactly 80
  EXPECT_EQ(std::strlen(out), 80u);
}

TEST_F(FilePathsTest, FileLengthKeepsThePosition) {
  testsupport::writeText(hostPath("t.dat"), std::string(4097, 'x'));
  Stream* s = openShared(hostPath("t.dat").c_str(), "r+b", Share::DenyNone);
  sysio::seek(s, 17);
  EXPECT_EQ(fileLength(s), 4097);
  EXPECT_EQ(sysio::tell(s), 17);
}

TEST_F(FilePathsTest, FileExistsForFilesAndDirectories) {
  testsupport::writeText(hostPath("t.dat"), "");
  EXPECT_EQ(fileExists(dosPath("T.DAT").c_str()), 1);
  EXPECT_EQ(fileExists(dosPath("MWORK").c_str()), 1);
  EXPECT_EQ(fileExists(dosPath("NOPE.DAT").c_str()), 0);
}

}  // namespace
}  // namespace datafiles
