#pragma once
// A directory of a test's own with one target in it, for the replacement
// tests of both hosts: what a replacement leaves behind is counted there.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>

#include "sysio/internal/replacement_steps.h"
#include "sysio/retry_policy.h"
#include "testsupport/temp_dir.h"

namespace sysio {

// Every entry of dir, a temporary left behind included.
inline std::size_t entriesIn(const std::filesystem::path& dir) {
  using std::filesystem::directory_iterator;
  return static_cast<std::size_t>(std::distance(directory_iterator(dir), directory_iterator()));
}

// How a target's host path splits for its temporaries: the prefix a
// temporary's name follows, the base name its stem is made of, and the
// directory the scan lists.
struct PathSplit {
  const char* path;
  const char* prefix;
  const char* base;
  const char* directory;
};

inline void expectSplits(std::initializer_list<PathSplit> cases) {
  for (const PathSplit& c : cases) {
    EXPECT_EQ(replacement_steps::directoryPrefix(c.path), c.prefix) << c.path;
    EXPECT_EQ(replacement_steps::baseName(c.path), c.base) << c.path;
    EXPECT_EQ(replacement_steps::directoryOf(c.path), c.directory) << c.path;
  }
}

class ReplacementTest : public ::testing::Test {
 protected:
  // A wait for a target held open elsewhere takes milliseconds.
  void SetUp() override {
    RetryPolicy quick;
    quick.attempts = 3;
    quick.delayMs = 5;
    quick.backOffMs = {1};
    setRetryPolicy(quick);
    target = dir.at("b.txt");
  }
  void TearDown() override { setRetryPolicy(RetryPolicy{}); }
  testsupport::TempDir dir;
  std::string target;  // not made: each test makes what it needs
};

}  // namespace sysio
