#include "datafiles/record_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "datafiles/catalogue.h"
#include "datafiles/message_path.h"
#include "datafiles/record_layout.h"
#include "datafiles/shared_open.h"
#include "sysio/lock.h"
#include "sysio/testing/child_process.h"
#include "sysio/testing/test_files.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"

namespace datafiles {
namespace {

using testsupport::Bytes;
using testsupport::FaultInjector;
using testsupport::FaultPlan;
using testsupport::HookScope;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(foldAscii(static_cast<unsigned char>(c)));
  return text;
}

class RecordFileTest : public testsupport::DataFilesTest {
 protected:
  // A 4-byte record kind over a file of the given bytes.
  void openOver(const std::string& relative, const std::string& bytes) {
    testsupport::writeText(hostPath(relative), bytes);
    openRecordFile(file, dosPath(relative).c_str());
    ASSERT_EQ(file.open, 1);
  }
  RecordFile file{4};
};

TEST_F(RecordFileTest, MissingFileIsCreatedEmptyAndPathStoredUpperCased) {
  const std::string lower = dir.str() + "\\mwork\\new.dat";
  openRecordFile(file, lower.c_str());
  EXPECT_EQ(file.open, 1);
  EXPECT_EQ(recordCount(file), 0);
  EXPECT_STREQ(file.path, upper(lower).c_str());
  EXPECT_TRUE(std::filesystem::exists(hostPath("MWORK/NEW.DAT")));
}

// The directory as the caller spelled it is opened, on the first open and on
// the reopen after a failed pass, never the upper-case decoy beside it.
TEST_F(RecordFileTest, OpenAndReopenKeepToTheGivenSpelling) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::DosPathMapping);
  testsupport::writeText(hostPath("bbs/a.dat"), "REAL");
  testsupport::writeText(hostPath("BBS/A.DAT"), "DCOY");
  const std::string given = dosPath("bbs\\a.dat");
  openRecordFile(file, given.c_str());
  ASSERT_EQ(file.open, 1);
  EXPECT_STREQ(file.path, upper(given).c_str());
  FaultPlan failOnce;
  failOnce.kind = sysio::Call::Read;
  failOnce.at = 1;
  failOnce.error = EINTR;
  FaultInjector injector(failOnce);
  HookScope scope(&injector);
  EXPECT_EQ(readRecord(file, 1), RecordStatus::Done);
  EXPECT_EQ(injector.calls(sysio::Call::Open), 1);  // the reopen
  EXPECT_EQ(std::string(reinterpret_cast<char*>(file.record), 4), "REAL");
}

TEST_F(RecordFileTest, MissingDirectoryIsReportedAtOnce) {
  FaultInjector counter;
  HookScope scope(&counter);
  openRecordFile(file, dosPath("nodir\\x.dat").c_str());
  EXPECT_EQ(file.open, 0);
  EXPECT_EQ(counter.calls(sysio::Call::Open), 2);  // "r+b" once, "w+b" once
  ASSERT_EQ(testsupport::fatalMessages().size(), 1u);
  EXPECT_EQ(testsupport::fatalMessages()[0], "Unable to open: " + upper(dosPath("nodir\\x.dat")));
}

// What cannot be opened is reported with the host's reason, and at once
// unless waiting could mend it; only a missing file or directory keeps the
// plain message. A wait is one wait of the policy, told once, whichever of
// the open's two modes it was for. The process's own limit of open files
// (EMFILE) does not rise by waiting.
TEST_F(RecordFileTest, OpenFailuresNameTheirReasonAndWaitOnlyWhenWorthIt) {
  std::filesystem::create_directory(hostPath("DIR.DAT"));
  // The FIFO's row runs where the host makes FIFOs.
  const bool fifo = testsupport::hostHas(testsupport::HostNeed::SpecialFiles);
  if (fifo) {
    ASSERT_TRUE(sysio::test::makeFifo(hostPath("FIFO.DAT")));
  }
  testsupport::writeText(hostPath("X.DAT"), "x");
  const int policy = sysio::attemptCount(sysio::retryPolicy());
  struct Case {
    const char* name;
    int injected;  // at every open; 0: the host's own answer
    long opens;    // "r+b" attempts, then "w+b" attempts
    std::string reason;
    std::size_t notices;  // of the wait
  };
  const Case cases[] = {
      {"DIR.DAT", 0, 1, " (Is a directory)", 0},
      {"FIFO.DAT", 0, 1, " (not a regular file)", 0},
      {"X.DAT", EACCES, 1, " (Permission denied)", 0},
      {"X.DAT", ELOOP, 1, std::string(" (") + std::strerror(ELOOP) + ")", 0},
      {"X.DAT", EMFILE, 1, " (Too many open files)", 0},
      {"X.DAT", EBUSY, policy, std::string(" (") + std::strerror(EBUSY) + ")", 1},
      {"NODIR\\X.DAT", 0, 2, "", 0},
  };
  for (const Case& c : cases) {
    if (!fifo && std::string(c.name) == "FIFO.DAT") continue;
    testsupport::fatalMessages().clear();
    FaultInjector counter;
    if (c.injected != 0) counter.arm(testsupport::everyCall(sysio::Call::Open, c.injected));
    HookScope scope(&counter);
    testing::internal::CaptureStderr();
    openRecordFile(file, dosPath(c.name).c_str());
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(file.open, 0) << c.name;
    std::size_t notices = 0;
    for (std::size_t at = told.find("Waiting: "); at != std::string::npos;
         at = told.find("Waiting: ", at + 1))
      ++notices;
    EXPECT_EQ(notices, c.notices) << c.name << c.reason << ": " << told;
    EXPECT_EQ(counter.calls(sysio::Call::Open), c.opens) << c.name << c.reason;
    ASSERT_EQ(testsupport::fatalMessages().size(), 1u) << c.name;
    EXPECT_EQ(testsupport::fatalMessages()[0],
              "Unable to open: " + upper(dosPath(c.name)) + c.reason);
  }
}

// The command-line tool names the file the host opens; the bulletin keeps
// the stored form above.
TEST_F(RecordFileTest, MessagesNameTheHostsFileWhenAskedTo) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::DosPathMapping);
  std::filesystem::create_directories(hostPath("board/dir.dat"));
  messagePaths = MessagePaths::Host;
  file.access = Access::ReadOnly;
  const struct {
    const char* name;
    std::string shown;
  } cases[] = {
      {"BOARD\\DIR.DAT", hostPath("board/dir.dat") + " (Is a directory)"},
      {"BOARD\\NEW.DAT", hostPath("board/NEW.DAT")},  // missing: as a creation would name it
  };
  for (const auto& c : cases) {
    testsupport::fatalMessages().clear();
    openRecordFile(file, dosPath(c.name).c_str());
    EXPECT_EQ(file.open, 0);
    ASSERT_EQ(testsupport::fatalMessages().size(), 1u) << c.name;
    EXPECT_EQ(testsupport::fatalMessages()[0], "Unable to open: " + c.shown);
  }
}

// A handle that only reads opens with read permission alone, creates
// nothing, takes only shared locks, and refuses a change at once.
TEST_F(RecordFileTest, ReadOnlyHandleReadsAndNeverWrites) {
  file.access = Access::ReadOnly;
  openRecordFile(file, dosPath("NEW.DAT").c_str());
  EXPECT_EQ(file.open, 0);
  EXPECT_FALSE(std::filesystem::exists(hostPath("NEW.DAT")));
  ASSERT_EQ(testsupport::fatalMessages().size(), 1u);
  EXPECT_EQ(testsupport::fatalMessages()[0], "Unable to open: " + upper(dosPath("NEW.DAT")));

  openOver("r.dat", "AAAABBBB");
  EXPECT_EQ(readRecord(file, 2), RecordStatus::Done);
  EXPECT_EQ(file.record[0], 'B');
  std::uint8_t run[8];
  EXPECT_EQ(readRecords(file, 1, 2, run), 2);
  testsupport::fatalMessages().clear();
  FaultInjector counter;
  HookScope scope(&counter);
  std::memcpy(file.record, "CCCC", 4);
  EXPECT_EQ(writeRecord(file, 1), RecordStatus::Failed);
  EXPECT_EQ(updateRecord(file, 1, [](std::uint8_t*, bool) { return true; }), RecordStatus::Failed);
  EXPECT_EQ(counter.totalCalls(), 0);
  ASSERT_EQ(testsupport::fatalMessages().size(), 2u);
  EXPECT_EQ(testsupport::fatalMessages()[0],
            "Unable to write: " + upper(dosPath("r.dat")) + " (opened read-only)");
  EXPECT_EQ(testsupport::readText(hostPath("r.dat")), "AAAABBBB");
  // A failed pass reopens the file the same way.
  counter.arm({sysio::Call::Read, 1, EINTR});
  EXPECT_EQ(readRecord(file, 1), RecordStatus::Done);
  EXPECT_EQ(counter.calls(sysio::Call::Open), 1);
  EXPECT_EQ(file.access, Access::ReadOnly);
  EXPECT_EQ(writeRecord(file, 1), RecordStatus::Failed);
}

// Another node holds the bytes past the end for good (it is appending
// there). Reads of what lies beyond the end are absent at once, without a
// lock; a run is cut to what lies in the file before it is locked. The reads
// run in a child with a deadline, so that a wait fails the test, not hangs it.
TEST_F(RecordFileTest, NothingBeyondTheEndWaitsForALock) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  openOver("e.dat", "AAAABBBBCC");  // two records and part of a third
  Stream* holder = sysio::openStream(hostPath("e.dat").c_str(), "r+b", Share::DenyNone).stream;
  ASSERT_TRUE(sysio::tryLock(holder, 8, 400, sysio::LockKind::Exclusive));
  struct Case {
    std::int32_t first, count;
    std::int32_t read;  // records delivered; 0: absent
    long locks;
    bool run;  // readRecords, else readRecord
  };
  const Case cases[] = {
      {3, 1, 0, 0, false},   // straddles the end
      {50, 1, 0, 0, false},  // wholly beyond it
      {2, 5, 1, 1, true},    // record 2 in the file, the rest cut off
      {3, 5, 0, 0, true},
  };
  for (const Case& c : cases) {
    const int outcome =
        sysio::test::waitChildFor(sysio::test::spawnChild([&] {
                                    FaultInjector counter;
                                    HookScope scope(&counter);
                                    std::uint8_t run[20] = {};
                                    std::int32_t read = 0;
                                    if (c.run) {
                                      read = readRecords(file, c.first, c.count, run);
                                    } else {
                                      const RecordStatus status = readRecord(file, c.first);
                                      if (status != RecordStatus::Absent) return 3;
                                    }
                                    if (read != c.read) return 4;
                                    return counter.calls(sysio::Call::Lock) == c.locks ? 0 : 5;
                                  }),
                                  3000);
    EXPECT_EQ(outcome, 0) << "records from " << c.first << (c.run ? " as a run" : "");
  }
  sysio::closeStream(holder);
}

TEST_F(RecordFileTest, CountDropsAPartialRecordAndKeepsThePosition) {
  openOver("c.dat", "0123456789");
  sysio::seek(file.stream, 3);
  EXPECT_EQ(recordCount(file), 2);
  EXPECT_EQ(sysio::tell(file.stream), 3);
  RecordFile bytes{1};
  testsupport::writeText(hostPath("spf"), "0123456789");
  openRecordFile(bytes, dosPath("spf").c_str());
  EXPECT_EQ(recordCount(bytes), 10);
  closeRecordFile(bytes);
}

TEST_F(RecordFileTest, ReadOfAnAbsentRecordReturnsAtOnceWithAZeroBuffer) {
  openOver("a.dat", "AAAABBBBCC");
  FaultInjector counter;
  HookScope scope(&counter);
  for (std::int32_t n : {0, -1, 3, 1000}) {
    std::memset(file.record, 0xEE, file.recordSize);
    EXPECT_EQ(readRecord(file, n), RecordStatus::Absent) << n;
    EXPECT_EQ(file.record[0], 0) << n;
  }
  EXPECT_EQ(counter.calls(sysio::Call::Open), 0);  // never a reopen
  EXPECT_EQ(readRecord(file, 2), RecordStatus::Done);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(file.record), 4), "BBBB");
}

TEST_F(RecordFileTest, OnePassIsOneLockOneTransfer) {
  openOver("a.dat", "AAAABBBB");
  FaultInjector counter;
  HookScope scope(&counter);
  EXPECT_EQ(readRecord(file, 2), RecordStatus::Done);
  EXPECT_EQ(writeRecord(file, 1), RecordStatus::Done);
  EXPECT_EQ(counter.calls(sysio::Call::Lock), 2);
  EXPECT_EQ(counter.calls(sysio::Call::Read), 1);
  EXPECT_EQ(counter.calls(sysio::Call::Write), 1);
}

TEST_F(RecordFileTest, WritesBeyondTheEndLeaveZerosBetween) {
  openOver("w.dat", "AAAA");
  std::memcpy(file.record, "BBBB", 4);
  writeRecord(file, 2);
  EXPECT_EQ(recordCount(file), 2);
  std::memcpy(file.record, "DDDD", 4);
  writeRecord(file, 4);
  EXPECT_EQ(testsupport::readText(hostPath("w.dat")), std::string("AAAABBBB\0\0\0\0DDDD", 16));
}

TEST_F(RecordFileTest, ClosedHandleTransfersNothing) {
  openOver("a.dat", "AAAA");
  closeRecordFile(file);
  std::memcpy(file.record, "KEEP", 4);
  EXPECT_EQ(readRecord(file, 1), RecordStatus::NotOpen);
  EXPECT_EQ(writeRecord(file, 2), RecordStatus::NotOpen);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(file.record), 4), "KEEP");
  EXPECT_EQ(testsupport::readText(hostPath("a.dat")), "AAAA");
  EXPECT_EQ(recordCount(file), 0);
  EXPECT_EQ(closeRecordFile(file), 0);
}

TEST_F(RecordFileTest, ReopeningAnOpenHandleClosesTheOldStream) {
  openOver("a.dat", "AAAA");
  const std::size_t streams = sysio::openStreamCount();
  openRecordFile(file, dosPath("b.dat").c_str());
  EXPECT_EQ(sysio::openStreamCount(), streams);
  EXPECT_EQ(recordCount(file), 0);
}

// Failures another pass will not mend end in the fatal error naming the file
// and the reason, instead of a wait without end.
TEST_F(RecordFileTest, LastingFailuresEndInTheFatalErrorNamingTheFile) {
  struct Case {
    sysio::Call call;
    int error;
    bool write;
    std::string message;
  };
  const Case cases[] = {
      {sysio::Call::Write, ENOSPC, true, "Unable to write: "},
      {sysio::Call::Read, EIO, false, "Unable to read: "},
      // A file system that keeps no locks: waiting will not bring them.
      {sysio::Call::Lock, ENOLCK, false, "Unable to read: "},
  };
  openOver("a.dat", "AAAA");
  for (const Case& c : cases) {
    testsupport::fatalMessages().clear();
    FaultInjector injector;
    injector.arm(testsupport::everyCall(c.call, c.error));
    HookScope scope(&injector);
    EXPECT_EQ(c.write ? writeRecord(file, 1) : readRecord(file, 1), RecordStatus::Failed)
        << c.message;
    ASSERT_EQ(testsupport::fatalMessages().size(), 1u) << c.message;
    const std::string& message = testsupport::fatalMessages()[0];
    EXPECT_EQ(message.rfind(c.message + upper(dosPath("a.dat")) + " (" + std::strerror(c.error), 0),
              0u)
        << message;
  }
}

TEST_F(RecordFileTest, PassingFailureIsRetriedUnseen) {
  openOver("a.dat", "AAAA");
  struct FailOnce : sysio::FaultHook {
    int left = 1;
    int before(sysio::Call call, std::size_t*) override {
      return call == sysio::Call::Read && left-- > 0 ? EINTR : 0;
    }
  } hook;
  HookScope scope(&hook);
  EXPECT_EQ(readRecord(file, 1), RecordStatus::Done);
  EXPECT_EQ(file.record[0], 'A');
  EXPECT_TRUE(testsupport::fatalMessages().empty());
}

// A record that another open file keeps locked past one pass of the policy:
// the read reopens and goes on until the lock is released.
TEST_F(RecordFileTest, RecordLockedPastThePolicyIsWaitedFor) {
  openOver("a.dat", "AAAABBBB");
  Stream* holder = sysio::openStream(hostPath("a.dat").c_str(), "r+b", Share::DenyNone).stream;
  ASSERT_TRUE(sysio::tryLock(holder, 4, 4, sysio::LockKind::Exclusive));
  struct ReleaseAfter : sysio::FaultHook {
    Stream* holder;
    int locks = 0;
    int opens = 0;
    int before(sysio::Call call, std::size_t*) override {
      if (call == sysio::Call::Open) ++opens;
      // Three passes of refused attempts, then the other node lets go. Each
      // of the two reopens tests the share marker once.
      if (call == sysio::Call::Lock && ++locks == 3 * sysio::attemptCount(sysio::retryPolicy()) + 3)
        sysio::unlock(holder, 4, 4);
      return 0;
    }
  } hook;
  hook.holder = holder;
  HookScope scope(&hook);
  EXPECT_EQ(readRecord(file, 2), RecordStatus::Done);
  EXPECT_EQ(hook.opens, 3);  // a reopen after each refused pass
  EXPECT_EQ(file.record[0], 'B');
  sysio::closeStream(holder);
}

TEST_F(RecordFileTest, ReadRecordsMovesARunUnderOneLock) {
  openOver("r.dat", "AAAABBBBCCCCDD");
  std::uint8_t buf[16] = {};
  FaultInjector counter;
  HookScope scope(&counter);
  EXPECT_EQ(readRecords(file, 2, 5, buf), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), "BBBBCCCC");
  EXPECT_EQ(counter.calls(sysio::Call::Lock), 1);
  EXPECT_EQ(counter.calls(sysio::Call::Read), 1);
  EXPECT_EQ(readRecords(file, 4, 1, buf), 0);
}

// Inside the length the count saw, a run is locked and read without a look at
// the length first: one look for a whole walk instead of one per run.
TEST_F(RecordFileTest, RunsInsideTheCountedLengthLookAtNoLength) {
  openOver("r.dat", "AAAABBBBCCCCDDDD");
  ASSERT_EQ(recordCount(file), 4);
  std::uint8_t buf[8] = {};
  FaultInjector counter;
  HookScope scope(&counter);
  EXPECT_EQ(readRecords(file, 1, 2, buf), 2);
  EXPECT_EQ(readRecords(file, 3, 2, buf), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), "CCCCDDDD");
  // Each pass positions the stream once; nothing more goes through that seam.
  EXPECT_EQ(counter.calls(sysio::Call::Seek), 2);
  EXPECT_EQ(counter.calls(sysio::Call::Lock), 2);
  EXPECT_EQ(counter.calls(sysio::Call::Read), 2);
}

// A file cut after it was counted: a run is cut to the whole records that
// still lie in it, never filled from bytes that are gone, and what lies
// beyond the new end is absent at once even while another node holds those
// bytes (it is appending there). In a child with a deadline, so that a wait
// fails the test instead of hanging it.
TEST_F(RecordFileTest, AFileCutAfterItsCountIsLookedAtAgain) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  struct Case {
    std::int32_t first, count;
    std::int32_t read;
    const char* bytes;
  };
  const Case cases[] = {
      {1, 5, 2, "AAAABBBB"},  // the run cut to what is left
      {2, 2, 1, "BBBB"},
      {3, 3, 0, ""},  // wholly beyond the new end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    openOver("cut.dat", "AAAABBBBCCCCDDDDEEEE");
    ASSERT_EQ(recordCount(file), 5);
    std::filesystem::resize_file(hostPath("cut.dat"), 10);  // two records and part of a third
    Stream* holder = sysio::openStream(hostPath("cut.dat").c_str(), "r+b", Share::DenyNone).stream;
    ASSERT_TRUE(sysio::tryLock(holder, 8, 400, sysio::LockKind::Exclusive));
    const int outcome = sysio::test::waitChildFor(
        sysio::test::spawnChild([&] {
          std::uint8_t run[20] = {};
          if (readRecords(file, c.first, c.count, run) != c.read) return 3;
          return std::string(reinterpret_cast<char*>(run)) == c.bytes ? 0 : 4;
        }),
        3000);
    EXPECT_EQ(outcome, 0);
    sysio::closeStream(holder);
  }
}

// A record whose lock outlives the lock layer's wait is announced by the
// record layer. Its notice names the file as the host spells it, as the lock
// layer's own notice does, even where the layer's fixed messages keep the
// stored, upper-cased form: one file, one name on the operator's screen.
TEST_F(RecordFileTest, RecordWaitNoticeNamesTheFileAsTheHostSpellsIt) {
  openOver("mwork/whoson.dat", "AAAABBBB");
  ASSERT_EQ(messagePaths, MessagePaths::Stored);
  const std::string host = sysio::hostPathOf(file.stream);
  FaultInjector refusing;
  for (long k = 1; k <= sysio::attemptCount(sysio::retryPolicy()); ++k)
    refusing.add({sysio::Call::Lock, k, EAGAIN});
  HookScope scope(&refusing);
  testing::internal::CaptureStderr();
  EXPECT_EQ(readRecord(file, 2), RecordStatus::Done);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("Waiting: a record of " + host + " is locked by another node"),
            std::string::npos)
      << told;
  EXPECT_EQ(told.find(file.path), std::string::npos) << told;
}

// A run whose read fails for good is reported and counts as nothing read:
// the caller must not take the buffer for records.
TEST_F(RecordFileTest, RunThatCannotBeReadReadsNothing) {
  openOver("r.dat", "AAAABBBBCCCC");
  std::uint8_t buf[12] = {};
  FaultInjector injector;
  injector.arm(testsupport::everyCall(sysio::Call::Read, EIO));
  HookScope scope(&injector);
  EXPECT_EQ(readRecords(file, 1, 3, buf), 0);
  EXPECT_EQ(testsupport::fatalMessages().size(), 1u);
}

TEST_F(RecordFileTest, UpdateSeesAbsentRecordsAndWritesOnlyWhenAsked) {
  openOver("u.dat", "AAAA");
  bool sawPresent = true;
  EXPECT_EQ(updateRecord(file, 3,
                         [&](std::uint8_t*, bool present) {
                           sawPresent = present;
                           return false;
                         }),
            RecordStatus::Absent);
  EXPECT_FALSE(sawPresent);
  EXPECT_EQ(recordCount(file), 1);  // nothing grew
  // A named change works as well as a temporary one.
  const auto setSecondByte = [](std::uint8_t* r, bool present) {
    r[1] = 'Z';
    return present;
  };
  EXPECT_EQ(updateRecord(file, 1, setSecondByte), RecordStatus::Done);
  EXPECT_EQ(testsupport::readText(hostPath("u.dat")), "AZAA");
}

// Several processes add to one counter at once; one lock over the read and the
// write-back means no increment is lost.
TEST_F(RecordFileTest, ConcurrentUpdatesLoseNothing) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  openOver("n.dat", std::string(4, '\0'));
  const std::string path = dosPath("n.dat");
  constexpr int children = 6;
  constexpr int each = 300;
  sysio::setRetryPolicy({100000, 0});
  int pids[children];
  for (int& pid : pids) {
    pid = sysio::test::spawnChild([&] {
      RecordFile mine{4};
      openRecordFile(mine, path.c_str());
      for (int i = 0; i < each; ++i)
        updateRecord(mine, 1, [](std::uint8_t* r, bool) {
          setU32(r, Field{0, 4}, getU32(r, Field{0, 4}) + 1);
          return true;
        });
      return 0;
    });
  }
  for (int pid : pids) EXPECT_EQ(sysio::test::waitChild(pid), 0);
  readRecord(file, 1);
  EXPECT_EQ(getU32(file.record, Field{0, 4}), static_cast<std::uint32_t>(children * each));
}

}  // namespace
}  // namespace datafiles
