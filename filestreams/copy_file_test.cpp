#include "filestreams/copy_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "sysio/file_time.h"
#include "sysio/lock.h"
#include "sysio/retry_policy.h"
#include "sysio/testing/stream_closer.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"

namespace filestreams {
namespace {

namespace fs = std::filesystem;

using Stamp = std::pair<std::int64_t, std::int32_t>;  // seconds and nanoseconds

// A time no copy could get by being written now, with a fraction of a second
// that a two-second DOS stamp would lose (in whole 100 ns, which every host
// keeps).
const Stamp sourceTime{
    std::chrono::duration_cast<std::chrono::seconds>(
        (std::chrono::system_clock::now() - std::chrono::hours(24 * 400)).time_since_epoch())
        .count(),
    123456700};

// A file's modification time read and set at the host's full resolution, as
// the copy keeps it. std::filesystem will not do: mingw's keeps whole seconds.
Stamp stampOf(const std::string& path) {
  const sysio::test::StreamCloser c{
      sysio::openStream(path.c_str(), "rb", sysio::Share::DenyNone).stream};
  sysio::FileTime time{-1, -1};
  if (c.s != nullptr) sysio::getFileTime(c.s, time);
  return {time.seconds, time.nanoseconds};
}

void setStamp(const std::string& path, const Stamp& stamp) {
  const sysio::test::StreamCloser c{
      sysio::openStream(path.c_str(), "r+b", sysio::Share::DenyNone).stream};
  ASSERT_NE(c.s, nullptr);
  ASSERT_FALSE(sysio::setFileTime(c.s, {stamp.first, stamp.second}));
}

class CopyFileTest : public testsupport::DataFilesTest {
 protected:
  void writeSource(std::size_t size) {
    source.clear();
    for (std::size_t i = 0; i < size; ++i)
      source.push_back(static_cast<std::uint8_t>(i * 7 + i / 251));
    testsupport::writeBytes(sourcePath(), source);
    setStamp(sourcePath(), sourceTime);
  }
  void writeOldTarget() {
    testsupport::writeText(targetPath(), "old target");
    oldTargetTime = fs::last_write_time(targetPath());
  }
  std::string sourcePath() const { return hostPath("SOURCE.DAT"); }
  std::string targetPath() const { return hostPath("TARGET.DAT"); }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void expectOldTargetIntact() {
    EXPECT_EQ(testsupport::readText(targetPath()), "old target");
    EXPECT_EQ(fs::last_write_time(targetPath()), oldTargetTime);
    EXPECT_EQ(entries(), (std::vector<std::string>{"MWORK", "SOURCE.DAT", "TARGET.DAT"}));
  }

  testsupport::Bytes source;
  fs::file_time_type oldTargetTime;
};

struct SizeCase {
  std::size_t size;
  long blocks;  // transfers of up to 61440 bytes each way
};

TEST_F(CopyFileTest, CopiesWholeBlocksAndARemainderKeepingTheTime) {
  const SizeCase cases[] = {{0, 0}, {61440, 1}, {61441, 2}, {122880, 2}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes");
    writeSource(c.size);
    writeOldTarget();
    testsupport::FaultInjector faults;
    faults.install();
    ASSERT_TRUE(copyFile(sourcePath().c_str(), targetPath().c_str()));
    EXPECT_EQ(testsupport::readBytes(targetPath()), source);
    EXPECT_EQ(stampOf(targetPath()), sourceTime);
    EXPECT_EQ(faults.calls(sysio::Call::Read), c.blocks);
    EXPECT_EQ(faults.calls(sysio::Call::Write), c.blocks);
    // The copy's bytes, and on POSIX the directory after the rename, which
    // Windows has no call to sync.
    EXPECT_EQ(faults.calls(sysio::Call::Sync),
              testsupport::hostHas(testsupport::HostNeed::DosPathMapping) ? 2 : 1);
    EXPECT_EQ(entries(), (std::vector<std::string>{"MWORK", "SOURCE.DAT", "TARGET.DAT"}));
    EXPECT_EQ(sysio::openStreamCount(), 0u);
  }
}

TEST_F(CopyFileTest, CreatesAMissingTarget) {
  writeSource(100);
  ASSERT_TRUE(copyFile(sourcePath().c_str(), dosPath("MWORK\\COPY.DAT").c_str()));
  EXPECT_EQ(testsupport::readBytes(hostPath("MWORK/COPY.DAT")), source);
}

// A copy whose target is its source, by any name, is there already: it is done
// at once, opening nothing more and writing nothing, and the file keeps its
// bytes and its time. Emptying or replacing the target would destroy the file
// or, where the source's own open denies writing, wait for ever.
TEST_F(CopyFileTest, CopyOntoItselfKeepsTheFile) {
  const char* const names[] = {"SOURCE.DAT", "source.dat"};  // the host folds the case
  for (const char* name : names) {
    SCOPED_TRACE(name);
    writeSource(61441);
    testsupport::FaultInjector faults;
    faults.install();
    ASSERT_TRUE(copyFile(sourcePath().c_str(), dosPath(name).c_str()));
    EXPECT_EQ(faults.calls(sysio::Call::Open), 1);
    EXPECT_EQ(faults.calls(sysio::Call::Write), 0);
    EXPECT_EQ(faults.calls(sysio::Call::Rename), 0);
    EXPECT_EQ(testsupport::readBytes(sourcePath()), source);
    EXPECT_EQ(stampOf(sourcePath()), sourceTime);
    EXPECT_EQ(entries(), (std::vector<std::string>{"MWORK", "SOURCE.DAT"}));
  }
}

// A second name of the source is the same file, not a target to rewrite.
TEST_F(CopyFileTest, CopyOntoItselfThroughASecondNameKeepsTheFile) {
  writeSource(2 * 61440 + 5);
  fs::create_hard_link(sourcePath(), hostPath("SECOND.DAT"));
  testsupport::FaultInjector faults;
  faults.install();
  ASSERT_TRUE(copyFile(sourcePath().c_str(), hostPath("SECOND.DAT").c_str()));
  EXPECT_EQ(faults.calls(sysio::Call::Write), 0);
  EXPECT_EQ(testsupport::readBytes(sourcePath()), source);
  EXPECT_EQ(stampOf(sourcePath()), sourceTime);
  EXPECT_EQ(entries(), (std::vector<std::string>{"MWORK", "SECOND.DAT", "SOURCE.DAT"}));
}

TEST_F(CopyFileTest, MissingSourceCreatesNothingAndDoesNotWait) {
  testsupport::FaultInjector faults;
  faults.install();
  EXPECT_FALSE(copyFile(sourcePath().c_str(), targetPath().c_str()));
  EXPECT_EQ(faults.calls(sysio::Call::Open), 1);
  EXPECT_EQ(entries(), std::vector<std::string>{"MWORK"});
}

TEST_F(CopyFileTest, TargetThatCannotBeCreatedIsRefused) {
  writeSource(100);
  {
    SCOPED_TRACE("missing directory: refused at once");
    testsupport::FaultInjector faults;
    faults.install();
    EXPECT_FALSE(copyFile(sourcePath().c_str(), hostPath("NODIR/TARGET.DAT").c_str()));
    // The source, and one try at the target; on POSIX, where the target's
    // path is walked by hand before anything is created there, the walk
    // finds the directory missing first.
    EXPECT_EQ(faults.calls(sysio::Call::Open),
              testsupport::hostHas(testsupport::HostNeed::DosPathMapping) ? 1 : 2);
  }
  {
    SCOPED_TRACE("a directory in the way: refused at once");
    fs::create_directory(targetPath());
    testsupport::FaultInjector faults;
    faults.install();
    EXPECT_FALSE(copyFile(sourcePath().c_str(), targetPath().c_str()));
    EXPECT_EQ(faults.calls(sysio::Call::Open), 1);  // refused before any create
    EXPECT_TRUE(fs::is_directory(targetPath()));
    EXPECT_TRUE(fs::is_empty(targetPath()));
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"MWORK", "SOURCE.DAT", "TARGET.DAT"}));
  EXPECT_EQ(testsupport::readBytes(sourcePath()), source);
  EXPECT_EQ(sysio::openStreamCount(), 0u);
}

struct FaultCase {
  const char* name;
  sysio::Call kind;
  int n;
  int error;
  sysio::Operation operation;  // what the error names
  bool onSource;               // the file it names: the source, else the target
};

// The error names the step and the file as the caller gave it.
TEST_F(CopyFileTest, FailureMidwayLeavesTheOldTargetAndNothingElse) {
  using sysio::Call;
  using sysio::Operation;
  const FaultCase cases[] = {
      {"source cannot be opened", Call::Open, 1, EACCES, Operation::Open, true},
      {"second block cannot be read", Call::Read, 2, EIO, Operation::Read, true},
      {"file-size limit on the first block", Call::Write, 1, EFBIG, Operation::Write, false},
      {"disk full on the second block", Call::Write, 2, ENOSPC, Operation::Write, false},
      {"copy cannot be flushed to disk", Call::Sync, 1, EIO, Operation::Sync, false},
      {"copy cannot be put in place", Call::Rename, 1, EXDEV, Operation::Rename, false},
      {"source's time cannot be set", Call::Time, 2, EPERM, Operation::SetTime, false},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeSource(2 * 61440);
    writeOldTarget();
    testsupport::FaultInjector faults;
    faults.install();
    faults.arm({c.kind, c.n, c.error});
    const sysio::Error e = copyFileStatus(sourcePath().c_str(), targetPath().c_str());
    EXPECT_EQ(e.operation, c.operation);
    EXPECT_EQ(e.path, c.onSource ? sourcePath() : targetPath());
    EXPECT_EQ(e.reason, c.error);
    expectOldTargetIntact();
    EXPECT_EQ(testsupport::readBytes(sourcePath()), source);
    EXPECT_EQ(sysio::openStreamCount(), 0u);
  }
}

// Byte-range locks address 32-bit offsets: a source of 4 GiB or more is
// refused whole before the target is touched, where its length once wrapped
// to the bytes beyond 4 GiB. Sparse files keep this cheap.
TEST_F(CopyFileTest, SourceTheLocksCannotCoverIsRefusedBeforeTheTargetIsTouched) {
  for (const std::uintmax_t size : {std::uintmax_t{1} << 32, std::uintmax_t{5} << 30}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    testsupport::writeText(sourcePath(), "");
    fs::resize_file(sourcePath(), size);
    writeOldTarget();
    testsupport::FaultInjector faults;
    faults.install();
    const sysio::Error e = copyFileStatus(sourcePath().c_str(), targetPath().c_str());
    EXPECT_EQ(e.operation, sysio::Operation::Read);
    EXPECT_EQ(e.path, sourcePath());
    EXPECT_EQ(e.reason, EFBIG);
    EXPECT_EQ(faults.calls(sysio::Call::Read), 0);
    EXPECT_EQ(faults.calls(sysio::Call::Write), 0);
    expectOldTargetIntact();
    EXPECT_EQ(sysio::openStreamCount(), 0u);
  }
}

// Between 2 and 4 GiB the copy once read its length as negative and failed
// with an I/O error it made up. Writing gigabytes would make the test
// costly: the disk is made full at the first block instead, which shows that
// the copy took the length for what it is and began with a whole block.
TEST_F(CopyFileTest, SourceOfMoreThan2GiBIsCopiedFromItsFirstBlock) {
  testsupport::writeText(sourcePath(), "");
  fs::resize_file(sourcePath(), std::uintmax_t{3} << 30);
  writeOldTarget();
  testsupport::FaultInjector faults(testsupport::everyCall(sysio::Call::Write, ENOSPC));
  faults.install();
  const sysio::Error e = copyFileStatus(sourcePath().c_str(), targetPath().c_str());
  EXPECT_EQ(e.operation, sysio::Operation::Write);
  EXPECT_EQ(e.path, targetPath());
  EXPECT_EQ(e.reason, ENOSPC);
  EXPECT_EQ(faults.bytesAsked(sysio::Call::Read), copyBlockSize);
  expectOldTargetIntact();
}

// A target with a second name is rewritten in place; where the run may
// write it but not set its time, the copy is finished and cut to its length,
// yet reported as failed, naming the time.
TEST_F(CopyFileTest, InPlaceCopyWhoseTimeCannotBeSetIsWholeButFails) {
  for (const std::size_t size : {std::size_t{3}, std::size_t{2 * 61440}}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    writeSource(size);
    writeOldTarget();
    fs::remove(hostPath("SECOND.DAT"));
    fs::create_hard_link(targetPath(), hostPath("SECOND.DAT"));
    testsupport::FaultInjector faults;
    faults.install();
    faults.arm({sysio::Call::Time, 2, EPERM});
    const sysio::Error e = copyFileStatus(sourcePath().c_str(), targetPath().c_str());
    EXPECT_EQ(e.operation, sysio::Operation::SetTime);
    EXPECT_EQ(e.path, targetPath());
    EXPECT_EQ(e.reason, EPERM);
    EXPECT_EQ(testsupport::readBytes(targetPath()), source);
    EXPECT_EQ(testsupport::readBytes(hostPath("SECOND.DAT")), source) << "written in place";
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"MWORK", "SECOND.DAT", "SOURCE.DAT", "TARGET.DAT"}));
  }
}

// A block that another open keeps locked throughout the wait.
TEST_F(CopyFileTest, LockHeldThroughoutTheWaitNamesTheLock) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ShareMarker);
  writeSource(100);
  writeOldTarget();
  sysio::Stream* holder =
      sysio::openStream(sourcePath().c_str(), "r+b", sysio::Share::DenyNone).stream;
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(sysio::tryLock(holder, 0, 100, sysio::LockKind::Exclusive));
  sysio::setRetryPolicy({2, 1});
  const sysio::Error e = copyFileStatus(sourcePath().c_str(), targetPath().c_str());
  EXPECT_EQ(e.operation, sysio::Operation::Lock);
  EXPECT_EQ(e.path, sourcePath());
  EXPECT_EQ(e.reason, EAGAIN);
  sysio::closeStream(holder);
  expectOldTargetIntact();
}

// A temporary that cannot be removed after its rename failed is held by no
// one once the copy ends, so the next copy takes it for a killed run's.
TEST_F(CopyFileTest, TemporaryThatCouldNotBeRemovedGoesWithTheNextCopy) {
  writeSource(1000);
  writeOldTarget();
  {
    using testsupport::FaultPlan;
    testsupport::FaultInjector faults(
        {FaultPlan{sysio::Call::Rename, 1, EIO}, FaultPlan{sysio::Call::Remove, 1, EBUSY}});
    faults.install();
    EXPECT_FALSE(copyFile(sourcePath().c_str(), targetPath().c_str()));
    EXPECT_EQ(faults.injected(), 2);
  }
  EXPECT_EQ(testsupport::readText(targetPath()), "old target");
  EXPECT_EQ(entries().size(), 4u) << "the temporary stays";
  testsupport::FaultInjector counter;
  counter.install();
  ASSERT_TRUE(copyFile(sourcePath().c_str(), targetPath().c_str()));
  EXPECT_EQ(counter.calls(sysio::Call::Remove), 1);
  EXPECT_EQ(testsupport::readBytes(targetPath()), source);
  EXPECT_EQ(entries(), (std::vector<std::string>{"MWORK", "SOURCE.DAT", "TARGET.DAT"}));
}

TEST_F(CopyFileTest, UnreadableSourceTimeLeavesTheCopysOwnTime) {
  writeSource(1000);
  testsupport::FaultInjector faults;
  faults.install();
  faults.arm({sysio::Call::Time, 1, EIO});
  const auto before = fs::file_time_type::clock::now() - std::chrono::seconds(5);
  ASSERT_TRUE(copyFile(sourcePath().c_str(), targetPath().c_str()));
  EXPECT_EQ(testsupport::readBytes(targetPath()), source);
  EXPECT_GT(fs::last_write_time(targetPath()), before);
  EXPECT_EQ(faults.calls(sysio::Call::Time), 1);
}

}  // namespace
}  // namespace filestreams
