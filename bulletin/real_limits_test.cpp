// The bulletin and record changes against real host limits, each in a child
// process so the limit dies with it: a file-size limit (RLIMIT_FSIZE), read-
// only directories and files (the child drops root's privileges; a host that
// cannot copy the test runs the built program instead), the data directory
// removed in the middle of a run, and writers killed with SIGKILL or
// TerminateProcess while they hold a record lock. A child that runs the
// program's code guards its process first, as the programs do.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "bulletin/bulletin_writer.h"
#include "bulletin/configuration.h"
#include "datafiles/catalogue.h"
#include "datafiles/fatal_error.h"
#include "datafiles/record_file.h"
#include "datafiles/text_field.h"
#include "sysio/fault.h"
#include "sysio/process_guard.h"
#include "sysio/retry_policy.h"
#include "sysio/testing/child_process.h"
#include "sysio/testing/test_limits.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"
#include "testsupport/lock_probe.h"
#include "testsupport/sample_system.h"
#include "testsupport/stamped_record.h"

namespace bulletin {
namespace {

namespace fs = std::filesystem;
using sysio::test::spawnChild;
using sysio::test::waitChild;

constexpr std::uint16_t userSize = datafiles::recordSize::users;

std::string fileText(const fs::path& p) { return testsupport::readText(p.string()); }

class RealLimitsTest : public testsupport::DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    // The system lives in BBS/ so that the directory above can hold what a
    // child reports; every test's child may lose the right to write there.
    system = dir.path() / "BBS";
    datafiles::systemDir[0] = '\0';
    fs::permissions(dir.path(), fs::perms::all);
  }

  // A sample system with its configuration in BBS/.
  void sampleSystem(std::uint32_t users = 0) {
    auto sample = users == 0 ? testsupport::demoSystem(bulletinPath())
                             : testsupport::largeSystem(users, 40, 30, 3);
    sample.bulletinPath = bulletinPath();
    testsupport::writeSampleSystem(sample, system.string(), system.string());
  }
  std::string bulletinPath() const { return (system / "ONLINE.TXT").string(); }

  // Runs the program's sequence in a child in BBS/, after prepare (a limit);
  // its standard output and error are kept in out and err.
  int runProgram(const std::function<bool()>& prepare) {
    const std::string d = system.string();
    const std::string o = (dir.path() / "out.txt").string(), e = (dir.path() / "err.txt").string();
    const int status = waitChild(spawnChild([&] {
      if (!std::freopen(o.c_str(), "w", stdout) || !std::freopen(e.c_str(), "w", stderr)) return 91;
      fs::current_path(d);
      sysio::guardProcess();
      datafiles::fatalError = datafiles::defaultFatalError;
      if (!prepare()) return 90;
      readConfiguration();
      writeBulletin();
      return 0;
    }));
    out = fileText(o);
    err = fileText(e);
    return status;
  }

  // The built tarvelin in BBS/ under a file-size limit.
  int runTarvelin(std::uint64_t fileSizeLimit) {
    const std::string o = (dir.path() / "out.txt").string(), e = (dir.path() / "err.txt").string();
    sysio::test::ProgramSetup setup;
    setup.fileSizeLimit = fileSizeLimit;
    const int status =
        waitChild(sysio::test::startProgram({TARVELIN_BINARY}, system.string(), o, e, setup));
    out = fileText(o);
    err = fileText(e);
    return status;
  }

  // The run as a user whom permissions bind: a copy of the test turned into
  // the user nobody where the host can copy it, else the built program as
  // the test's own user.
  int runBound() {
    if (testsupport::hostHas(testsupport::HostNeed::ProcessCopy))
      return runProgram(sysio::test::dropPrivileges);
    return runTarvelin(0);
  }

  // Three stamped user records, generations 1, 2, 3.
  void stampedUsers() {
    std::vector<testsupport::Bytes> records(3, testsupport::Bytes(userSize));
    for (std::uint32_t i = 0; i < 3; ++i)
      testsupport::stampRegion(records[i].data(), userSize, i + 1);
    testsupport::writeRecords(usersPath(), records);
  }
  std::string usersPath() const { return (system / "MWORK/USERS.DAT").string(); }
  std::optional<std::uint32_t> generationOf(std::int32_t n) const {
    const testsupport::Bytes bytes = testsupport::readBytes(usersPath());
    const std::size_t at = static_cast<std::size_t>(n - 1) * userSize;
    if (bytes.size() < at + userSize) return std::nullopt;
    return testsupport::readStamp(bytes.data() + at, userSize);
  }

  // Runs change on record n of USERS.DAT in a child after prepare.
  int changeInChild(const std::function<bool()>& prepare,
                    const std::function<void(datafiles::RecordFile&)>& change) {
    const std::string path = usersPath();
    const std::string o = (dir.path() / "out.txt").string();
    const int status = waitChild(spawnChild([&] {
      if (!std::freopen(o.c_str(), "w", stdout)) return 91;
      sysio::guardProcess();
      datafiles::fatalError = datafiles::defaultFatalError;
      if (!prepare()) return 90;
      datafiles::RecordFile file(userSize);
      datafiles::openRecordFile(file, path.c_str());
      change(file);
      return 0;
    }));
    out = fileText(o);
    return status;
  }

  bool noTemporaryFile() const {
    for (const auto& entry : fs::directory_iterator(system))
      if (entry.path().filename().string().rfind(".ONLINE.TXT", 0) == 0) return false;
    return true;
  }

  fs::path system;
  std::string out, err;
};

// --- a file-size limit ---

TEST_F(RealLimitsTest, RecordPastTheFileSizeLimitIsReportedAndLeavesNoPartRecord) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::FileSizeLimit);
  fs::create_directories(system / "MWORK");
  stampedUsers();
  const std::uint64_t limit = 3 * userSize + 100;
  const int status = changeInChild([&] { return sysio::test::limitFileSize(limit); },
                                   [](datafiles::RecordFile& file) {
                                     testsupport::stampRegion(file.record, userSize, 4);
                                     datafiles::writeRecord(file, 4);
                                   });
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Unable to write: "), std::string::npos) << out;
  EXPECT_NE(out.find("File too large"), std::string::npos) << out;
  EXPECT_LE(fs::file_size(usersPath()), limit);
  for (std::int32_t n = 1; n <= 3; ++n) EXPECT_EQ(generationOf(n), std::uint32_t(n));
  EXPECT_FALSE(generationOf(4).has_value());
  EXPECT_TRUE(testsupport::lockFree(usersPath()));
}

// The limit in the middle of record 2: its write-back moves the bytes below
// the limit and fails. The record must come out old, not half new.
TEST_F(RealLimitsTest, UpdateCutByTheFileSizeLimitLeavesTheOldRecord) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::FileSizeLimit);
  fs::create_directories(system / "MWORK");
  stampedUsers();
  const int status =
      changeInChild([&] { return sysio::test::limitFileSize(userSize + userSize / 2); },
                    [](datafiles::RecordFile& file) {
                      datafiles::updateRecord(file, 2, [](std::uint8_t* record, bool) {
                        testsupport::stampRegion(record, userSize, 99);
                        return true;
                      });
                    });
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("File too large"), std::string::npos) << out;
  EXPECT_EQ(generationOf(2), std::uint32_t(2)) << "old or new, never a mix";
  EXPECT_EQ(generationOf(3), std::uint32_t(3));
}

// The built program, for it alone decides what a limit does to the process.
TEST_F(RealLimitsTest, BulletinPastTheFileSizeLimitKeepsTheOldOne) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::FileSizeLimit);
  sampleSystem(200);
  testsupport::writeText(bulletinPath(), "old");
  // The data files are all below this; the bulletin of 30 lines is not.
  const int status = runTarvelin(300 * 1024);
  ASSERT_EQ(status, 0) << out << err;  // the data files fit: 200 users, 40 nodes
  const std::string full = fileText(bulletinPath());
  testsupport::writeText(bulletinPath(), "old");
  const int limited = runTarvelin(full.size() - 10);
  EXPECT_EQ(limited, 1);
  EXPECT_NE(err.find("ERROR: Writing "), std::string::npos) << err;
  EXPECT_EQ(fileText(bulletinPath()), "old");
  EXPECT_TRUE(noTemporaryFile());
}

// --- read-only directories and files ---

class ReadOnlyTest : public RealLimitsTest {
 protected:
  void SetUp() override {
    RealLimitsTest::SetUp();
    sampleSystem();
    // Everything readable and writable by the unprivileged child, except
    // what each test takes away.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all : fs::perms(0666));
    fs::permissions(dir.path(), fs::perms::all);
    ASSERT_EQ(runBound(), 0) << out << err;
    reference = fileText(bulletinPath());
    testsupport::writeText(bulletinPath(), "old");
    fs::permissions(bulletinPath(), fs::perms(0666));
  }
  std::string reference;
};

// A writable bulletin would be rewritten in place; a read-only one is not.
// A read-only directory of Windows takes new files all the same: there the
// read-only bulletin alone is what refuses the run.
TEST_F(ReadOnlyTest, BulletinDirectoryReadOnlyIsReportedAndKeepsTheOldBulletin) {
  fs::permissions(bulletinPath(), fs::perms(0444));
  fs::permissions(system, fs::perms(0555));
  EXPECT_EQ(runBound(), 1);
  EXPECT_NE(err.find("ERROR: Opening "), std::string::npos) << err;
  EXPECT_EQ(fileText(bulletinPath()), "old");
  fs::permissions(system, fs::perms::all);
  fs::permissions(bulletinPath(), fs::perms(0666));
  EXPECT_TRUE(noTemporaryFile());
  EXPECT_EQ(runBound(), 0) << "the next run succeeds";
  EXPECT_EQ(fileText(bulletinPath()), reference);
}

TEST_F(ReadOnlyTest, DataDirectoryReadOnlyWithAFileMissingIsReported) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::PermissionBits);
  fs::remove(system / "MWORK/USERS.SPM");
  fs::permissions(system / "MWORK", fs::perms(0555));
  EXPECT_EQ(runBound(), 1);
  EXPECT_NE(out.find("Unable to open: "), std::string::npos) << out;
  EXPECT_NE(out.find("USERS.SPM"), std::string::npos) << out;
  EXPECT_EQ(fileText(bulletinPath()), "old");
}

// No permission is a lasting refusal: said at once, with the reason.
TEST_F(ReadOnlyTest, ReadOnlyDataFileIsReportedAtOnceWithTheReason) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ReadOnlyBinds);
  fs::permissions(system / "MWORK/WHOSON.DAT", fs::perms(0444));
  EXPECT_EQ(runBound(), 1);
  EXPECT_NE(out.find("Unable to open: "), std::string::npos) << out;
  EXPECT_NE(out.find("WHOSON.DAT (Permission denied)"), std::string::npos) << out;
  EXPECT_EQ(fileText(bulletinPath()), "old");
  EXPECT_TRUE(noTemporaryFile());
}

// --- the data directory removed during a run ---

// Removes a directory when the k-th call of a kind passes the seam, and
// leaves a mark that it did.
class RemoveAtCall : public sysio::FaultHook {
 public:
  RemoveAtCall(sysio::Call kind, long k, fs::path victim, fs::path mark)
      : kind_(kind), k_(k), victim_(std::move(victim)), mark_(std::move(mark)) {}
  int before(sysio::Call call, std::size_t*) override {
    if (call == kind_ && ++seen_ == k_) {
      std::error_code ignored;
      fs::remove_all(victim_, ignored);
      std::ofstream{mark_};
    }
    return 0;
  }

 private:
  sysio::Call kind_;
  long k_;
  long seen_ = 0;
  fs::path victim_;
  fs::path mark_;
};

// At every open and every read of a run in turn: the run either lists what
// its open files still hold or reports the missing files, and never leaves
// a partial bulletin or a temporary file.
TEST_F(RealLimitsTest, DataDirectoryRemovedAtEachStepOfARun) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  sampleSystem();
  ASSERT_EQ(runProgram([] { return true; }), 0);
  const std::string reference = fileText(bulletinPath());
  const fs::path reached = dir.path() / "reached";
  int steps = 0;
  for (const sysio::Call kind : {sysio::Call::Open, sysio::Call::Read}) {
    for (long k = 1;; ++k) {
      sampleSystem();
      testsupport::writeText(bulletinPath(), "old");
      fs::remove(reached);
      const int status = runProgram([&] {
        static RemoveAtCall hook(kind, k, system / "MWORK", reached);
        sysio::setFaultHook(&hook);
        return true;
      });
      SCOPED_TRACE(std::string(kind == sysio::Call::Open ? "open " : "read ") + std::to_string(k));
      const std::string bulletin = fileText(bulletinPath());
      if (status == 0) {
        EXPECT_EQ(bulletin, reference);
      } else {
        EXPECT_EQ(status, 1) << out << err;
        EXPECT_TRUE(out.find("Unable to ") != std::string::npos ||
                    err.find("ERROR: ") != std::string::npos)
            << out << err;
        EXPECT_EQ(bulletin, "old");
      }
      EXPECT_TRUE(noTemporaryFile());
      if (!fs::exists(reached)) {
        EXPECT_EQ(status, 0);
        break;  // past the run's last call of the kind
      }
      ++steps;
      ASSERT_LT(k, 1000) << "the run never ends";
    }
  }
  EXPECT_GT(steps, 10);
}

// --- writers killed while they hold a record lock ---

// A writer loops over updates of record 2 and spends most of each update
// inside the record lock. Killed at random moments, it must leave no lock and
// a whole record, and the next writer goes on from the generation it left.
TEST_F(RealLimitsTest, WriterKilledWhileHoldingARecordLock) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  fs::create_directories(system / "MWORK");
  stampedUsers();
  std::mt19937 random(20261222);
  const std::string path = usersPath();
  std::uint32_t last = 2;
  for (int round = 0; round < 40; ++round) {
    const int writer = spawnChild([&] {
      datafiles::RecordFile file(userSize);
      datafiles::openRecordFile(file, path.c_str());
      for (;;) {
        datafiles::updateRecord(file, 2, [](std::uint8_t* record, bool) {
          const auto g = testsupport::readStamp(record, userSize);
          if (!g) std::abort();  // a torn record: the parent sees the signal
          testsupport::stampRegion(record, userSize, *g + 1);
          sysio::sleepMilliseconds(1);  // hold the lock across the kill
          return true;
        });
      }
      return 0;
    });
    // Once the writer is under way (a slow host may take a while to start
    // it), kill it at a random moment.
    for (int waited = 0; generationOf(2) == last && waited < 10000; ++waited)
      sysio::sleepMilliseconds(1);
    sysio::sleepMilliseconds(static_cast<int>(random() % 20));
    sysio::test::killChild(writer);
    EXPECT_EQ(waitChild(writer), 128 + 9) << "killed, not ended by a torn record";
    EXPECT_TRUE(testsupport::lockFree(path)) << "the lock went with the process";
    const auto g = generationOf(2);
    ASSERT_TRUE(g.has_value()) << "record 2 is whole after the kill in round " << round;
    EXPECT_GE(*g, last);
    last = *g;
    EXPECT_EQ(generationOf(1), std::uint32_t(1));
    EXPECT_EQ(generationOf(3), std::uint32_t(3));
  }
  EXPECT_GT(last, 2u) << "the writers got some updates done";
}

// The same node as a built program on every host: it holds record 2's lock
// until it is killed (TerminateProcess on Windows). The lock goes with it,
// and the next update of the record neither waits nor loses a generation.
TEST_F(RealLimitsTest, NodeKilledWhileHoldingARecordLockLeavesNoLock) {
  fs::create_directories(system / "MWORK");
  stampedUsers();
  const std::string path = usersPath(), held = (dir.path() / "held").string();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    fs::remove(held);
    const int holder = sysio::test::startProgram(
        {LOCK_HOLDER_BINARY, path, std::to_string(userSize), std::to_string(userSize), held},
        dir.str(), (dir.path() / "out.txt").string(), (dir.path() / "err.txt").string());
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(sysio::test::awaitFlag(held, 30000)) << fileText(dir.path() / "err.txt");
    EXPECT_FALSE(testsupport::lockFree(path)) << "the holder's lock is seen";
    sysio::test::killChild(holder);
    EXPECT_EQ(waitChild(holder), 128 + 9);
    ASSERT_TRUE(testsupport::lockFree(path)) << "the lock went with the process";

    datafiles::RecordFile file(userSize);
    datafiles::openRecordFile(file, path.c_str());
    ASSERT_EQ(file.open, 1);
    EXPECT_EQ(datafiles::updateRecord(file, 2,
                                      [](std::uint8_t* record, bool) {
                                        const auto g = testsupport::readStamp(record, userSize);
                                        if (g) testsupport::stampRegion(record, userSize, *g + 1);
                                        return g.has_value();
                                      }),
              datafiles::RecordStatus::Done);
    datafiles::closeRecordFile(file);
    EXPECT_EQ(generationOf(2), std::uint32_t(3 + round));
    EXPECT_TRUE(testsupport::fatalMessages().empty());
  }
  EXPECT_EQ(generationOf(1), std::uint32_t(1));
  EXPECT_EQ(generationOf(3), std::uint32_t(3));
}

}  // namespace
}  // namespace bulletin
