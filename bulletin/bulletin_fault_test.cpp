// Every fault point of a bulletin run. Each trial runs the program's own
// sequence (readConfiguration, then writing the bulletin) in a child process,
// as the operator's run would, with one fault armed; the parent then checks
// that the failure was reported or absorbed, that no lock was left held when
// the run gave up or finished, that the data files are as they were, that no
// partial bulletin or temporary file stays, and that the next run succeeds.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "bulletin/bulletin_writer.h"
#include "bulletin/configuration.h"
#include "datafiles/catalogue.h"
#include "datafiles/fatal_error.h"
#include "datafiles/text_field.h"
#include "sysio/replacement.h"
#include "sysio/testing/child_process.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_enumeration.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"
#include "testsupport/lock_probe.h"
#include "testsupport/sample_system.h"

namespace bulletin {
namespace {

namespace fs = std::filesystem;
using testsupport::FaultInjector;
using testsupport::FaultPlan;

// Exit statuses of a trial's child besides the program's own 0 and 1.
constexpr int notOpenedStatus = 10;
constexpr int notWrittenStatus = 11;

// State of the child process, reached from its exit paths.
struct ChildRun {
  FaultInjector injector;
  std::string dir;
  std::string reportPath;
  bool lockHeld = false;
};
ChildRun* child = nullptr;

void probeLocks() {
  sysio::setFaultHook(nullptr);  // the probe's own calls are not under test
  if (!testsupport::lockedFiles(child->dir).empty()) child->lockHeld = true;
}

void writeReport() {
  std::ofstream report(child->reportPath);
  report << child->injector.injected() << ' ' << (child->lockHeld ? "held" : "free");
  for (int k = 0; k < sysio::callKinds; ++k)
    report << ' ' << child->injector.calls(static_cast<sysio::Call>(k));
}

// The run gives up here: every lock must already be gone.
void fatalAfterProbe(const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  probeLocks();
  datafiles::defaultFatalError("%s", message);
}

// The status of a child whose output could not be redirected: no run's.
constexpr int unredirectedStatus = 91;

int runProgram(const std::string& dir, const std::vector<FaultPlan>& plans) {
  if (!std::freopen((dir + "/../out.txt").c_str(), "w", stdout) ||
      !std::freopen((dir + "/../err.txt").c_str(), "w", stderr))
    return unredirectedStatus;
  fs::current_path(dir);
  static ChildRun run;
  child = &run;
  run.dir = dir;
  run.reportPath = dir + "/../report.txt";
  std::atexit(writeReport);
  datafiles::fatalError = fatalAfterProbe;
  for (const FaultPlan& p : plans) run.injector.add(p);
  run.injector.install();

  readConfiguration();
  const WriteStatus status =
      writeBulletinTo(bulletinConfig.outputPath, parseNameMode(bulletinConfig.nameMode()));
  probeLocks();
  writeReport();
  switch (status) {
    case WriteStatus::Written:
      return 0;
    case WriteStatus::NotOpened:
      return notOpenedStatus;
    case WriteStatus::NotWritten:
      return notWrittenStatus;
  }
  return 2;
}

struct TrialResult {
  int status = -1;
  long injected = 0;
  bool lockHeld = false;
  std::vector<long> calls;
  std::string out, err;
};

std::string fileText(const fs::path& p) { return testsupport::readText(p.string()); }

class BulletinFaultTest : public testsupport::DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    // Every trial runs the program's sequence in a copy of the test.
    TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
    system = dir.path() / "BBS";
    fs::create_directories(system);
    datafiles::systemDir[0] = '\0';
    auto sample = testsupport::demoSystem((system / "ONLINE.TXT").string());
    testsupport::writeSampleSystem(sample, system.string(), system.string());
    users = fileText(system / "MWORK/USERS.DAT");
    whoson = fileText(system / "MWORK/WHOSON.DAT");
    // The first run creates the data files the sample lacks; the second is
    // the run every trial repeats.
    ASSERT_EQ(trial({}).status, 0);
    const TrialResult second = trial({});
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    reference = fileText(system / "ONLINE.TXT");
    ASSERT_NE(reference.find("@PAUSE@"), std::string::npos);
    faultFreeCalls = second.calls;
  }

  TrialResult trial(const std::vector<FaultPlan>& plans) {
    std::ofstream(system / "ONLINE.TXT", std::ios::binary) << oldBulletin;
    const std::string d = system.string();
    TrialResult r;
    r.status =
        sysio::test::waitChild(sysio::test::spawnChild([&] { return runProgram(d, plans); }));
    std::ifstream report(dir.path() / "report.txt");
    std::string lock;
    report >> r.injected >> lock;
    r.lockHeld = lock == "held";
    for (long c; report >> c;) r.calls.push_back(c);
    r.out = fileText(dir.path() / "out.txt");
    r.err = fileText(dir.path() / "err.txt");
    fs::remove(dir.path() / "report.txt");
    return r;
  }

  // What every trial must leave, whatever its fault.
  void checkTrial(const TrialResult& r, const std::string& label) {
    SCOPED_TRACE(label);
    EXPECT_FALSE(r.lockHeld) << "a lock was still held when the run ended";
    const std::string bulletin = fileText(system / "ONLINE.TXT");
    if (r.status == 0) {
      EXPECT_EQ(bulletin, reference) << "a run that reports success wrote a complete bulletin";
    } else {
      EXPECT_EQ(bulletin, oldBulletin) << "a failed run leaves the old bulletin";
      const bool reported =
          (r.status == 1 && (r.out.find("Unable to ") != std::string::npos ||
                             r.err.find("ERROR: TARVELIN.CFG") != std::string::npos ||
                             r.err.find("ERROR: Line 5 of TARVELIN.CFG") != std::string::npos)) ||
          r.status == notOpenedStatus || r.status == notWrittenStatus;
      EXPECT_TRUE(reported) << "status " << r.status << " out: " << r.out << " err: " << r.err;
    }
    for (const auto& entry : fs::directory_iterator(system))
      EXPECT_NE(entry.path().filename().string().rfind(".ONLINE.TXT", 0), 0u)
          << "temporary file left: " << entry.path();
    EXPECT_EQ(fileText(system / "MWORK/USERS.DAT"), users);
    EXPECT_EQ(fileText(system / "MWORK/WHOSON.DAT"), whoson);
    const TrialResult next = trial({});
    EXPECT_EQ(next.status, 0) << "the next run succeeds";
    EXPECT_EQ(fileText(system / "ONLINE.TXT"), reference);
  }

  fs::path system;
  std::string users, whoson, reference;
  std::vector<long> faultFreeCalls;
  const std::string oldBulletin = "an older bulletin";
};

TEST_F(BulletinFaultTest, EveryFaultPointIsReportedOrAbsorbed) {
  const testsupport::PointsPerKind points = testsupport::enumerateStandardScenarios(
      "bulletin run", [&](const std::vector<FaultPlan>& plans, const std::string& label) {
        const TrialResult r = trial(plans);
        checkTrial(r, label);
        return r.injected;
      });
  // Every call of each kind that a fault-free run makes is reached.
  for (int k = 0; k < sysio::callKinds; ++k) {
    const char* kind = testsupport::callName(static_cast<sysio::Call>(k));
    EXPECT_GE(points.at(kind), faultFreeCalls.at(static_cast<std::size_t>(k))) << kind;
  }
  // The open, sync and close of the bulletin's directory after its rename
  // are one point each: the rename is on disk only with the directory. The
  // bulletin's path is walked by hand, a lookup per component and an open
  // and release per directory, so that no link planted on the way is
  // followed. The old bulletin is looked at and read before it is replaced:
  // its inspection, an open and a close. Before all that, the path is held
  // against USERS.DAT and WHOSON.DAT: a look at each open file and a lookup
  // of the path for each.
  const testsupport::PointsPerKind expected{
      {"open", 13}, {"lock", 12},  {"read", 4},   {"write", 1}, {"sync", 2}, {"stat", 127},
      {"seek", 2},  {"rename", 1}, {"remove", 0}, {"close", 7}, {"time", 0}};
  EXPECT_EQ(points, expected);
  std::printf("bulletin run: %ld distinct fault points\n", testsupport::totalPoints(points));
}

// The last step of a run, putting the bulletin in place, failing: reported,
// the old bulletin whole, the temporary gone, and the next run succeeds.
TEST_F(BulletinFaultTest, FailedRenameIsReportedAndLeavesTheOldBulletin) {
  for (const int error : {EXDEV, EIO, ENOSPC}) {
    const std::string label = std::string("rename fails with ") + std::strerror(error);
    const TrialResult r = trial({FaultPlan{sysio::Call::Rename, 1, error}});
    EXPECT_EQ(r.status, notWrittenStatus) << label << r.out << r.err;
    EXPECT_EQ(r.injected, 1) << label;
    checkTrial(r, label);
  }
}

// A temporary that cannot be removed after its rename failed stays, held by
// no one once the run ends; the next run removes it.
TEST_F(BulletinFaultTest, TemporaryThatCouldNotBeRemovedGoesWithTheNextRun) {
  const TrialResult r =
      trial({FaultPlan{sysio::Call::Rename, 1, EIO}, FaultPlan{sysio::Call::Remove, 1, EBUSY}});
  EXPECT_EQ(r.status, notWrittenStatus) << r.out << r.err;
  EXPECT_EQ(r.injected, 2);
  EXPECT_EQ(fileText(system / "ONLINE.TXT"), oldBulletin);
  const auto temporaries = [&] {
    long n = 0;
    for (const auto& entry : fs::directory_iterator(system))
      n += entry.path().filename().string().rfind(".ONLINE.TXT", 0) == 0;
    return n;
  };
  EXPECT_EQ(temporaries(), 1);
  const TrialResult next = trial({});
  EXPECT_EQ(next.status, 0);
  EXPECT_EQ(next.calls.at(static_cast<std::size_t>(sysio::Call::Remove)), 1);
  EXPECT_EQ(temporaries(), 0);
  EXPECT_EQ(fileText(system / "ONLINE.TXT"), reference);
}

// The exit hook removes a half-written bulletin even when the run ends through
// a fatal error while writing it: the list of pending temporary files must
// outlive the static destructors that run before the hook.
TEST_F(BulletinFaultTest, FatalErrorWhileWritingLeavesNoTemporaryFile) {
  const std::string target = (system / "ONLINE.TXT").string();
  const int status = sysio::test::waitChild(sysio::test::spawnChild([&] {
    datafiles::fatalError = datafiles::defaultFatalError;
    datafiles::copyBounded(datafiles::systemDir, sizeof datafiles::systemDir, system.string());
    datafiles::startDataFiles();
    sysio::Replacement pending;
    if (sysio::beginReplacement(target.c_str(), "wt", pending).stream == nullptr) return 2;
    sysio::write(pending.stream, "partial", 7);
    datafiles::fatalError("Unable to read: %s", "WHOSON.DAT");
    return 3;
  }));
  EXPECT_EQ(status, 1);
  for (const auto& entry : fs::directory_iterator(system))
    EXPECT_NE(entry.path().filename().string().rfind(".ONLINE.TXT", 0), 0u) << entry.path();
}

}  // namespace
}  // namespace bulletin
