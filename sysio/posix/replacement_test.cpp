#include "sysio/replacement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "sysio/lock.h"
#include "sysio/test_files.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/lock_probe.h"
#include "testsupport/temp_dir.h"

namespace sysio {
namespace {

namespace fs = std::filesystem;

std::size_t entriesIn(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class ReplacementTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
};

TEST_F(ReplacementTest, TargetChangesOnlyAtCommit) {
  testsupport::writeText(dir.at("b.txt"), "old");
  Replacement r;
  ASSERT_NE(beginReplacement(dir.at("b.txt").c_str(), "wb", r).stream, nullptr);
  write(r.stream, "new!", 4);
  EXPECT_EQ(testsupport::readText(dir.at("b.txt")), "old");
  EXPECT_FALSE(commitReplacement(r));
  EXPECT_EQ(testsupport::readText(dir.at("b.txt")), "new!");
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST_F(ReplacementTest, KeepsThePermissionBitsOfTheOldFile) {
  testsupport::writeText(dir.at("b.txt"), "old");
  fs::permissions(dir.at("b.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Replacement r;
  ASSERT_NE(beginReplacement(dir.at("b.txt").c_str(), "wb", r).stream, nullptr);
  ASSERT_FALSE(commitReplacement(r));
  EXPECT_EQ(fs::status(dir.at("b.txt")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ReplacementTest, AbandonLeavesTheOldFileAndNoTemporary) {
  testsupport::writeText(dir.at("b.txt"), "old");
  Replacement r;
  ASSERT_NE(beginReplacement(dir.at("b.txt").c_str(), "wb", r).stream, nullptr);
  write(r.stream, "partial", 7);
  abandonReplacement(r);
  EXPECT_EQ(testsupport::readText(dir.at("b.txt")), "old");
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST_F(ReplacementTest, ExitCleanupRemovesPendingTemporaries) {
  Replacement r;
  ASSERT_NE(beginReplacement(dir.at("b.txt").c_str(), "wb", r).stream, nullptr);
  closeStream(r.stream);
  abandonAllReplacements();
  EXPECT_EQ(entriesIn(dir.path()), 0u);
}

TEST_F(ReplacementTest, SignalPathRemovesEveryPendingTemporaryAndMayRunTwice) {
  Replacement a, b;
  ASSERT_NE(beginReplacement(dir.at("a.txt").c_str(), "wb", a).stream, nullptr);
  ASSERT_NE(beginReplacement(dir.at("b.txt").c_str(), "wb", b).stream, nullptr);
  EXPECT_EQ(entriesIn(dir.path()), 2u);
  removePendingTemporariesNow();
  removePendingTemporariesNow();
  EXPECT_EQ(entriesIn(dir.path()), 0u);
  abandonReplacement(a);
  abandonReplacement(b);
  EXPECT_EQ(openStreamCount(), 0u);
}

// The lock is what tells a later run that this temporary is still being
// written; it lasts until the temporary is gone.
TEST_F(ReplacementTest, PendingTemporaryIsHeldUnderALock) {
  testsupport::writeText(dir.at("b.txt"), "old");
  Replacement r;
  ASSERT_NE(beginReplacement(dir.at("b.txt").c_str(), "wb", r).stream, nullptr);
  EXPECT_FALSE(testsupport::lockFree(r.tempPath));
  EXPECT_TRUE(testsupport::lockFree(dir.at("b.txt")));
  ASSERT_FALSE(commitReplacement(r));
  EXPECT_TRUE(testsupport::lockFree(dir.at("b.txt")));
}

// A scan of another run may take the new temporary's lock first; the writer
// then starts over under a new name and leaves nothing of the first behind.
// A writer that locks and unlocks its own bytes as it writes them, as a copy
// does block by block, still holds its temporary: a second writer of the
// same target must not take it for a killed run's leftover.
TEST_F(ReplacementTest, TemporaryStaysLiveWhileItsWriterLocksItsOwnBytes) {
  Replacement first;
  ASSERT_NE(beginReplacement(dir.at("b.txt").c_str(), "wb", first).stream, nullptr);
  ASSERT_TRUE(tryLock(first.stream, 0, 4096, LockKind::Exclusive));
  unlock(first.stream, 0, 4096);
  EXPECT_FALSE(testsupport::lockFree(first.tempPath));
  Replacement second;
  ASSERT_NE(beginReplacement(dir.at("b.txt").c_str(), "wb", second).stream, nullptr);
  EXPECT_TRUE(std::filesystem::exists(first.tempPath));
  abandonReplacement(second);
  ASSERT_FALSE(commitReplacement(first));
}

TEST_F(ReplacementTest, TemporaryWhoseLockIsTakenFirstIsReplacedByANewOne) {
  testsupport::FaultInjector faults({Call::Lock, 1, EAGAIN});
  faults.install();
  Replacement r;
  ASSERT_NE(beginReplacement(dir.at("b.txt").c_str(), "wb", r).stream, nullptr);
  EXPECT_EQ(faults.calls(Call::Lock), 2);
  EXPECT_EQ(entriesIn(dir.path()), 1u);
  EXPECT_FALSE(testsupport::lockFree(r.tempPath));
  ASSERT_FALSE(commitReplacement(r));
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// Only an unlocked regular file named as a temporary of this target is a
// leftover; nothing else that looks like one is opened or removed.
TEST_F(ReplacementTest, BeginRemovesOnlyTheStaleTemporariesOfItsTarget) {
  struct Entry {
    const char* name;
    bool removed;
  };
  const Entry entries[] = {
      {".b.txt.Ab3xZ9", true},     {".b.txt.Ab3xZ", false},  {".b.txt.Ab3x-9", false},
      {".c.txt.Ab3xZ9", false},    {"b.txt.Ab3xZ9x", false}, {".b.txt.Ab3xZ9.x", false},
      {".b.txt.locked", false},    {".b.txt.fifo00", false}, {".b.txt.subdir", false},
  };
  for (const Entry& e : entries) testsupport::writeText(dir.at(e.name), "left");
  // A live writer's, a FIFO (opening it for the lock would wait for a writer)
  // and a directory under such names.
  Stream* holder = openStream(dir.at(".b.txt.locked").c_str(), "r+b", Share::DenyNone).stream;
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(tryLock(holder, 0, 0xFFFFFFFF, LockKind::Exclusive));  // whichever byte it holds
  fs::remove(dir.at(".b.txt.fifo00"));
  ASSERT_TRUE(test::makeFifo(dir.at(".b.txt.fifo00")));
  fs::remove(dir.at(".b.txt.subdir"));
  fs::create_directory(dir.at(".b.txt.subdir"));

  Replacement r;
  ASSERT_NE(beginReplacement(dir.at("b.txt").c_str(), "wb", r).stream, nullptr);
  for (const Entry& e : entries) EXPECT_EQ(fs::exists(fs::symlink_status(dir.at(e.name))), !e.removed) << e.name;
  ASSERT_FALSE(commitReplacement(r));
  closeStream(holder);
}

// Each refusal comes back with the host's reason, counted as lasting, and
// nothing is created.
TEST_F(ReplacementTest, RefusalsSayWhy) {
  fs::create_directory(dir.at("sub"));
  ASSERT_TRUE(test::makeFifo(dir.at("fifo")));
  ASSERT_TRUE(test::makeSocket(dir.at("socket")));
  fs::create_symlink("loop", dir.at("loop"));
  fs::create_symlink("fifo", dir.at("to-fifo"));
  fs::create_symlink("nowhere/b.txt", dir.at("dangling"));
  fs::create_symlink("sub/", dir.at("to-sub"));
  struct Case {
    const char* target;
    OpenStatus status;
    int error;
  };
  const Case cases[] = {
      {"sub", OpenStatus::Refused, EISDIR},      {"to-sub", OpenStatus::Refused, EISDIR},
      {"fifo", OpenStatus::Refused, EPERM},      {"socket", OpenStatus::Refused, EPERM},
      {"to-fifo", OpenStatus::Refused, EPERM},   {"loop", OpenStatus::Refused, ELOOP},
      {"dangling", OpenStatus::NotFound, ENOENT}, {"missing/b.txt", OpenStatus::NotFound, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Replacement r;
    const OpenResult result = beginReplacement(dir.at(c.target).c_str(), "wb", r);
    EXPECT_EQ(result.stream, nullptr);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error.reason, c.error);
  }
  EXPECT_EQ(entriesIn(dir.path()), 7u);
  EXPECT_TRUE(fs::is_empty(dir.at("sub")));
}

// The step of a commit that fails names the error, on the target as given;
// the old file stays.
TEST_F(ReplacementTest, CommitErrorNamesTheStepThatFailed) {
  struct Case {
    Call kind;
    long at;  // the call of that kind within the commit
    Operation operation;
  };
  const Case cases[] = {{Call::Stat, 1, Operation::Stat},
                        {Call::Sync, 1, Operation::Sync},
                        {Call::Rename, 1, Operation::Rename}};
  const std::string target = dir.at("b.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::callName(c.kind));
    testsupport::writeText(target, "old");
    Replacement r;
    ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
    ASSERT_EQ(write(r.stream, "new", 3), 3u);
    testsupport::FaultInjector faults({c.kind, c.at, EIO});
    faults.install();
    const Error e = commitReplacement(r);
    EXPECT_EQ(e.operation, c.operation);
    EXPECT_EQ(e.path, target);
    EXPECT_EQ(e.reason, EIO);
    EXPECT_EQ(testsupport::readText(target), "old");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
  }
}

TEST_F(ReplacementTest, RefusesWhatAPlainOpenWouldRefuse) {
  Replacement r;
  EXPECT_EQ(beginReplacement(dir.at("missing/b.txt").c_str(), "wb", r).status, OpenStatus::NotFound);
  EXPECT_EQ(beginReplacement("", "wb", r).stream, nullptr);
  fs::create_directory(dir.at("sub"));
  EXPECT_EQ(beginReplacement(dir.at("sub").c_str(), "wb", r).stream, nullptr);
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace sysio
