#pragma once
// A GoogleTest fixture for tests of the data-file layer: a fresh system
// directory, a retry policy of milliseconds, a fatal-error handler that
// records instead of exiting, and afterwards the data layer's and the
// platform layer's state put back as at process start.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/fatal_error.h"
#include "sysio/retry_policy.h"
#include "testsupport/temp_dir.h"

namespace testsupport {

// Messages the recording handler received, newest last.
std::vector<std::string>& fatalMessages();
void recordFatalError(const char* format, ...);

class DataFilesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The system directory as a DOS path, and a host path inside it.
  std::string dosPath(const std::string& relative) const;
  std::string hostPath(const std::string& relative) const { return dir.at(relative); }

  TempDir dir;
};

}  // namespace testsupport
