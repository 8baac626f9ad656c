#include "sysio/replacement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "sysio/lock.h"
#include "sysio/replacement_test_fixture.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/lock_probe.h"

namespace sysio {
namespace {

namespace fs = std::filesystem;

// Text mode is the DOS one on every host: the line end is written as CR LF.
TEST_F(ReplacementTest, TargetChangesOnlyAtCommit) {
  struct Case {
    const char* mode;
    const char* written;
    const char* stored;
  };
  const Case cases[] = {{"wb", "new!", "new!"}, {"wt", "new\n", "new\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    testsupport::writeText(target, "old");
    Replacement r;
    ASSERT_NE(beginReplacement(target.c_str(), c.mode, r).stream, nullptr);
    EXPECT_FALSE(r.inPlace);
    ASSERT_EQ(write(r.stream, c.written, 4), 4u);
    EXPECT_EQ(testsupport::readText(target), "old");
    EXPECT_FALSE(commitReplacement(r));
    EXPECT_EQ(testsupport::readText(target), c.stored);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
    EXPECT_EQ(openStreamCount(), 0u);
  }
}

TEST_F(ReplacementTest, ANewTargetIsMovedIntoPlace) {
  Replacement r;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
  ASSERT_EQ(write(r.stream, "new", 3), 3u);
  EXPECT_FALSE(commitReplacement(r));
  EXPECT_EQ(testsupport::readText(target), "new");
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST_F(ReplacementTest, AbandonLeavesTheOldFileAndNoTemporary) {
  testsupport::writeText(target, "old");
  Replacement r;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
  write(r.stream, "partial", 7);
  abandonReplacement(r);
  EXPECT_EQ(testsupport::readText(target), "old");
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST_F(ReplacementTest, ExitCleanupRemovesPendingTemporaries) {
  Replacement r;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
  closeStream(r.stream);
  abandonAllReplacements();
  EXPECT_EQ(entriesIn(dir.path()), 0u);
}

// The stop handler removes names and closes nothing. On Windows a name whose
// removal waits for its last handle goes with the process; here the streams
// are closed afterwards, by abandons that have no name left to remove.
TEST_F(ReplacementTest, TheStopPathRemovesEveryPendingTemporaryAndMayRunTwice) {
  Replacement a, b;
  ASSERT_NE(beginReplacement(dir.at("a.txt").c_str(), "wb", a).stream, nullptr);
  ASSERT_NE(beginReplacement(target.c_str(), "wb", b).stream, nullptr);
  EXPECT_EQ(entriesIn(dir.path()), 2u);
  removePendingTemporariesNow();
  removePendingTemporariesNow();
  a.tempPath.clear();
  b.tempPath.clear();
  abandonReplacement(a);
  abandonReplacement(b);
  EXPECT_EQ(entriesIn(dir.path()), 0u);
  EXPECT_EQ(openStreamCount(), 0u);
}

// The lock is what tells a later run that this temporary is still being
// written; it lasts until the temporary is gone.
TEST_F(ReplacementTest, PendingTemporaryIsHeldUnderALock) {
  testsupport::writeText(target, "old");
  Replacement r;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
  EXPECT_FALSE(testsupport::lockFree(r.tempPath));
  EXPECT_TRUE(testsupport::lockFree(target));
  ASSERT_FALSE(commitReplacement(r));
  EXPECT_TRUE(testsupport::lockFree(target));
}

// A writer that locks and unlocks its own bytes as it writes them, as a copy
// does block by block, still holds its temporary: a second writer of the
// same target must not take it for a killed run's leftover.
TEST_F(ReplacementTest, TemporaryStaysLiveWhileItsWriterLocksItsOwnBytes) {
  Replacement first;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", first).stream, nullptr);
  ASSERT_TRUE(tryLock(first.stream, 0, 4096, LockKind::Exclusive));
  unlock(first.stream, 0, 4096);
  EXPECT_FALSE(testsupport::lockFree(first.tempPath));
  Replacement second;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", second).stream, nullptr);
  EXPECT_TRUE(fs::exists(first.tempPath));
  abandonReplacement(second);
  ASSERT_FALSE(commitReplacement(first));
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// A scan of another run may take the new temporary's lock first; the writer
// then starts over under a new name and leaves nothing of the first behind.
TEST_F(ReplacementTest, TemporaryWhoseLockIsTakenFirstIsReplacedByANewOne) {
  testsupport::FaultInjector faults({Call::Lock, 1, EAGAIN});
  faults.install();
  Replacement r;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
  EXPECT_EQ(faults.calls(Call::Lock), 2);
  EXPECT_EQ(entriesIn(dir.path()), 1u);
  EXPECT_FALSE(testsupport::lockFree(r.tempPath));
  ASSERT_FALSE(commitReplacement(r));
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// Only an unlocked file named as a temporary of this target is a leftover;
// a live writer's, a directory and every other name stay.
TEST_F(ReplacementTest, BeginRemovesOnlyTheStaleTemporariesOfItsTarget) {
  struct Entry {
    const char* name;
    bool removed;
  };
  const Entry entries[] = {
      {".b.txt.Ab3xZ9", true},  {".b.txt.Ab3xZ", false},  {".b.txt.Ab3x-9", false},
      {".c.txt.Ab3xZ9", false}, {"b.txt.Ab3xZ9x", false}, {".b.txt.Ab3xZ9.x", false},
      {".b.txt.locked", false}, {".b.txt.subdir", false},
  };
  for (const Entry& e : entries) testsupport::writeText(dir.at(e.name), "left");
  Stream* holder = openStream(dir.at(".b.txt.locked").c_str(), "r+b", Share::DenyNone).stream;
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(tryLock(holder, 0, 0xFFFFFFFF, LockKind::Exclusive));  // whichever byte it holds
  fs::remove(dir.at(".b.txt.subdir"));
  fs::create_directory(dir.at(".b.txt.subdir"));

  Replacement r;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
  for (const Entry& e : entries)
    EXPECT_EQ(fs::exists(fs::symlink_status(dir.at(e.name))), !e.removed) << e.name;
  ASSERT_FALSE(commitReplacement(r));
  unlock(holder, 0, 0xFFFFFFFF);
  closeStream(holder);
}

// A name of up to the hosts' 255 a component is replaced like any other: its
// temporary's name is cut to fit, and a killed run's temporary of that form
// is still found and removed, while one of a shorter name is not taken for it.
TEST_F(ReplacementTest, ATargetWithTheLongestNameIsReplacedAndItsStaleTemporaryFound) {
  for (const std::size_t length : {247u, 248u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    const std::string path = dir.at(name);
    const std::string cutStem = "." + name.substr(0, 247) + ".";
    const std::string stale = cutStem + "Ab3xZ9";
    const std::string other = "." + std::string(246, 'n') + ".Ab3xZ9";
    testsupport::writeText(path, "old");
    testsupport::writeText(dir.at(stale), "left");
    testsupport::writeText(dir.at(other), "another target's");
    const WholeReplacement replaced = replaceWhole(path.c_str(), "wb", "new");
    EXPECT_TRUE(replaced.opened);
    EXPECT_FALSE(replaced.error) << replaced.error.reason;
    EXPECT_EQ(testsupport::readText(path), "new");
    EXPECT_FALSE(fs::exists(dir.at(stale)));
    EXPECT_TRUE(fs::exists(dir.at(other)));
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
  }
}

// The step of a commit that fails names the error, on the target as given;
// the old file stays and the temporary goes. The first Stat looks at the old
// file, the second hands its identity on (its owner on POSIX, its attributes
// on Windows).
TEST_F(ReplacementTest, CommitErrorNamesTheStepThatFailed) {
  struct Case {
    Call kind;
    long at;  // the call of that kind within the commit
    Operation operation;
  };
  const Case cases[] = {{Call::Stat, 1, Operation::Stat},
                        {Call::Stat, 2, Operation::Stat},
                        {Call::Sync, 1, Operation::Sync},
                        {Call::Rename, 1, Operation::Rename}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::callName(c.kind) + std::string(" ") + std::to_string(c.at));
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
    EXPECT_EQ(faults.calls(Call::Rename), c.kind == Call::Rename ? 1 : 0);
    EXPECT_EQ(testsupport::readText(target), "old");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
  }
}

TEST_F(ReplacementTest, RefusesWhatAPlainOpenWouldRefuse) {
  Replacement r;
  EXPECT_EQ(beginReplacement(dir.at("missing/b.txt").c_str(), "wb", r).status,
            OpenStatus::NotFound);
  EXPECT_EQ(beginReplacement("", "wb", r).stream, nullptr);
  fs::create_directory(dir.at("sub"));
  EXPECT_EQ(beginReplacement(dir.at("sub").c_str(), "wb", r).stream, nullptr);
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// A second name of the file cannot follow a rename: the file is rewritten
// through the stream, both names see the new text, and it is cut where the
// writing ended.
TEST_F(ReplacementTest, AFileWithASecondHardLinkIsRewrittenInPlace) {
  testsupport::writeText(target, "the old, longer text");
  const std::string other = dir.at("other.txt");
  fs::create_hard_link(target, other);
  Replacement r;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
  EXPECT_TRUE(r.inPlace);
  EXPECT_TRUE(r.tempPath.empty());
  ASSERT_EQ(write(r.stream, "new", 3), 3u);
  ASSERT_FALSE(commitReplacement(r));
  EXPECT_EQ(testsupport::readText(target), "new");
  EXPECT_EQ(testsupport::readText(other), "new");
  EXPECT_EQ(entriesIn(dir.path()), 2u);
}

// Written in place, the file is cut, flushed and closed; the first of those
// that fails names the error with the host's own reason, a close's included
// (a full disk may only show when the last bytes leave).
TEST_F(ReplacementTest, AnInPlaceCommitErrorCarriesTheHostsReason) {
  struct Case {
    Call kind;
    Operation operation;
  };
  const Case cases[] = {{Call::Sync, Operation::Sync}, {Call::Close, Operation::Close}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::callName(c.kind));
    fs::remove(dir.at("other.txt"));
    testsupport::writeText(target, "old");
    fs::create_hard_link(target, dir.at("other.txt"));
    Replacement r;
    ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
    ASSERT_TRUE(r.inPlace);
    ASSERT_EQ(write(r.stream, "new", 3), 3u);
    testsupport::FaultInjector faults({c.kind, 1, ENOSPC});
    faults.install();
    const Error e = commitReplacement(r);
    EXPECT_EQ(e.operation, c.operation);
    EXPECT_EQ(e.path, target);
    EXPECT_EQ(e.reason, ENOSPC);
    EXPECT_EQ(openStreamCount(), 0u);
  }
}

// A target that holds what would be written is left as it is, its time
// included; any difference, a missing target or a text mode's line ends
// missing from it, and it is replaced.
TEST_F(ReplacementTest, AnUnchangedTargetIsLeftAlone) {
  struct Case {
    const char* name;
    const char* stored;  // nullptr: no target
    const char* mode;
    const char* written;
    const char* after;  // what the target holds then
    bool unchanged;
  };
  const Case cases[] = {
      {"same bytes", "same", "wb", "same", "same", true},
      {"same text", "one\r\ntwo", "wt", "one\ntwo", "one\r\ntwo", true},
      {"line ends differ", "one\ntwo", "wt", "one\ntwo", "one\r\ntwo", false},
      {"one byte differs", "samf", "wb", "same", "same", false},
      {"longer", "same", "wb", "same!", "same!", false},
      {"shorter", "same!", "wb", "same", "same", false},
      {"empty target", "", "wb", "same", "same", false},
      {"missing target", nullptr, "wb", "same", "same", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(target);
    // As the host keeps it: a time set is read back at the host's resolution.
    fs::file_time_type old{};
    if (c.stored != nullptr) {
      testsupport::writeText(target, c.stored);
      fs::last_write_time(target, fs::file_time_type::clock::now() - std::chrono::hours(1));
      old = fs::last_write_time(target);
    }
    const KeptOrReplaced r = replaceWholeIfChanged(target.c_str(), c.mode, c.written);
    EXPECT_TRUE(r.replaced.opened);
    EXPECT_FALSE(r.replaced.error);
    EXPECT_EQ(r.unchanged, c.unchanged);
    EXPECT_EQ(fs::last_write_time(target) == old, c.unchanged);
    EXPECT_EQ(testsupport::readText(target), c.after);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
    EXPECT_EQ(openStreamCount(), 0u);
  }
}

TEST_F(ReplacementTest, AnUnchangedReplacementRefusesWhatReplaceWholeRefuses) {
  fs::create_directory(dir.at("sub"));
  const KeptOrReplaced r = replaceWholeIfChanged(dir.at("sub").c_str(), "wb", "");
  EXPECT_FALSE(r.replaced.opened);
  EXPECT_FALSE(r.unchanged);
}

}  // namespace
}  // namespace sysio
