// What a stream does on every host: the opens' outcomes and errors, text
// mode, the character and line calls, positioned transfers, the registry
// and file times. What a host decides is tested beside its streams.

#include "sysio/stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "sysio/fault.h"
#include "sysio/file_time.h"
#include "sysio/testing/stream_closer.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace sysio {
namespace {

using test::StreamCloser;

// Gives each test a directory of its own. The fixture outlives the test body, so a StreamCloser in
// the body has closed its file before dir goes.
class StreamTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
};

TEST_F(StreamTest, OpenTellsMissingFromRefused) {
  EXPECT_EQ(openStream(dir.at("none.dat").c_str(), "rb", Share::DenyNone).status,
            OpenStatus::NotFound);
  EXPECT_EQ(openStream(dir.at("nodir/x.dat").c_str(), "w+b", Share::DenyNone).status,
            OpenStatus::NotFound);
  // A directory cannot be opened for writing: refused, not missing.
  const OpenResult r = openStream(dir.str().c_str(), "r+b", Share::DenyNone);
  EXPECT_EQ(r.status, OpenStatus::Refused);
  EXPECT_EQ(r.stream, nullptr);
}

// The error names what was attempted and the path as the caller gave it.
TEST_F(StreamTest, OpenErrorNamesTheOperationAndTheGivenPath) {
  struct Case {
    const char* mode;
    Operation operation;
  };
  // A DOS spelling with backslashes, so the comparison below would fail if the error carried a
  // path mapped to slashes. NODIR does not exist, so the creating modes fail with ENOENT like the
  // others.
  const std::string given = dir.str() + "\\NODIR\\X.DAT";
  for (const Case& c : {Case{"rb", Operation::Open}, Case{"r+b", Operation::Open},
                        Case{"w+b", Operation::Create}, Case{"wb", Operation::Create}}) {
    const Error e = openStream(given.c_str(), c.mode, Share::DenyNone).error;
    EXPECT_EQ(e.operation, c.operation) << c.mode;
    EXPECT_EQ(e.path, given) << c.mode;
    EXPECT_EQ(e.reason, ENOENT) << c.mode;
  }
}

// The host's reasons for a failed open, as the seam hands them in: those that
// waiting cannot mend are refusals, reported at once; only the others are
// worth the retry policy.
TEST_F(StreamTest, OpenReasonsAreLastingOrPassing) {
  struct FailOpens : FaultHook {
    int error = 0;
    int before(Call call, std::size_t*) override { return call == Call::Open ? error : 0; }
  } hook;
  setFaultHook(&hook);
  struct Case {
    int error;
    OpenStatus status;
  };
  const Case cases[] = {
      {EACCES, OpenStatus::Refused},   {EPERM, OpenStatus::Refused},
      {EROFS, OpenStatus::Refused},    {EISDIR, OpenStatus::Refused},
      {ELOOP, OpenStatus::Refused},    {ENAMETOOLONG, OpenStatus::Refused},
      {EEXIST, OpenStatus::Refused},   {EMFILE, OpenStatus::Refused},
      {ENFILE, OpenStatus::Failed},    {EINTR, OpenStatus::Failed},
      {EAGAIN, OpenStatus::Failed},    {EBUSY, OpenStatus::Failed},
      {ETXTBSY, OpenStatus::Failed},   {ENOENT, OpenStatus::NotFound},
      {ENOTDIR, OpenStatus::NotFound},
  };
  testsupport::writeText(dir.at("x.dat"), "x");
  for (const Case& c : cases) {
    hook.error = c.error;
    const OpenResult r = openStream(dir.at("x.dat").c_str(), "r+b", Share::DenyNone);
    EXPECT_EQ(r.status, c.status) << reasonText(c.error);
    EXPECT_EQ(r.error.reason, c.error);
    EXPECT_EQ(r.stream, nullptr);
  }
  setFaultHook(nullptr);
}

TEST_F(StreamTest, CreateModesNeverEmptyAnExistingFile) {
  testsupport::writeText(dir.at("keep.dat"), "keep");
  {
    StreamCloser c{openStream(dir.at("keep.dat").c_str(), "w+b", Share::DenyNone).stream};
    ASSERT_NE(c.s, nullptr);
    EXPECT_EQ(length(c.s), 4);
  }
  // The x asks that this very call create the file, so the existing one is refused, while new.dat
  // below opens.
  EXPECT_EQ(openStream(dir.at("keep.dat").c_str(), "w+bx", Share::DenyNone).status,
            OpenStatus::Refused);
  StreamCloser fresh{openStream(dir.at("new.dat").c_str(), "w+bx", Share::DenyNone).stream};
  EXPECT_NE(fresh.s, nullptr);
  StreamCloser truncated{openStream(dir.at("keep.dat").c_str(), "wb", Share::DenyNone).stream};
  ASSERT_NE(truncated.s, nullptr);
  EXPECT_EQ(length(truncated.s), 0);
}

TEST_F(StreamTest, TextModeReadDropsCarriageReturnsAndStopsAtCtrlZ) {
  testsupport::writeBytes(dir.at("t.txt"), testsupport::bytesOf(std::string("a\r\nb\r\r\nc\x1a"
                                                                            "d")));
  StreamCloser c{openStream(dir.at("t.txt").c_str(), "rt", Share::DenyNone).stream};
  std::string got;
  for (int ch; (ch = getChar(c.s)) >= 0;) got += static_cast<char>(ch);
  EXPECT_EQ(got, "a\nb\nc");
  EXPECT_TRUE(atEnd(c.s));
  EXPECT_EQ(getChar(c.s), -1);  // the end is for good
  EXPECT_EQ(tell(c.s), 8);      // left on the byte 26
}

TEST_F(StreamTest, TextModeWriteSendsEachLineFeedAsCrLf) {
  {
    StreamCloser c{openStream(dir.at("w.txt").c_str(), "wt", Share::DenyNone).stream};
    // A CR already before a LF is not recognised as half of a line end: 5 bytes go in and are
    // counted, 7 reach the file.
    const std::string text = "x\r\ny\n";
    EXPECT_EQ(write(c.s, text.data(), text.size()), text.size());
  }
  EXPECT_EQ(testsupport::readText(dir.at("w.txt")), "x\r\r\ny\r\n");
}

// A text larger than any chunk reaches the host in one transfer, translated
// whole; a failed transfer counts as nothing written.
TEST_F(StreamTest, TextModeWriteIsOneTransfer) {
  struct CountWrites : FaultHook {
    int writes = 0;
    int fail = 0;
    int before(Call call, std::size_t*) override {
      if (call != Call::Write) return 0;
      ++writes;
      return fail;
    }
  } hook;
  // The loop makes 28890 bytes in 3000 lines, which become 31890 once each LF has its CR.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\n";
  std::string expected = text;
  // The insert moves the LF to at + 1, so the search resumes at at + 2; one place earlier it would
  // find the same LF for ever.
  for (std::size_t at = expected.find('\n'); at != std::string::npos;
       at = expected.find('\n', at + 2))
    expected.insert(at, 1, '\r');
  {
    StreamCloser c{openStream(dir.at("big.txt").c_str(), "wt", Share::DenyNone).stream};
    setFaultHook(&hook);  // after the open, whose emptying of the file is a write too
    EXPECT_EQ(write(c.s, text.data(), text.size()), text.size());
    // The second write is counted by the hook and then refused, so the file keeps the first text
    // only.
    hook.fail = EIO;
    EXPECT_EQ(write(c.s, text.data(), text.size()), 0u);
  }
  setFaultHook(nullptr);
  EXPECT_EQ(hook.writes, 2);
  EXPECT_EQ(testsupport::readText(dir.at("big.txt")), expected);
}

TEST_F(StreamTest, GetLineFollowsStdio) {
  testsupport::writeText(dir.at("l.txt"), "abcdef\nxy");
  StreamCloser c{openStream(dir.at("l.txt").c_str(), "rb", Share::DenyNone).stream};
  char buf[8] = "unset";
  // Room for 4 takes 3 bytes and the NUL; the rest of the line stays for the next call, since
  // nothing is read ahead.
  ASSERT_NE(getLine(buf, 4, c.s), nullptr);
  EXPECT_STREQ(buf, "abc");
  ASSERT_NE(getLine(buf, 8, c.s), nullptr);
  EXPECT_STREQ(buf, "def\n");
  // The last line has no LF: the end of the file closes it, and only the call after that answers
  // nullptr.
  ASSERT_NE(getLine(buf, 8, c.s), nullptr);
  EXPECT_STREQ(buf, "xy");
  EXPECT_EQ(getLine(buf, 8, c.s), nullptr);
  EXPECT_STREQ(buf, "xy");  // untouched at the end
}

TEST_F(StreamTest, TransfersArePositionedAndLengthLeavesPositionAlone) {
  StreamCloser c{openStream(dir.at("p.dat").c_str(), "w+b", Share::DenyNone).stream};
  // Seeking beyond the end of the empty file is allowed; the 2 bytes written at offset 10 make the
  // length 12.
  ASSERT_TRUE(seek(c.s, 10));
  EXPECT_EQ(write(c.s, "AB", 2), 2u);
  EXPECT_EQ(length(c.s), 12);
  EXPECT_EQ(tell(c.s), 12);
  ASSERT_TRUE(seek(c.s, 0));
  char buf[12];
  EXPECT_EQ(read(c.s, buf, 12), 12u);
  EXPECT_EQ(buf[0], '\0');  // the gap reads as zeros
  EXPECT_EQ(buf[11], 'B');
  EXPECT_FALSE(seek(c.s, -1));
}

TEST_F(StreamTest, ReadOnlyStreamRefusesWrites) {
  testsupport::writeText(dir.at("r.dat"), "r");
  StreamCloser c{openStream(dir.at("r.dat").c_str(), "rb", Share::DenyNone).stream};
  // The stream's own writable flag refuses this before the host is called.
  EXPECT_EQ(write(c.s, "x", 1), 0u);
  EXPECT_TRUE(failed(c.s));
}

TEST_F(StreamTest, CloseAllClosesEveryRegisteredStream) {
  const std::size_t before = openStreamCount();
  openStream(dir.at("a").c_str(), "w+b", Share::DenyNone);
  openStream(dir.at("b").c_str(), "w+b", Share::DenyNone);
  EXPECT_EQ(openStreamCount(), before + 2);
  closeAllStreams();
  // The count is zero rather than before, because closeAllStreams takes every registered stream,
  // including one opened ahead of this test.
  EXPECT_EQ(openStreamCount(), 0u);
}

// A close tells what became of the written bytes: the write that failed
// first, else the host's own reason for the close, and the stream is gone
// either way.
TEST_F(StreamTest, CloseHandsBackTheFirstFailureWithItsReason) {
  struct Case {
    Call kind;  // made to fail with ENOSPC; Open: nothing fails
    Operation operation;
    int reason;
  };
  const Case cases[] = {{Call::Open, Operation::Close, 0},
                        {Call::Write, Operation::Write, ENOSPC},
                        {Call::Close, Operation::Close, ENOSPC}};
  const std::string given = dir.at("a");
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::callName(c.kind));
    Stream* s = openStream(given.c_str(), "w+b", Share::DenyNone).stream;
    ASSERT_NE(s, nullptr);
    testsupport::FaultInjector faults(testsupport::everyCall(c.kind, ENOSPC));
    faults.install();
    write(s, "data", 4);
    const Error e = closeStream(s);
    EXPECT_EQ(e.reason, c.reason);
    if (c.reason != 0) {
      EXPECT_EQ(e.operation, c.operation);
      EXPECT_EQ(e.path, given);
    }
    EXPECT_EQ(openStreamCount(), 0u);
  }
}

TEST_F(StreamTest, FileTimeKeepsFullResolution) {
  StreamCloser a{openStream(dir.at("a").c_str(), "w+b", Share::DenyNone).stream};
  // The nanoseconds are a multiple of 100, the step of Windows file times, so rounding to that
  // step loses nothing.
  const FileTime wanted{1700000000, 123456700};
  ASSERT_FALSE(setFileTime(a.s, wanted));
  FileTime got;
  ASSERT_FALSE(getFileTime(a.s, got));
  EXPECT_EQ(got.seconds, wanted.seconds);
  EXPECT_EQ(got.nanoseconds, wanted.nanoseconds);
}

TEST_F(StreamTest, FileTimeErrorsNameTheStreamsPath) {
  const std::string given = dir.at("a");
  StreamCloser a{openStream(given.c_str(), "w+b", Share::DenyNone).stream};
  // Installed after the open and failing the Time calls, so that both errors come from the two
  // calls below.
  testsupport::FaultInjector refused(testsupport::everyCall(Call::Time, EPERM));
  refused.install();
  FileTime time;
  const Error got = getFileTime(a.s, time), set = setFileTime(a.s, time);
  EXPECT_EQ(got.operation, Operation::GetTime);
  EXPECT_EQ(set.operation, Operation::SetTime);
  for (const Error& e : {got, set}) {
    EXPECT_EQ(e.path, given);
    EXPECT_EQ(e.reason, EPERM);
  }
}

}  // namespace
}  // namespace sysio
