// What the POSIX streams do that the host decides: what is not a regular
// file there. The rules that hold on every host are tested in
// sysio/stream_test.cpp.

#include "sysio/stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "sysio/testing/child_process.h"
#include "sysio/testing/test_files.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace sysio {
namespace {

class PosixStreamTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
};

// Each open runs in a child with a deadline: an open that blocks on a FIFO
// without a writer fails the case instead of hanging the suite.
TEST_F(PosixStreamTest, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
  namespace fs = std::filesystem;
  fs::create_directory(dir.at("directory"));
  ASSERT_TRUE(test::makeFifo(dir.at("fifo")));
  ASSERT_TRUE(test::makeSocket(dir.at("socket")));
  fs::create_symlink("/dev/null", dir.at("device"));
  testsupport::writeText(dir.at("file"), "data");
  fs::create_symlink(dir.at("file"), dir.at("link"));
  struct Case {
    const char* name;
    bool opens;  // a regular file, also through a symlink, is what nodes use
  };
  const Case cases[] = {{"directory", false}, {"fifo", false}, {"socket", false},
                        {"device", false},    {"file", true},  {"link", true}};
  for (const Case& c : cases) {
    for (const char* mode : {"rb", "rt", "r+b", "w+b", "wb"}) {
      const std::string path = dir.at(c.name);
      const int outcome =
          test::waitChildFor(test::spawnChild([&] {
                               const std::size_t before = openStreamCount();
                               const OpenResult r = openStream(path.c_str(), mode, Share::DenyNone);
                               if (r.status == OpenStatus::Opened)
                                 return closeStream(r.stream) ? 11 : 10;
                               if (openStreamCount() != before || r.stream != nullptr) return 12;
                               if (r.status != OpenStatus::Refused) return 13;
                               if (std::string(c.name) == "directory" && r.error.reason != EISDIR)
                                 return 14;
                               return r.error.reason != 0 ? 0 : 15;
                             }),
                             2000);
      EXPECT_EQ(outcome, c.opens ? 10 : 0) << c.name << " " << mode;
    }
    if (c.opens) testsupport::writeText(dir.at("file"), "data");  // "wb" emptied it
  }
  EXPECT_STREQ(reasonText(notRegularFile), "not a regular file");
}

}  // namespace
}  // namespace sysio
