#include "filestreams/locked_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "datafiles/byte_locks.h"
#include "sysio/lock.h"
#include "sysio/retry_policy.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"

namespace filestreams {
namespace {

using sysio::LockKind;

const std::string original = "ABCDEF\nGH";

struct HostCalls {
  long locks = 0;
  long transfers = 0;
};

class LockedStreamTest : public testsupport::DataFilesTest {
 protected:
  // Writes the file and opens it twice: `stream` for the operations, `other`
  // as another node's open file that can hold a lock against it.
  void openFile(const std::string& bytes, const char* mode = "r+b") {
    sysio::closeAllStreams();
    path = hostPath("TEXT.TXT");
    testsupport::writeText(path, bytes);
    stream = sysio::openStream(path.c_str(), mode, sysio::Share::DenyNone).stream;
    other = sysio::openStream(path.c_str(), "r+b", sysio::Share::DenyNone).stream;
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(other, nullptr);
  }
  std::string contents() const { return testsupport::readText(path); }

  // Runs one check of an operation on a fresh copy of the original file from
  // position 2, while the other open file holds heldLength bytes from heldFrom
  // (nothing when 0); counts the host calls the check made.
  HostCalls runOnOriginal(const std::function<void(Stream*)>& check, std::uint32_t heldFrom,
                          std::uint32_t heldLength) {
    openFile(original);
    if (HasFatalFailure()) return {};
    EXPECT_TRUE(sysio::seek(stream, 2));
    if (heldLength > 0) {
      EXPECT_TRUE(sysio::tryLock(other, heldFrom, heldLength, LockKind::Exclusive));
    }
    testsupport::FaultInjector faults;
    faults.install();
    check(stream);
    return {faults.calls(sysio::Call::Lock),
            faults.calls(sysio::Call::Read) + faults.calls(sysio::Call::Write)};
  }

  std::string path;
  Stream* stream = nullptr;
  Stream* other = nullptr;
};

// Each operation once on "ABCDEF\nGH" from position 2: what it gives when the
// lock is refused, and what it gives when it runs.
struct OperationCase {
  const char* name;
  std::function<void(Stream*)> expectRefused;
  std::function<void(Stream*)> expectDone;
  std::string contentsAfter;
};

const OperationCase operations[] = {
    {"lockedGetChar", [](Stream* s) { EXPECT_EQ(lockedGetChar(s), -1); },
     [](Stream* s) { EXPECT_EQ(lockedGetChar(s), 'C'); }, original},
    {"lockedPutChar", [](Stream* s) { EXPECT_EQ(lockedPutChar('x', s), -1); },
     [](Stream* s) { EXPECT_EQ(lockedPutChar(0x1E9, s), 0xE9); },
     "AB\xE9"
     "DEF\nGH"},
    {"lockedGetLine",
     [](Stream* s) {
       char line[16];
       std::memset(line, '#', sizeof line);
       EXPECT_EQ(lockedGetLine(line, sizeof line, s), nullptr);
       EXPECT_EQ(std::string(line, sizeof line), std::string(sizeof line, '#'));
     },
     [](Stream* s) {
       char line[16];
       EXPECT_EQ(lockedGetLine(line, sizeof line, s), line);
       EXPECT_STREQ(line, "CDEF\n");
     },
     original},
    {"lockedPutString", [](Stream* s) { EXPECT_EQ(lockedPutString("xy", s), -1); },
     [](Stream* s) { EXPECT_EQ(lockedPutString("xy", s), 'y'); }, "ABxyEF\nGH"},
    {"lockedPrintf", [](Stream* s) { EXPECT_EQ(lockedPrintf(s, "%d-%s", 7, "z"), -1); },
     [](Stream* s) { EXPECT_EQ(lockedPrintf(s, "%d-%s", 7, "z"), 3); }, "AB7-zF\nGH"},
    {"lockedReadString",
     [](Stream* s) {
       char text[8] = "#######";
       EXPECT_EQ(lockedReadString(text, 3, s), text);
       EXPECT_EQ(std::string(text, 7), std::string("\0######", 7));
     },
     [](Stream* s) {
       char text[8];
       EXPECT_EQ(lockedReadString(text, 3, s), text + 3);
       EXPECT_STREQ(text, "CDE");
     },
     original},
};

TEST_F(LockedStreamTest, RefusedLockLeavesTheStreamAloneAfterThePolicy) {
  for (const OperationCase& op : operations) {
    SCOPED_TRACE(op.name);
    // Another node holds part of the file: the whole-file lock overlaps it.
    const HostCalls calls = runOnOriginal(op.expectRefused, 5, 1);
    EXPECT_EQ(calls.locks, sysio::attemptCount(sysio::retryPolicy()));
    EXPECT_EQ(calls.transfers, 0);
    EXPECT_EQ(sysio::tell(stream), 2);
    EXPECT_EQ(contents(), original);
  }
}

TEST_F(LockedStreamTest, WithoutShareSupportNoLockIsTaken) {
  datafiles::shareActive = 0;
  for (const OperationCase& op : operations) {
    SCOPED_TRACE(op.name);
    EXPECT_EQ(runOnOriginal(op.expectDone, 0, 100).locks, 0);
    EXPECT_EQ(contents(), op.contentsAfter);
  }
}

TEST_F(LockedStreamTest, EachCallLocksOnceAndReleasesBeforeReturning) {
  for (const OperationCase& op : operations) {
    SCOPED_TRACE(op.name);
    EXPECT_EQ(runOnOriginal(op.expectDone, 0, 0).locks, 1);
    EXPECT_EQ(contents(), op.contentsAfter);
    // Released: another open file can lock the whole file at once.
    EXPECT_TRUE(sysio::tryLock(other, 0, 100, LockKind::Exclusive));
  }
}

TEST_F(LockedStreamTest, EmptyFileIsNeverLocked) {
  openFile("");
  ASSERT_TRUE(sysio::tryLock(other, 0, 100, LockKind::Exclusive));
  testsupport::FaultInjector faults;
  faults.install();
  EXPECT_EQ(lockedGetChar(stream), -1);
  EXPECT_EQ(lockedPutString("hi", stream), 'i');
  EXPECT_EQ(faults.calls(sysio::Call::Lock), 0);
  EXPECT_EQ(contents(), "hi");
}

TEST_F(LockedStreamTest, AppendIsLockedOverTheOldLengthOnly) {
  openFile("ABC");
  ASSERT_TRUE(sysio::seek(stream, 3));
  ASSERT_TRUE(sysio::tryLock(other, 3, 100, LockKind::Exclusive));
  EXPECT_EQ(lockedPrintf(stream, "%s", "DE"), 2);
  EXPECT_EQ(contents(), "ABCDE");
  // The next call's region is the new length, which now overlaps.
  EXPECT_EQ(lockedPutChar('F', stream), -1);
  EXPECT_EQ(contents(), "ABCDE");
}

TEST_F(LockedStreamTest, EndOfFileAndErrorsPassThrough) {
  openFile("A\n");
  ASSERT_TRUE(sysio::seek(stream, 2));
  char line[8] = "#######";
  EXPECT_EQ(lockedGetChar(stream), -1);
  EXPECT_EQ(lockedGetLine(line, sizeof line, stream), nullptr);
  EXPECT_STREQ(line, "#######");

  testsupport::FaultInjector faults;
  faults.install();
  faults.arm({sysio::Call::Write, 1, EIO, testsupport::Persistence::FromThen});
  EXPECT_EQ(lockedPutChar('x', stream), -1);
  EXPECT_EQ(lockedPutString("xy", stream), -1);
  EXPECT_EQ(lockedPrintf(stream, "%d", 5), -1);
  EXPECT_EQ(faults.calls(sysio::Call::Lock), 3);
  EXPECT_EQ(contents(), "A\n");
}

TEST_F(LockedStreamTest, PrintfWritesLongTextWholeAndCountsTheCallersBytes) {
  openFile("", "wt");
  const std::string longText(3000, 'q');
  EXPECT_EQ(lockedPrintf(stream, "%s|%s\n", longText.c_str(), "end"), 3005);
  EXPECT_EQ(lockedPutString("", stream), 0);
  EXPECT_EQ(contents(), longText + "|end\r\n");
}

struct ReadStringCase {
  std::string bytes;
  std::uint16_t n;
  std::string expected;
  std::int64_t positionAfter;
};

TEST_F(LockedStreamTest, ReadStringStopsAtNulLimitOrEnd) {
  const ReadStringCase cases[] = {
      {std::string("AB\0C", 4), 10, "AB", 3},
      {std::string("ABC\0", 4), 2, "AB", 2},
      {"AB", 0, "", 0},
      {"AB", 10, "AB", 2},  // no NUL before the end: no 0xFF stored
      {std::string("\0AB", 3), 10, "", 1},
      {"", 5, "", 0},
  };
  for (const ReadStringCase& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " on " + std::to_string(c.bytes.size()) + " bytes");
    openFile(c.bytes);
    char text[16];
    std::memset(text, '#', sizeof text);
    const char* end = lockedReadString(text, c.n, stream);
    EXPECT_EQ(end, text + c.expected.size());
    EXPECT_EQ(std::string(text, c.expected.size() + 2), c.expected + '\0' + '#');
    EXPECT_EQ(sysio::tell(stream), c.positionAfter);
  }
}

}  // namespace
}  // namespace filestreams
