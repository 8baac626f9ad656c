// Every fault point of a file copy of three blocks and a part. After each
// trial the target is the old file or the whole copy (with the source's time
// when the copy reports success and the time could be read), no temporary
// file is left, the source is unchanged and unlocked, and the next copy
// succeeds.

#include <gtest/gtest.h>

#include <filesystem>

#include "filestreams/copy_file.h"
#include "sysio/file_time.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_enumeration.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"
#include "testsupport/lock_probe.h"

namespace filestreams {
namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::FaultPlan;

class CopyFileFaultTest : public testsupport::DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    source = hostPath("MWORK/SOURCE.DAT");
    target = hostPath("MWORK/TARGET.DAT");
    content.resize(3 * copyBlockSize + 1234);
    for (std::size_t i = 0; i < content.size(); ++i)
      content[i] = static_cast<std::uint8_t>(i * 31 + i / 977);
    testsupport::writeBytes(source, content);
    fs::last_write_time(source, fs::file_time_type::clock::now() - std::chrono::hours(30));
    sourceTime = fs::last_write_time(source);
  }

  long trial(const std::vector<FaultPlan>& plans, const std::string& label) {
    SCOPED_TRACE(label);
    const Bytes old = testsupport::bytesOf("the old target");
    testsupport::writeBytes(target, old);
    testsupport::FaultInjector injector(plans);
    injector.install();
    const bool copied = copyFile(source.c_str(), target.c_str());
    sysio::setFaultHook(nullptr);

    const Bytes now = testsupport::readBytes(target);
    if (copied) {
      EXPECT_EQ(now, content) << "a reported copy is whole";
      const bool timeFault = !plans.empty() && plans[0].kind == sysio::Call::Time;
      if (!timeFault) {
        EXPECT_EQ(fs::last_write_time(target), sourceTime);
      }
    } else {
      EXPECT_EQ(now, old) << "a failed copy leaves the old target";
    }
    EXPECT_EQ(testsupport::readBytes(source), content);
    EXPECT_TRUE(testsupport::lockFree(source));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(hostPath("MWORK"))) ++entries;
    EXPECT_EQ(entries, 2u) << "no temporary file is left";
    EXPECT_TRUE(copyFile(source.c_str(), target.c_str())) << "the next copy succeeds";
    EXPECT_EQ(testsupport::readBytes(target), content);
    return injector.injected();
  }

  std::string source, target;
  Bytes content;
  fs::file_time_type sourceTime;
};

TEST_F(CopyFileFaultTest, EveryFaultPointLeavesTheOldTargetOrTheWholeCopy) {
  const testsupport::PointsPerKind points = testsupport::enumerateStandardScenarios(
      "file copy", [&](const std::vector<FaultPlan>& plans, const std::string& label) {
        return trial(plans, label);
      });
  // The hosts differ: where DOS paths are mapped onto a POSIX tree, each
  // lookup of a component is a stat call and a deny-write open takes the
  // share marker's lock; where they are used as they are, the replacement
  // looks at the old file and its temporary through handles, a call apiece.
  // POSIX also opens, syncs and closes the target's directory after the
  // rename, so that the rename is on disk; Windows has no such call. And
  // POSIX walks the target's path itself, a lookup per component and an
  // open and release per directory, so that no link planted on the way is
  // followed.
  const testsupport::PointsPerKind mapped{{"open", 3},   {"lock", 10}, {"read", 4}, {"write", 4},
                                          {"sync", 2},   {"stat", 41}, {"seek", 0}, {"rename", 1},
                                          {"remove", 0}, {"close", 3}, {"time", 2}};
  const testsupport::PointsPerKind asGiven{{"open", 2},   {"lock", 9},  {"read", 4}, {"write", 4},
                                           {"sync", 1},   {"stat", 25}, {"seek", 0}, {"rename", 1},
                                           {"remove", 0}, {"close", 2}, {"time", 2}};
  EXPECT_EQ(points, testsupport::hostHas(testsupport::HostNeed::DosPathMapping) ? mapped : asGiven);
}

}  // namespace
}  // namespace filestreams
