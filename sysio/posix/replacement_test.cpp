#include "sysio/replacement.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/file_bytes.h"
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
  EXPECT_EQ(commitReplacement(r), 0);
  EXPECT_EQ(testsupport::readText(dir.at("b.txt")), "new!");
  EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST_F(ReplacementTest, KeepsThePermissionBitsOfTheOldFile) {
  testsupport::writeText(dir.at("b.txt"), "old");
  fs::permissions(dir.at("b.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Replacement r;
  ASSERT_NE(beginReplacement(dir.at("b.txt").c_str(), "wb", r).stream, nullptr);
  ASSERT_EQ(commitReplacement(r), 0);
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
