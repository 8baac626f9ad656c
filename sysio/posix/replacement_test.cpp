#include "sysio/replacement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "sysio/replacement_test_fixture.h"
#include "sysio/testing/test_files.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"

namespace sysio {
namespace {

namespace fs = std::filesystem;

TEST_F(ReplacementTest, KeepsThePermissionBitsOfTheOldFile) {
  testsupport::writeText(target, "old");
  // These bits are 0640. The temporary starts as mkostemp makes it, 0600, so group read survives
  // only if the commit copies the old mode.
  const fs::perms bits = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(target, bits);
  Replacement r;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
  ASSERT_FALSE(commitReplacement(r));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, bits);
}

// The rename is on disk only with its directory: a commit syncs the file
// before the rename and the directory after it. The directory's sync comes
// once the new file is in place, so when it cannot be had (the directory may
// not be opened, or its sync fails) the replacement still stands, reported
// as done.
TEST_F(ReplacementTest, TheDirectoryIsSyncedAfterTheRename) {
  struct Case {
    const char* name;
    testsupport::FaultPlan fault;
  };
  const Case cases[] = {
      {"no fault", {Call::Sync, 0, 0}},
      {"the directory cannot be opened", {Call::Open, 1, EACCES}},
      {"the directory's sync fails", {Call::Sync, 2, EIO}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::writeText(target, "old");
    Replacement r;
    ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
    ASSERT_EQ(write(r.stream, "new", 3), 3u);
    testsupport::FaultInjector faults(c.fault);
    faults.install();
    EXPECT_FALSE(commitReplacement(r));
    setFaultHook(nullptr);
    EXPECT_EQ(faults.calls(Call::Sync), c.fault.kind == Call::Open ? 1 : 2);
    EXPECT_EQ(faults.calls(Call::Open), 1);
    EXPECT_EQ(testsupport::readText(target), "new");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
  }
}

// A FIFO under a temporary's name is neither opened (the open for its lock
// would wait for a writer) nor removed.
TEST_F(ReplacementTest, AFifoUnderATemporarysNameStays) {
  // The suffix fifo00 has the six characters of a real temporary's, so the name alone does not
  // spare it.
  ASSERT_TRUE(test::makeFifo(dir.at(".b.txt.fifo00")));
  Replacement r;
  ASSERT_NE(beginReplacement(target.c_str(), "wb", r).stream, nullptr);
  EXPECT_TRUE(fs::exists(fs::symlink_status(dir.at(".b.txt.fifo00"))));
  ASSERT_FALSE(commitReplacement(r));
}

// The path is walked by hand, directory by directory, and lands where the
// kernel's own lookup would: through links to directories (relative, absolute,
// chained), and up through "..".
TEST_F(ReplacementTest, LinksOnTheWayLeadWhereTheKernelsLookupWould) {
  fs::create_directories(dir.at("real/inner"));
  fs::create_symlink("real", dir.at("rel"));
  fs::create_symlink(dir.at("real/inner"), dir.at("abs"));
  fs::create_symlink("rel/inner", dir.at("chain"));
  fs::create_symlink("../real/inner", dir.at("real/up"));
  struct Case {
    const char* given;
    const char* lands;
  };
  const Case cases[] = {
      {"rel/b.txt", "real/b.txt"},           {"abs/b.txt", "real/inner/b.txt"},
      {"chain/b.txt", "real/inner/b.txt"},   {"rel/inner/../c.txt", "real/c.txt"},
      {"real/up/d.txt", "real/inner/d.txt"}, {"abs/../e.txt", "real/e.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const WholeReplacement replaced = replaceWhole(dir.at(c.given).c_str(), "wb", c.given);
    ASSERT_FALSE(replaced.error) << replaced.error.reason;
    EXPECT_EQ(testsupport::readText(dir.at(c.lands)), c.given);
  }
  EXPECT_EQ(entriesIn(dir.at("real/inner")), 2u) << "no temporary is left";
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
  fs::create_symlink("dirloop", dir.at("dirloop"));
  testsupport::writeText(dir.at("file"), "a file");
  struct Case {
    const char* target;
    OpenStatus status;
    int error;
  };
  const Case cases[] = {
      {"sub", OpenStatus::Refused, EISDIR},
      {"to-sub", OpenStatus::Refused, EISDIR},
      {"fifo", OpenStatus::Refused, EPERM},
      {"socket", OpenStatus::Refused, EPERM},
      {"to-fifo", OpenStatus::Refused, EPERM},
      {"loop", OpenStatus::Refused, ELOOP},
      {"dangling", OpenStatus::NotFound, ENOENT},
      {"missing/b.txt", OpenStatus::NotFound, ENOENT},
      {"dirloop/b.txt", OpenStatus::Refused, ELOOP},
      {"file/b.txt", OpenStatus::NotFound, ENOTDIR},
      {"sub/..", OpenStatus::Refused, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Replacement r;
    const OpenResult result = beginReplacement(dir.at(c.target).c_str(), "wb", r);
    EXPECT_EQ(result.stream, nullptr);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error.reason, c.error);
  }
  EXPECT_EQ(entriesIn(dir.path()), 9u);
  EXPECT_TRUE(fs::is_empty(dir.at("sub")));
}

// A temporary is made, and the scan lists, in the directory of the target's
// host path: everything up to its last separator.
TEST(ReplacementPathTest, SplitsAHostPathAtItsLastSeparator) {
  expectSplits({
      {"dir/sub/ONLINE.TXT", "dir/sub/", "ONLINE.TXT", "dir/sub"},
      {"/ONLINE.TXT", "/", "ONLINE.TXT", "/"},
      {"ONLINE.TXT", "", "ONLINE.TXT", "."},
      {"C:ONLINE.TXT", "", "C:ONLINE.TXT", "."},  // a colon is a name's letter here
      {"dir\\ONLINE.TXT", "", "dir\\ONLINE.TXT", "."},
  });
}

}  // namespace
}  // namespace sysio
