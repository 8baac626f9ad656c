#pragma once
// Two opens of one file in the test process, as two nodes hold it: the
// fixture of the lock tests of both hosts, since locks belong to the open.

#include <gtest/gtest.h>

#include <string>

#include "sysio/stream.h"
#include "testsupport/temp_dir.h"

namespace sysio {

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.at("f.dat");
    a = openStream(path.c_str(), "w+b", Share::DenyNone).stream;
    b = openStream(path.c_str(), "r+b", Share::DenyNone).stream;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
  }
  void TearDown() override {
    closeStream(a);
    closeStream(b);
  }
  testsupport::TempDir dir;
  std::string path;
  Stream* a = nullptr;
  Stream* b = nullptr;
};

}  // namespace sysio
