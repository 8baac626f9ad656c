// Both programs started under a small address-space limit (RLIMIT_AS), as a
// tight container or a careless ulimit starts them on a large system: a
// shortage of memory is told and ends with status 1, never with an uncaught
// exception's abort (status 134), and leaves no temporary behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/end_to_end_fixture.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;

// From where both programs run whole on this system down to where they
// cannot even be loaded; the limits between run them short of memory.
constexpr int limitsKiB[] = {49152, 24576, 16384, 12288, 8192, 6144};

std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class OutOfMemoryTest : public BbsdataTest {
 protected:
  // The program with its arguments, started by a shell under the limit.
  Outcome underLimit(int kib, const std::string& program, std::vector<std::string> args) const {
    args.insert(args.begin(),
                {"-c", "ulimit -v " + std::to_string(kib) + "; exec \"$0\" \"$@\"", program});
    return runProgram("/bin/sh", args, work());
  }
};

TEST_F(OutOfMemoryTest, ShortageOfMemoryIsToldAndEndsWithStatus1) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::MemoryLimit);
  // valgrind follows the programs, and cannot itself start under these limits.
  if (const char* preload = std::getenv("LD_PRELOAD");
      preload != nullptr && std::string(preload).find("vgpreload") != std::string::npos)
    GTEST_SKIP() << "valgrind needs more address space than these limits give";
  testsupport::SampleSystem s = testsupport::largeSystem(20000, 20000, 500, 5);
  s.bulletinPath = at("ONLINE.TXT");
  testsupport::writeSampleSystem(s, system(), work());
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {BBSDATA_BINARY, {"--system", system(), "index", "rebuild"}, "bbsdata: out of memory\n"},
      {BBSDATA_BINARY, {"--system", system(), "index", "check"}, "bbsdata: out of memory\n"},
      {TARVELIN_BINARY, {}, "ERROR: Out of memory!\n"},
  };
  bool anyStarted = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(fs::path(c.program).filename().string() +
                 (c.args.empty() ? "" : " " + c.args[2] + " " + c.args[3]));
    bool started = false;
    int shortOfMemory = 0;
    for (const int kib : limitsKiB) {
      // A limit below what loading the program takes says nothing of it.
      if (underLimit(kib, c.program, {"--version"}).status != 0) continue;
      started = true;
      const Outcome r = underLimit(kib, c.program, c.args);
      if (r.status == 0) continue;
      ++shortOfMemory;
      EXPECT_EQ(r.status, 1) << kib << " KiB: " << r.err;
      EXPECT_EQ(r.err, c.message) << kib << " KiB";
      for (const std::string& dir : {work(), system() + "/MWORK"})
        for (const std::string& name : entriesOf(dir))
          EXPECT_NE(name[0], '.') << kib << " KiB: a temporary is left: " << name;
    }
    if (started) {
      EXPECT_GT(shortOfMemory, 0) << "no limit ran it short of memory";
    }
    anyStarted = anyStarted || started;
  }
  if (!anyStarted)
    GTEST_SKIP() << "no limit here lets the programs start (sanitizers reserve more)";
}

}  // namespace
}  // namespace cli::test
