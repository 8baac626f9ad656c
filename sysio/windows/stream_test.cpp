// What the Windows streams do that the host decides: share modes, what opens,
// how the host's refusals count, positioned transfers to the end of a file,
// file times and the seam's kinds. The rules that hold on every host are
// tested in sysio/stream_test.cpp.

#include "sysio/stream.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "sysio/fault.h"
#include "sysio/file_time.h"
#include "sysio/testing/stream_closer.h"
#include "sysio/testing/test_limits.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace sysio {
namespace {

using test::StreamCloser;

// The reason a stream's call failed with, 0 when it did not.
int reason(Stream* s, bool ok) { return ok ? 0 : streamError(s, Operation::Read).reason; }

class WindowsStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::writeText(path, "data"); }
  testsupport::TempDir dir;
  const std::string path = dir.at("SHARED.DAT");
};

// Each case opens the file while a first open holds it: the second either
// opens at once or meets a sharing violation, a passing reason.
TEST_F(WindowsStreamTest, DenyWriteKeepsWritersOutAndReadersIn) {
  struct Case {
    const char* firstMode;
    Share firstShare;
    const char* secondMode;
    Share secondShare;
    bool opens;
  };
  const Case cases[] = {
      {"r+b", Share::DenyWrite, "r+b", Share::DenyNone, false},
      {"rb", Share::DenyWrite, "wb", Share::DenyNone, false},
      {"rb", Share::DenyWrite, "w+b", Share::DenyNone, false},
      {"r+b", Share::DenyWrite, "rb", Share::DenyNone, true},
      {"rb", Share::DenyWrite, "rb", Share::DenyWrite, true},
      {"r+b", Share::DenyNone, "r+b", Share::DenyNone, true},
      {"rb", Share::DenyNone, "r+b", Share::DenyWrite, true},
      // A deny-write open cannot begin while another open may write.
      {"r+b", Share::DenyNone, "rb", Share::DenyWrite, false},
      {"rb", Share::DenyNone, "rb", Share::DenyWrite, true},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.firstMode) + " then " + c.secondMode;
    StreamCloser first{openStream(path.c_str(), c.firstMode, c.firstShare).stream};
    ASSERT_NE(first.s, nullptr) << what;
    const OpenResult second = openStream(path.c_str(), c.secondMode, c.secondShare);
    StreamCloser closeSecond{second.stream};
    if (c.opens) {
      EXPECT_EQ(second.status, OpenStatus::Opened) << what;
      continue;
    }
    EXPECT_EQ(second.status, OpenStatus::Failed) << what;
    EXPECT_EQ(second.error.reason, sharingViolation) << what;
    EXPECT_EQ(second.stream, nullptr) << what;
  }
  // Nothing refused emptied the file ("wb" would have).
  EXPECT_EQ(testsupport::readText(path), "data");
}

TEST_F(WindowsStreamTest, TheSecondWriterOpensOnceTheDenyWriteOpenCloses) {
  Stream* holder = openStream(path.c_str(), "rb", Share::DenyWrite).stream;
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(openStream(path.c_str(), "r+b", Share::DenyNone).status, OpenStatus::Failed);
  ASSERT_FALSE(closeStream(holder));
  StreamCloser writer{openStream(path.c_str(), "r+b", Share::DenyNone).stream};
  EXPECT_NE(writer.s, nullptr);
}

// A file replaced whole gets a new file renamed over it, which needs delete
// access to the old one: a deny-none reader grants it, as nothing on POSIX
// could refuse it; a deny-write open refuses it.
TEST_F(WindowsStreamTest, OnlyDenyWriteKeepsARenameOut) {
  const std::wstring wide = dir.path() / "SHARED.DAT";
  for (const Share share : {Share::DenyNone, Share::DenyWrite}) {
    StreamCloser reader{openStream(path.c_str(), "rb", share).stream};
    ASSERT_NE(reader.s, nullptr);
    const HANDLE h =
        CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD error = GetLastError();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, share == Share::DenyNone);
    if (share == Share::DenyWrite) {
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
  }
}

struct OpenCase {
  std::string path;
  const char* mode;
  OpenStatus status;
  int reason;
};

// Each open fails as the case says, registers nothing and leaves the file be.
void expectRefusals(const std::vector<OpenCase>& cases) {
  for (const OpenCase& c : cases) {
    const std::size_t before = openStreamCount();
    const OpenResult r = openStream(c.path.c_str(), c.mode, Share::DenyNone);
    StreamCloser closer{r.stream};
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.mode;
    EXPECT_EQ(r.error.reason, c.reason) << c.path << " " << c.mode;
    EXPECT_EQ(r.error.path, c.path);
    EXPECT_EQ(openStreamCount(), before);
  }
}

TEST_F(WindowsStreamTest, OpensTellMissingFromRefused) {
  std::filesystem::create_directory(dir.path() / "DIRECTORY");
  expectRefusals({
      {dir.at("NONE.DAT"), "rb", OpenStatus::NotFound, ENOENT},
      {dir.at("NONE.DAT"), "r+b", OpenStatus::NotFound, ENOENT},
      {dir.at("NODIR\\X.DAT"), "rb", OpenStatus::NotFound, ENOENT},
      {dir.at("NODIR\\X.DAT"), "w+b", OpenStatus::NotFound, ENOENT},
      {dir.at("NODIR\\X.DAT"), "wb", OpenStatus::NotFound, ENOENT},
      {dir.at("SHARED.DAT\\X.DAT"), "rb", OpenStatus::NotFound, ENOENT},
      {dir.at("SHARED.DAT"), "w+bx", OpenStatus::Refused, EEXIST},
      {dir.at("DIRECTORY"), "rb", OpenStatus::Refused, EISDIR},
      {dir.at("DIRECTORY"), "r+b", OpenStatus::Refused, EISDIR},
      {dir.at("DIRECTORY"), "w+b", OpenStatus::Refused, EISDIR},
      {"NUL", "rb", OpenStatus::Refused, notRegularFile},
      {"NUL", "wb", OpenStatus::Refused, notRegularFile},
      {dir.at("NUL"), "r+b", OpenStatus::Refused, notRegularFile},
      // The host's device names: a volume, a disk, the kernel's object
      // names. A disk counts as a file on a disk to the host.
      {"\\\\.\\C:", "rb", OpenStatus::Refused, notRegularFile},
      {"//./C:", "rb", OpenStatus::Refused, notRegularFile},
      {"\\\\.\\PhysicalDrive0", "rb", OpenStatus::Refused, notRegularFile},
      {"\\\\?\\C:", "rb", OpenStatus::Refused, notRegularFile},
      {"\\??\\" + dir.at("SHARED.DAT"), "rb", OpenStatus::Refused, notRegularFile},
  });
  EXPECT_EQ(testsupport::readText(path), "data");
}

// A file's path in the long form, or too long for the plain one, is a file's
// path like any other: created, written and read back, as the bulletin and
// the page are (replacement_test.cpp).
TEST_F(WindowsStreamTest, LongPathsAndTheLongFormOpenAsAnyOther) {
  const std::string deep = dir.at(std::string(120, 'a')) + "\\" + std::string(120, 'b');
  // Made in the long form by hand: the directories do not depend on the
  // conversion under test.
  for (const std::string& d : {dir.at(std::string(120, 'a')), deep})
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + std::wstring(d.begin(), d.end())).c_str(), nullptr));
  const std::string paths[] = {"\\\\?\\" + path, deep + "\\USERS.DAT"};
  ASSERT_GT(paths[1].size(), 260u);
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    {
      const OpenResult created = openStream(p.c_str(), "w+b", Share::DenyNone);
      StreamCloser closer{created.stream};
      ASSERT_NE(created.stream, nullptr) << reasonText(created.error.reason);
      ASSERT_EQ(write(created.stream, "long", 4), 4u);
    }
    const OpenResult opened = openStream(p.c_str(), "rb", Share::DenyWrite);
    StreamCloser closer{opened.stream};
    ASSERT_NE(opened.stream, nullptr) << reasonText(opened.error.reason);
    char back[5] = {};
    EXPECT_EQ(read(opened.stream, back, 4), 4u);
    EXPECT_STREQ(back, "long");
  }
}

TEST_F(WindowsStreamTest, AReadOnlyFileRefusesWritersForGood) {
  if (!test::dropPrivileges()) GTEST_SKIP() << "read-only files do not bind this process";
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
  expectRefusals({
      {path, "r+b", OpenStatus::Refused, EACCES},
      {path, "w+b", OpenStatus::Refused, EACCES},
      {path, "wb", OpenStatus::Refused, EACCES},
  });
  StreamCloser reader{openStream(path.c_str(), "rb", Share::DenyNone).stream};
  EXPECT_NE(reader.s, nullptr);
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(testsupport::readText(path), "data");
}

// A pipe's client end would open at once, though no one may ever write to
// it: refused, and the open never waited for a writer.
TEST_F(WindowsStreamTest, APipeIsRefusedWithoutWaiting) {
  const std::string name =
      "\\\\.\\pipe\\tarvelin-stream-test-" + std::to_string(GetCurrentProcessId());
  const std::wstring wide(name.begin(), name.end());
  for (const char* mode : {"rb", "rt", "r+b"}) {
    const HANDLE server = CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                           PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const OpenResult r = openStream(name.c_str(), mode, Share::DenyNone);
    StreamCloser closer{r.stream};
    EXPECT_EQ(r.status, OpenStatus::Refused) << mode;
    EXPECT_EQ(r.error.reason, notRegularFile) << mode;
    CloseHandle(server);
  }
}

// The host answers a positioned read at the end with an error of its own:
// it is the end of the stream, not a failure.
TEST_F(WindowsStreamTest, ReadsMeetTheEndWithoutFailing) {
  testsupport::writeBytes(path, testsupport::bytesOf(std::string("a\r\nb\r\n")));
  for (const char* mode : {"rb", "rt"}) {
    StreamCloser c{openStream(path.c_str(), mode, Share::DenyNone).stream};
    char buf[16];
    const std::size_t got = read(c.s, buf, sizeof buf);
    EXPECT_EQ(got, std::string(mode) == "rb" ? 6u : 4u) << mode;
    EXPECT_TRUE(atEnd(c.s)) << mode;
    EXPECT_FALSE(failed(c.s)) << mode;
    ASSERT_TRUE(seek(c.s, 100));
    EXPECT_EQ(read(c.s, buf, sizeof buf), 0u) << mode;
    EXPECT_FALSE(failed(c.s)) << mode;
  }
  StreamCloser text{openStream(dir.at("OUT.TXT").c_str(), "wt", Share::DenyNone).stream};
  EXPECT_EQ(write(text.s, "x\ny\n", 4), 4u);
  EXPECT_EQ(length(text.s), 6);
  closeStream(text.s);
  text.s = nullptr;
  EXPECT_EQ(testsupport::readText(dir.at("OUT.TXT")), "x\r\ny\r\n");
}

// "wt" empties the file it opens, but only once the open has passed the
// share mode of the open that holds it.
TEST_F(WindowsStreamTest, WritingAnewEmptiesOnlyAfterTheShareWasPassed) {
  {
    StreamCloser holder{openStream(path.c_str(), "rb", Share::DenyWrite).stream};
    EXPECT_EQ(openStream(path.c_str(), "wt", Share::DenyNone).status, OpenStatus::Failed);
  }
  EXPECT_EQ(testsupport::readText(path), "data");
  StreamCloser writer{openStream(path.c_str(), "wt", Share::DenyNone).stream};
  ASSERT_NE(writer.s, nullptr);
  EXPECT_EQ(length(writer.s), 0);
}

TEST_F(WindowsStreamTest, FileTimesKeepTheirHundredNanoseconds) {
  StreamCloser c{openStream(path.c_str(), "r+b", Share::DenyNone).stream};
  struct Case {
    FileTime set;
    std::int32_t nanoseconds;  // as read back
  };
  const Case cases[] = {
      {{1700000000, 123456700}, 123456700},
      {{1700000000, 123456789}, 123456700},  // below 100 ns: the host's to drop
      {{0, 0}, 0},
      {{-1, 500}, 500},  // before 1970, counted up from its second
  };
  for (const Case& k : cases) {
    ASSERT_FALSE(setFileTime(c.s, k.set)) << k.set.seconds;
    FileTime got;
    ASSERT_FALSE(getFileTime(c.s, got));
    EXPECT_EQ(got.seconds, k.set.seconds);
    EXPECT_EQ(got.nanoseconds, k.nanoseconds) << k.set.seconds;
  }
  // Before 1601, and the host's tick 0 itself, which tells it to keep the time.
  for (const FileTime early : {FileTime{-11644473601, 0}, FileTime{-11644473600, 99}}) {
    const Error e = setFileTime(c.s, early);
    EXPECT_EQ(e.operation, Operation::SetTime);
    EXPECT_EQ(e.reason, EINVAL) << early.nanoseconds;
  }
}

// Every host call of a stream passes the seam as its kind, and the reason the
// hook injects is the one the caller sees, the host call not made.
TEST_F(WindowsStreamTest, EveryKindOfCallCanBeMadeToFail) {
  struct Case {
    Call kind;
    const char* mode;  // an open that makes the call
  };
  // Stat: what the opened file is. The emptying of "wb" is a write.
  for (const Case& c : {Case{Call::Open, "rb"}, Case{Call::Stat, "rb"}, Case{Call::Write, "wb"}}) {
    testsupport::FaultInjector injector(testsupport::everyCall(c.kind, ENOSPC));
    injector.install();
    EXPECT_EQ(openStream(path.c_str(), c.mode, Share::DenyNone).error.reason, ENOSPC)
        << testsupport::callName(c.kind);
    EXPECT_EQ(injector.injected(), 1) << testsupport::callName(c.kind);
    EXPECT_EQ(openStreamCount(), 0u) << testsupport::callName(c.kind);
  }
  struct OnStream {
    Call kind;
    int (*attempt)(Stream* s);  // the reason it failed with
  };
  const OnStream onStream[] = {
      {Call::Read,
       [](Stream* s) {
         char b[4];
         return reason(s, read(s, b, 4) == 4);
       }},
      {Call::Write, [](Stream* s) { return reason(s, write(s, "abcd", 4) == 4); }},
      {Call::Stat, [](Stream* s) { return reason(s, length(s) == 4); }},
      {Call::Seek, [](Stream* s) { return reason(s, seek(s, 1)); }},
      {Call::Time,
       [](Stream* s) {
         FileTime t;
         return getFileTime(s, t).reason;
       }},
      {Call::Close, [](Stream* s) { return closeStream(s).reason; }},
  };
  for (const OnStream& c : onStream) {
    Stream* s = openStream(path.c_str(), "r+b", Share::DenyNone).stream;
    ASSERT_NE(s, nullptr);
    testsupport::FaultInjector injector(testsupport::everyCall(c.kind, ENOSPC));
    injector.install();
    EXPECT_EQ(c.attempt(s), ENOSPC) << testsupport::callName(c.kind);
    EXPECT_EQ(injector.injected(), 1) << testsupport::callName(c.kind);
    if (c.kind != Call::Close) closeStream(s);
  }
  EXPECT_EQ(openStreamCount(), 0u);
  EXPECT_EQ(testsupport::readText(path), "data");
}

// A short transfer is taken up by the next one: a record arrives whole.
TEST_F(WindowsStreamTest, ShortTransfersAreCompleted) {
  testsupport::FaultPlan shortRead;
  shortRead.kind = Call::Read;
  shortRead.at = 1;
  shortRead.shortLimit = 1;
  shortRead.persistence = testsupport::Persistence::FromThen;
  testsupport::FaultPlan shortWrite = shortRead;
  shortWrite.kind = Call::Write;
  testsupport::FaultInjector injector({shortRead, shortWrite});
  StreamCloser c{openStream(path.c_str(), "r+b", Share::DenyNone).stream};
  injector.install();
  ASSERT_TRUE(seek(c.s, 4));
  EXPECT_EQ(write(c.s, "more", 4), 4u);
  ASSERT_TRUE(seek(c.s, 0));
  char buf[8];
  EXPECT_EQ(read(c.s, buf, 8), 8u);
  EXPECT_EQ(std::string(buf, 8), "datamore");
  EXPECT_EQ(injector.calls(Call::Write), 4);
}

}  // namespace
}  // namespace sysio
