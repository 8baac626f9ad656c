#include "testsupport/data_files_fixture.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "datafiles/byte_locks.h"
#include "datafiles/data_state.h"
#include "sysio/sysio_state.h"

namespace testsupport {

std::vector<std::string>& fatalMessages() {
  static std::vector<std::string> messages;
  return messages;
}

void recordFatalError(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // A message longer than 1023 characters is cut there, still null-terminated.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  fatalMessages().emplace_back(buffer);
}

void DataFilesTest::SetUp() {
  datafiles::resetDataState();
  sysio::resetSysioState();
  sysio::setRetryPolicy({5, 2});
  fatalMessages().clear();
  datafiles::fatalError = recordFatalError;
  std::filesystem::create_directories(dir.path() / "MWORK");
  std::snprintf(datafiles::systemDir, sizeof datafiles::systemDir, "%s", dir.str().c_str());
  datafiles::shareActive = 1;
}

void DataFilesTest::TearDown() {
  datafiles::resetDataState();
  sysio::resetSysioState();
}

std::string DataFilesTest::dosPath(const std::string& relative) const {
  std::string p = dir.str() + "\\" + relative;
  return p;
}

}  // namespace testsupport
