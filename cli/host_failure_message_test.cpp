// The messages of commands whose host calls fail: each names the step that
// failed and the file it concerned, not only the host's reason. The commands
// run in this process, so that the fault hook can fail the step chosen.

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli/command_registry.h"
#include "cli/index_rebuild.h"
#include "cli/whoson_targets.h"
#include "datafiles/catalogue.h"
#include "sysio/error.h"
#include "sysio/stream.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/sample_system.h"

namespace cli {
namespace {

using testsupport::Call;
using testsupport::FaultInjector;
using testsupport::FaultPlan;

struct Case {
  FaultPlan fault;
  // $S the source, $T the target, $R the text of the fault's reason (the
  // host's C library words it).
  std::string message;
};

std::string spelled(const Case& c, const std::string& source, const std::string& target) {
  std::string out = c.message;
  const std::pair<const char*, std::string> fills[] = {
      {"$S", source}, {"$T", target}, {"$R", sysio::reasonText(c.fault.error)}};
  for (const auto& [mark, text] : fills)
    for (std::size_t at = out.find(mark); at != std::string::npos;
         at = out.find(mark, at + text.size()))
      out.replace(at, 2, text);
  return out;
}

// What action wrote on standard error while fault was armed, and its status.
std::string errorsOf(const FaultPlan& fault, const std::function<int()>& action, int& status) {
  FaultInjector faults(fault);
  faults.install();
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  status = action();
  testing::internal::GetCapturedStdout();
  return testing::internal::GetCapturedStderr();
}

using HostFailureMessageTest = testsupport::DataFilesTest;

TEST_F(HostFailureMessageTest, ACopyNamesTheStepAndTheFile) {
  const std::string source = hostPath("source.dat"), target = hostPath("target.dat");
  const Case cases[] = {
      {{Call::Read, 1, EIO}, "bbsdata: cannot copy $S to $T: cannot read $S: $R\n"},
      {{Call::Sync, 1, ENOSPC}, "bbsdata: cannot copy $S to $T: cannot flush $T to disk: $R\n"},
      {{Call::Rename, 1, EIO}, "bbsdata: cannot copy $S to $T: cannot put $T in place: $R\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::callName(c.fault.kind));
    testsupport::writeText(source, "new bytes");
    testsupport::writeText(target, "old");
    GlobalOptions options;
    CommandRegistry registry(options);
    CLI::App app;
    addCopyCommand(app, registry);
    app.parse(std::vector<std::string>{target, source, "copy"});
    ASSERT_TRUE(registry.texts().convert(false));
    const Action* copy = registry.chosen(app);
    ASSERT_NE(copy, nullptr);
    int status = 0;
    EXPECT_EQ(errorsOf(c.fault, *copy, status), spelled(c, source, target));
    EXPECT_EQ(status, exitUnusable);
    EXPECT_EQ(testsupport::readText(target), "old");
  }
}

TEST_F(HostFailureMessageTest, APageOrFeedNamesTheStepAndTheFile) {
  const std::string target = hostPath("whoson.html");
  const Case cases[] = {
      {{Call::Sync, 1, ENOSPC},
       "bbsdata: $T: not written; the page is as it was (cannot flush $T to disk: $R)\n"},
      {{Call::Rename, 1, EIO},
       "bbsdata: $T: not written; the page is as it was (cannot put $T in place: $R)\n"},
      {{Call::Write, 1, EFBIG},
       "bbsdata: $T: not written; the page is as it was (cannot write $T: $R)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::callName(c.fault.kind));
    testsupport::writeText(target, "old");
    WhosonTargets targets;
    targets.html = target;
    int status = 0;
    const std::string errors = errorsOf(
        c.fault, [&] { return writeTargets(targets, WhosonSnapshot{}); }, status);
    EXPECT_EQ(errors, spelled(c, "", target));
    EXPECT_EQ(status, exitUnusable);
    EXPECT_EQ(testsupport::readText(target), "old");
  }
}

// The close is the last step of a create: a full disk may show only there.
TEST_F(HostFailureMessageTest, ACreateWhoseCloseFailsNamesTheCloseAndTheFile) {
  GlobalOptions options;
  CommandRegistry registry(options);
  CLI::App app;
  addDefaultsCommands(app, registry);
  app.parse(std::vector<std::string>{"init-system"});
  const Action* initSystem = registry.chosen(app);
  ASSERT_NE(initSystem, nullptr);
  int status = 0;
  const Case c{{Call::Close, 1, ENOSPC},
               "bbsdata: cannot close $T: $R; its defaults may not be on disk\n"};
  EXPECT_EQ(errorsOf(c.fault, *initSystem, status), spelled(c, "", dosPath("SYSDAT1.DAT")));
  EXPECT_EQ(status, exitUnusable);
}

// The lock calls an open for reading and writing makes (where a host marks
// share modes with a lock, its look at the mark), counted on a scratch file.
long locksOfAnOpenForWriting(const std::string& scratch) {
  testsupport::writeText(scratch, "");
  FaultInjector counter;
  counter.install();
  sysio::closeStream(sysio::openStream(scratch.c_str(), "r+b", sysio::Share::DenyNone).stream);
  return counter.calls(Call::Lock);
}

// The first index is the real names' (USERS.IDX), held and put in place
// first: once it is open, its add lock is the first lock asked for and its
// whole-file lock the second.
TEST_F(HostFailureMessageTest, AnIndexRebuildNamesTheStepAndTheFile) {
  const long opening = locksOfAnOpenForWriting(hostPath("scratch.dat"));
  testsupport::SampleSystem system = testsupport::demoSystem("");
  system.nameIndexes = true;
  testsupport::writeSampleSystem(system, dir.str(), "");
  const std::string index = dosPath("MWORK\\USERS.IDX");
  const testsupport::Bytes before = testsupport::readBytes(hostPath("MWORK/USERS.IDX"));
  const Case cases[] = {
      {{Call::Sync, 1, ENOSPC},
       "bbsdata: $T: not rebuilt (cannot flush $T to disk: $R); the old index is as it was\n"},
      {{Call::Rename, 1, EIO},
       "bbsdata: $T: not rebuilt (cannot put $T in place: $R); the old index is as it was\n"},
      {{Call::Lock, opening + 1, EIO},
       "bbsdata: $T: not rebuilt (cannot lock $T: $R); the old index is as it was\n"},
      {{Call::Lock, opening + 2, EIO},
       "bbsdata: $T: not rebuilt (cannot lock $T: $R); the old index is as it was\n"},
      {{Call::Read, 1, EIO},
       "bbsdata: $T: not rebuilt (cannot read $T: $R); the old index is as it was\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::callName(c.fault.kind) + std::string(" ") +
                 std::to_string(c.fault.at));
    int status = 0;
    const std::string errors = errorsOf(
        c.fault, [] { return rebuildIndexes(GlobalOptions{}, true); }, status);
    EXPECT_EQ(errors, spelled(c, "", index));
    EXPECT_EQ(status, exitUnusable);
    EXPECT_EQ(testsupport::readBytes(hostPath("MWORK/USERS.IDX")), before);
    datafiles::closeDataFiles();
  }
}

}  // namespace
}  // namespace cli
