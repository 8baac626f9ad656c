// Both programs against the process they are started in: standard
// descriptors closed by the shell, a file-size limit, and a stop signal in
// the middle of a lock wait. None of them may cost a data file or leave a
// temporary file behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "cli/end_to_end_fixture.h"
#include "datafiles/conf_user_record.h"
#include "datafiles/record_layout.h"
#include "sysio/lock.h"
#include "sysio/retry_policy.h"
#include "sysio/stream.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;
using sysio::test::ProgramSetup;
using sysio::test::StopSignal;
using testsupport::Bytes;

// Every file under dir with its bytes.
std::map<std::string, Bytes> filesUnder(const std::string& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).string()] =
          testsupport::readBytes(entry.path().string());
  return files;
}

// The files beside target named "." + its name + "." + anything: the
// temporaries of its replacement.
std::vector<std::string> temporariesOf(const std::string& target) {
  const fs::path t(target);
  const std::string prefix = "." + t.filename().string() + ".";
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(t.parent_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0)
      found.push_back(entry.path().string());
  return found;
}

// Polls until done() holds, for at most ten seconds.
bool eventually(const std::function<bool()>& done) {
  for (int waited = 0; waited < 5000; ++waited) {
    if (done()) return true;
    sysio::sleepMilliseconds(2);
  }
  return done();
}

// Whether process pid runs program and has file open (Linux: /proc). Before
// its exec the child still holds the test's own descriptors.
bool runsWithOpen(int pid, const std::string& program, const std::string& file) {
  std::error_code e;
  const fs::path proc = "/proc/" + std::to_string(pid);
  if (fs::read_symlink(proc / "exe", e) != fs::canonical(program, e)) return false;
  const fs::path wanted = fs::canonical(file, e);
  for (const auto& fd : fs::directory_iterator(proc / "fd", e))
    if (fs::read_symlink(fd.path(), e) == wanted) return true;
  return false;
}

// Whether process pid sleeps between two attempts of a lock wait (Linux:
// the kernel's wait channel, or where that is hidden, the state in
// /proc/pid/stat).
bool asleep(int pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::string channel;
  std::getline(std::ifstream(proc + "/wchan"), channel);
  if (!channel.empty() && channel != "0") return channel.find("nanosleep") != std::string::npos;
  std::ifstream stat(proc + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t end = line.rfind(')');  // the command name may hold blanks
  return end != std::string::npos && line.compare(end, 4, ") S ") == 0;
}

// A lock on a range of a file held by this process, as a node holds one in
// the middle of its update.
class HeldLock {
 public:
  HeldLock(const std::string& path, std::uint32_t length) : length_(length) {
    stream_ = sysio::openStream(path.c_str(), "r+b", sysio::Share::DenyNone).stream;
    held_ = stream_ != nullptr && sysio::tryLock(stream_, 0, length, sysio::LockKind::Exclusive);
  }
  ~HeldLock() {
    if (stream_ == nullptr) return;
    if (held_) sysio::unlock(stream_, 0, length_);
    sysio::closeStream(stream_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return held_; }

 private:
  sysio::Stream* stream_ = nullptr;
  std::uint32_t length_;
  bool held_ = false;
};

enum class Program { Tarvelin, Bbsdata };

const char* binary(Program p) { return p == Program::Tarvelin ? TARVELIN_BINARY : BBSDATA_BINARY; }

class ProcessGuardTest : public BbsdataTest {
 protected:
  // The demo system with TARVELIN.CFG in the working directory; the
  // bulletin is ONLINE.TXT there, unless given. No conferences: the
  // counters refuse every one, after they have opened their files.
  void demo(const std::string& bulletin = "ONLINE.TXT") {
    testsupport::SampleSystem s = testsupport::demoSystem(bulletin);
    testsupport::writeSampleSystem(s, system(), work());
    testsupport::writeText(systemFile("MWORK/MCONF.DAT"), "");
    testsupport::writeText(systemFile("MWORK/USERS.SPM"), "");
    testsupport::writeText(systemFile("MWORK/USERS.IDX"), "");
  }
  Outcome run(Program p, const std::vector<std::string>& args, const ProgramSetup& setup = {}) {
    return runProgram(binary(p), args, work(), setup);
  }
};

// --- closed standard descriptors ---

struct ClosedCase {
  const char* what;
  Program program;
  std::vector<std::string> args;
  std::string bulletin;  // line 4 of TARVELIN.CFG
  bool longSystemDir;    // one whose MWORK\WHOSON.DAT path is over 80 characters
  int printsOn;          // the descriptor the case writes to, or -1
  std::vector<int> closed;
};

// Each case produces output on a closed descriptor after the data files are
// open: a data file would then have that descriptor, and the output would
// land in it. A reference run with every descriptor open gives the files as
// they must be afterwards.
TEST_F(ProcessGuardTest, ClosedStandardDescriptorsNeverReachADataFile) {
  const std::vector<std::string> refusedCounter = {"pending", "add", "John Smith", "1", "1"};
  const std::vector<ClosedCase> cases = {
      {"bulletin refused, stderr closed", Program::Tarvelin, {}, "nodir/ONLINE.TXT", false, 2, {2}},
      {"path too long, stdout closed", Program::Tarvelin, {}, "ONLINE.TXT", true, 1, {1}},
      {"bulletin written, stdin closed", Program::Tarvelin, {}, "ONLINE.TXT", false, -1, {0}},
      {"bulletin refused, all closed",
       Program::Tarvelin,
       {},
       "nodir/ONLINE.TXT",
       false,
       2,
       {0, 1, 2}},
      {"path too long, stdin and stdout closed",
       Program::Tarvelin,
       {},
       "ONLINE.TXT",
       true,
       1,
       {0, 1}},
      {"listing, stdout closed", Program::Bbsdata, {"users"}, "", false, 1, {1}},
      {"counter refused, stderr closed", Program::Bbsdata, refusedCounter, "", false, 2, {2}},
      {"listing, stdin closed", Program::Bbsdata, {"users"}, "", false, 1, {0}},
      {"counter refused, all closed", Program::Bbsdata, refusedCounter, "", false, 2, {0, 1, 2}},
  };
  for (const ClosedCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work());
    fs::create_directories(work());
    demo(c.bulletin);
    if (c.longSystemDir) {
      // 64 characters: SYSDAT1.DAT and the MWORK files up to USERS.SPF fit
      // into 80 when joined, WHOSON.DAT does not.
      const std::string deep(64, 'd');
      fs::rename(system(), at(deep));
      testsupport::writeText(at("TARVELIN.CFG"),
                             "x\r\ny\r\n" + deep + "\r\nONLINE.TXT\r\nNOALIAS\r\n");
    }
    const Outcome reference = run(c.program, c.args);
    EXPECT_EQ(reference.out.empty(), c.printsOn != 1) << reference.out;
    EXPECT_EQ(reference.err.empty(), c.printsOn != 2) << reference.err;
    const auto before = filesUnder(work());

    const Outcome r = run(c.program, c.args, ProgramSetup{c.closed, 0, {}});
    EXPECT_EQ(r.status, reference.status) << r.err;
    EXPECT_TRUE(filesUnder(work()) == before) << "a file under the system changed";
  }
}

// --- a file-size limit ---

class FileSizeLimitTest : public ProcessGuardTest {
 protected:
  static constexpr std::size_t spmSize = datafiles::ConfUserRecord::size;

  static constexpr int users = 6;  // the demo's
  static constexpr int conferences = 300;
  static constexpr std::size_t spmLength = users * conferences * spmSize;

  // Many conferences, so that the last counter records lie far into
  // USERS.SPM, beyond anything else the run writes; each holds count.
  void counters(std::int16_t count) {
    writeSystem(testsupport::demoSystem(""));
    testsupport::writeBytes(systemFile("MWORK/MCONF.DAT"), Bytes(conferences * 1024, 0));
    Bytes spm(spmLength, 0);
    for (std::size_t at = 0; at < spm.size(); at += spmSize)
      datafiles::setU16(spm.data() + at, datafiles::ConfUserRecord::pendingCount,
                        static_cast<std::uint16_t>(count));
    testsupport::writeBytes(systemFile("MWORK/USERS.SPM"), spm);
  }
  // The offset of a record in USERS.SPM.
  static std::size_t offsetOf(int user, int conference) {
    return static_cast<std::size_t>(conferences * (user - 1) + conference - 1) * spmSize;
  }
  std::int16_t pendingOf(int user, int conference) const {
    const Bytes spm = testsupport::readBytes(systemFile("MWORK/USERS.SPM"));
    return static_cast<std::int16_t>(datafiles::getU16(spm.data() + offsetOf(user, conference),
                                                       datafiles::ConfUserRecord::pendingCount));
  }
};

// The limit falls between the two bytes of the pending count: the write-back
// moves the low byte and not the high one. The count must come out old.
TEST_F(FileSizeLimitTest, CounterCutByTheLimitKeepsItsOldValue) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::FileSizeLimit);
  counters(1200);
  ASSERT_EQ(onSystem({"index", "add", "Tom Baker", std::to_string(users)}).status, 0);
  const std::uint64_t limit =
      offsetOf(users, conferences) + datafiles::ConfUserRecord::pendingCount.offset + 1;
  const Outcome r =
      run(Program::Bbsdata,
          {"--system", system(), "pending", "add", "Tom Baker", std::to_string(conferences), "100"},
          ProgramSetup{{}, limit, {}});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_EQ(pendingOf(users, conferences), 1200) << "old or new, never a mix";
  EXPECT_EQ(pendingOf(users, conferences - 1), 1200);
  EXPECT_EQ(fs::file_size(systemFile("MWORK/USERS.SPM")), spmLength);
}

TEST_F(FileSizeLimitTest, CopyPastTheLimitKeepsTheOldTargetAndNoTemporary) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::FileSizeLimit);
  Bytes source(150000);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7);
  testsupport::writeBytes(at("source.bin"), source);
  testsupport::writeText(at("target.bin"), "old");
  const Outcome r = run(Program::Bbsdata, {"copy", at("source.bin"), at("target.bin")},
                        ProgramSetup{{}, 100000, {}});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("cannot copy " + at("source.bin") + " to " + at("target.bin") +
                       ": cannot write " + at("target.bin") + ": File too large\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(testsupport::readText(at("target.bin")), "old");
  EXPECT_TRUE(temporariesOf(at("target.bin")).empty());
}

// --- stop signals in a lock wait ---

struct StopCase {
  const char* what;
  Program program;
  StopSignal signal;
  bool inheritedIgnored;  // as under nohup: the signal changes nothing
};

// A node holds a record that the run needs, for longer than the run waits
// before the signal comes; the run must end with status 1, its temporary
// gone and the old file in place, or, when it inherited the signal as
// ignored, go on and finish once the record is free.
TEST_F(ProcessGuardTest, StopSignalInALockWaitLeavesNoTemporary) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::StopSignals);
  const std::vector<StopCase> cases = {
      {"tarvelin, SIGTERM", Program::Tarvelin, StopSignal::Terminate, false},
      {"tarvelin, SIGINT", Program::Tarvelin, StopSignal::Interrupt, false},
      {"tarvelin, SIGHUP", Program::Tarvelin, StopSignal::HangUp, false},
      {"tarvelin, SIGHUP ignored", Program::Tarvelin, StopSignal::HangUp, true},
      {"copy, SIGTERM", Program::Bbsdata, StopSignal::Terminate, false},
      {"copy, SIGINT", Program::Bbsdata, StopSignal::Interrupt, false},
      {"copy, SIGHUP", Program::Bbsdata, StopSignal::HangUp, false},
      {"copy, SIGTERM ignored", Program::Bbsdata, StopSignal::Terminate, true},
  };
  demo();
  const std::string whoson = systemFile("MWORK/WHOSON.DAT");
  const std::string source = systemFile("MWORK/USERS.DAT");
  const std::string copy = at("USERS.BAK");
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    const bool bulletin = c.program == Program::Tarvelin;
    const std::string target = bulletin ? at("ONLINE.TXT") : copy;
    testsupport::writeText(target, "old");
    for (const std::string& left : temporariesOf(target)) fs::remove(left);  // by an earlier case
    // The bulletin's walk begins at node 1; the copy's first block is the
    // start of the source.
    std::optional<HeldLock> lock(std::in_place, bulletin ? whoson : source, 1024);
    ASSERT_TRUE(lock->held());
    ProgramSetup setup;
    if (c.inheritedIgnored) setup.ignoredSignals = {c.signal};
    RunningProgram running(
        binary(c.program),
        bulletin ? std::vector<std::string>{} : std::vector<std::string>{"copy", source, copy},
        work(), setup);
    // Waiting: the bulletin run sleeps with WHOSON.DAT open, the copy sleeps
    // with its temporary made. A copy seen only with its temporary may still
    // be on its way to the lock, where a signal ends it with nothing to say.
    const int pid = running.process();
    ASSERT_TRUE(eventually([&] {
      return (bulletin ? runsWithOpen(pid, TARVELIN_BINARY, whoson)
                       : !temporariesOf(copy).empty()) &&
             asleep(pid);
    }));
    if (bulletin) {
      EXPECT_TRUE(temporariesOf(target).empty()) << "made before the walk";
    }
    running.stop(c.signal);
    Outcome r;
    if (c.inheritedIgnored) {
      // An ignored signal is dropped when it is sent: freeing the record now
      // lets the run go on.
      lock.reset();
      r = running.wait();
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(testsupport::readText(target), "old");
    } else {
      r = running.wait();
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_EQ(testsupport::readText(target), "old");
      // The mail of a run that timeout ended says why it ended.
      const std::string said = std::string(bulletin ? "tarvelin" : "bbsdata") +
                               ": stopped while waiting for " + (bulletin ? whoson : source) + "\n";
      EXPECT_TRUE(r.err.ends_with(said)) << r.err;
    }
    EXPECT_TRUE(temporariesOf(target).empty());
  }
}

}  // namespace
}  // namespace cli::test
