#pragma once
// A watched file among the other files of its directory, as WHOSON.DAT lies
// in MWORK: the fixture of the watcher tests of both hosts, for both ways of
// watching, the host's notification and the polling fallback.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "sysio/file_watch.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace sysio {

// Long enough never to be reached by a change already made; a wait for one
// that is missed fails the test instead of hanging it.
inline constexpr int changeDeadlineMs = 10000;

class FileWatchTest : public ::testing::TestWithParam<WatchMethod> {
 protected:
  FileWatchTest() {
    std::filesystem::create_directories(dir.at("MWORK"));
    testsupport::writeText(file(), std::string(8192, 'a'));
    // An hour old, so that polling tells a write from the look the watcher
    // starts with, whatever the resolution of the host's clock.
    std::filesystem::last_write_time(
        file(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  std::string file() const { return dir.at("MWORK/WHOSON.DAT"); }
  std::unique_ptr<FileWatcher> watch() const { return watchFile(file().c_str(), GetParam()); }
  // A node rewriting one record in place: same size, same file.
  void rewriteInPlace(char fill) const {
    std::fstream f(file(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096);
    f << std::string(4096, fill);
  }

  testsupport::TempDir dir;
};

// The cases' names: "Notified" and "Polling".
inline std::string watchMethodName(const ::testing::TestParamInfo<WatchMethod>& info) {
  return info.param == WatchMethod::Best ? "Notified" : "Polling";
}

}  // namespace sysio
