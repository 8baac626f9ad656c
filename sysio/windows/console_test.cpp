#include "sysio/console.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "sysio/windows/wide_path.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace sysio {
namespace {

// A standard handle sent to a file for one test, as a scheduled task's log
// takes it, and put back afterwards.
class StandardHandleToFile {
 public:
  StandardHandleToFile(DWORD which, const std::string& path)
      : which_(which), saved_(GetStdHandle(which)) {
    file_ = CreateFileW(widePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    SetStdHandle(which_, file_);
  }
  ~StandardHandleToFile() {
    SetStdHandle(which_, saved_);
    CloseHandle(file_);
  }
  StandardHandleToFile(const StandardHandleToFile&) = delete;
  StandardHandleToFile& operator=(const StandardHandleToFile&) = delete;
  bool valid() const { return file_ != INVALID_HANDLE_VALUE; }

 private:
  DWORD which_;
  HANDLE saved_;
  HANDLE file_;
};

// A log gets the texts as they are, CR LF included, and no screen codes.
TEST(WindowsConsoleTest, MessagesToAFileAreThePlainTextWithTheHostsLineEnds) {
  testsupport::TempDir dir;
  const std::string log = dir.at("err.log");
  {
    const StandardHandleToFile err(STD_ERROR_HANDLE, log);
    ASSERT_TRUE(err.valid());
    consoleError("ERROR: no bulletin\r\n");
    consoleNotice("Waiting: a moment\r\n");
  }
  EXPECT_EQ(testsupport::readText(log), "ERROR: no bulletin\r\nWaiting: a moment\r\n");
}

// Standard output sent to a file is no terminal, takes no colour, and is not
// switched to UTF-8: the console's code page stays what it was.
TEST(WindowsConsoleTest, StandardOutputToAFileIsNoTerminal) {
  testsupport::TempDir dir;
  const UINT codePage = GetConsoleOutputCP();
  {
    const StandardHandleToFile out(STD_OUTPUT_HANDLE, dir.at("out.txt"));
    ASSERT_TRUE(out.valid());
    EXPECT_FALSE(standardOutputIsTerminal());
    EXPECT_FALSE(standardOutputTakesColour());
    prepareUtf8Output();
    writeStandardOutput("text\r\n");
  }
  EXPECT_EQ(GetConsoleOutputCP(), codePage);
  EXPECT_EQ(localeIsUtf8(), codePage == CP_UTF8);
  EXPECT_EQ(testsupport::readText(dir.at("out.txt")), "text\r\n");
}

}  // namespace
}  // namespace sysio
