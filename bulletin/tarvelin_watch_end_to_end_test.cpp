// tarvelin --watch run as a service runs it: the bulletin kept current as
// nodes change their files, with the host's notification and with the
// polling that serves a share, until a stop signal ends it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "datafiles/byte_locks.h"
#include "datafiles/catalogue.h"
#include "datafiles/node_record.h"
#include "datafiles/record_file.h"
#include "datafiles/record_layout.h"
#include "datafiles/user_record.h"
#include "sysio/file_watch.h"
#include "sysio/retry_policy.h"
#include "sysio/stream.h"
#include "sysio/testing/child_process.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"
#include "testsupport/program_runner.h"
#include "testsupport/sample_system.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using sysio::WatchMethod;
using sysio::test::StopSignal;
using testsupport::Outcome;
using testsupport::RunningProgram;

// The watch runs until it is stopped: a test that ends early, on a failed
// assertion, ends it rather than wait for it for ever.
class Watch : public RunningProgram {
 public:
  using RunningProgram::RunningProgram;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() {
    if (process() > 0) kill();
  }
};

// Long enough for a loaded machine and a second's polling; a rewrite that
// never comes fails the test instead of hanging it.
constexpr int deadlineMs = 20000;

bool eventually(const std::function<bool()>& done) {
  for (int waited = 0; waited < deadlineMs; waited += 5) {
    if (done()) return true;
    sysio::sleepMilliseconds(5);
  }
  return done();
}

class TarvelinWatchTest : public ::testing::TestWithParam<WatchMethod> {
 protected:
  TarvelinWatchTest() : sample(testsupport::demoSystem(dir.at("ONLINE.TXT"))) {
    testsupport::writeSampleSystem(sample, dir.str(), dir.str());
  }
  std::unique_ptr<Watch> start() const {
    // Polling as a share gets it, or the host's notification.
    const std::string method =
        GetParam() == WatchMethod::Polling ? "TARVELIN_WATCH=poll" : "TARVELIN_WATCH";
    return std::make_unique<Watch>(TARVELIN_BINARY, std::vector<std::string>{"--watch"}, dir.str(),
                                   sysio::test::ProgramSetup{}, std::vector<std::string>{method});
  }
  // A node changes a field of a record as the nodes do: under the record's
  // lock, waiting for a walk that holds it (on Windows a locked record
  // cannot even be written).
  void changeRecord(const std::string& file, std::int32_t record, datafiles::Field field,
                    const std::string& text) const {
    datafiles::probeShare();
    datafiles::RecordFile handle(file == "WHOSON.DAT" ? datafiles::recordSize::whoson
                                                      : datafiles::recordSize::users);
    datafiles::openRecordFile(handle, dir.at("MWORK/" + file).c_str());
    EXPECT_EQ(datafiles::updateRecord(handle, record,
                                      [&](std::uint8_t* bytes, bool) {
                                        return datafiles::setText(bytes, field, text);
                                      }),
              datafiles::RecordStatus::Done);
    datafiles::closeRecordFile(handle);
  }
  // A node takes a caller or lets one go.
  void nodeUser(std::int32_t node, const std::string& name) const {
    changeRecord("WHOSON.DAT", node, datafiles::NodeRecord::nodeUserName, name);
  }
  void config(const std::string& output, const std::string& mode) const {
    testsupport::writeText(dir.at("TARVELIN.CFG"),
                           "x\r\ny\r\n" + dir.str() + "\r\n" + output + "\r\n" + mode + "\r\n");
  }
  // Read as a node reads the bulletin, deny-none: on Windows that shares
  // deletion, so the watch's replacement never waits for the test's own
  // look (a plain std::ifstream there keeps the rename out, and a loaded
  // machine turned that into a "Waiting" notice). None for the moment the
  // bulletin cannot be opened, as on Windows while it is put in place: the
  // callers look again.
  std::optional<std::string> text(const std::string& file = "ONLINE.TXT") const {
    sysio::Stream* s = sysio::openStream(dir.at(file).c_str(), "rb", sysio::Share::DenyNone).stream;
    if (s == nullptr) return std::nullopt;
    std::string content;
    char block[4096];
    for (std::size_t got; (got = sysio::read(s, block, sizeof block)) > 0;)
      content.append(block, got);
    const bool whole = !sysio::failed(s);
    sysio::closeStream(s);
    if (!whole) return std::nullopt;
    return content;
  }
  bool shows(const std::string& line, const std::string& file = "ONLINE.TXT") const {
    const std::optional<std::string> t = text(file);
    return t && t->find(line) != std::string::npos;
  }
  bool lacks(const std::string& line) const {
    const std::optional<std::string> t = text();
    return t && t->find(line) == std::string::npos;
  }
  bool temporariesLeft() const {
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename().string().rfind(".ONLINE.TXT.", 0) == 0) return true;
    return false;
  }

  testsupport::TempDir dir;
  testsupport::SampleSystem sample;
};

TEST_P(TarvelinWatchTest, RewritesTheBulletinAsNodesAndUsersChange) {
  const auto watch = start();
  ASSERT_TRUE(eventually([&] { return shows("@X0AJohn Smith"); }));
  EXPECT_TRUE(lacks("Ken Adams"));

  nodeUser(2, "KEN ADAMS");
  EXPECT_TRUE(eventually([&] { return shows("@X0AKen Adams"); }));
  // A user's city, from USERS.DAT, which is gathered for longer.
  changeRecord("USERS.DAT", 4, datafiles::UserRecord::city, "Salem");
  EXPECT_TRUE(eventually([&] { return shows("Salem"); }));
  nodeUser(2, "");
  EXPECT_TRUE(eventually([&] { return lacks("Ken Adams"); }));

  const Outcome r = watch->kill();
  EXPECT_EQ(r.out + r.err, "");
}

// Messages between nodes live in WHOSON.DAT's records too: a walk follows
// each, and must leave the unchanged bulletin alone. Every walk makes the
// system's SYSDAT1.DAT where it is missing, which tells that it began; once
// the walk after a second message has begun, the first one has ended.
TEST_P(TarvelinWatchTest, ARingMessageLeavesTheBulletinAlone) {
  const auto watch = start();
  const std::string sysdat = dir.at("SYSDAT1.DAT"), bulletin = dir.at("ONLINE.TXT");
  ASSERT_TRUE(eventually([&] { return shows("@X0AJohn Smith") && fs::exists(sysdat); }));
  fs::last_write_time(bulletin, fs::file_time_type::clock::now() - std::chrono::hours(1));
  const auto old = fs::last_write_time(bulletin);
  for (const char* message : {"Chat later? -- Maria", "Sure -- John"}) {
    fs::remove(sysdat);
    changeRecord("WHOSON.DAT", 3, datafiles::NodeRecord::ring, message);
    ASSERT_TRUE(eventually([&] { return fs::exists(sysdat); })) << message;
  }
  EXPECT_EQ(fs::last_write_time(bulletin), old) << "the walk after a message wrote the bulletin";
  nodeUser(2, "Ken Adams");
  EXPECT_TRUE(eventually([&] { return shows("@X0AKen Adams"); }));
  watch->kill();
}

// A node changes WHOSON.DAT while a walk waits for a user record another
// node holds, after it has read the node records: the walk ends with what it
// read, and the next one must bring the change.
TEST_P(TarvelinWatchTest, AChangeMadeWhileAWalkIsUnderWayIsWalkedForNext) {
  const std::string flag = dir.at("held");
  const std::string lastUser =
      std::to_string((sample.users.size() - 1) * datafiles::UserRecord::size);
  const int holder =
      sysio::test::startProgram({LOCK_HOLDER_BINARY, dir.at("MWORK/USERS.DAT"), lastUser,
                                 std::to_string(datafiles::UserRecord::size), flag},
                                dir.str(), dir.at("holder.out"), dir.at("holder.err"));
  ASSERT_GT(holder, 0);
  ASSERT_TRUE(sysio::test::awaitFlag(flag, deadlineMs));

  const auto watch = start();
  ASSERT_TRUE(eventually([&] {
    return watch->errorsSoFar().find("Waiting: ") != std::string::npos;
  })) << watch->errorsSoFar();
  nodeUser(2, "Ken Adams");
  sysio::test::killChild(holder);
  sysio::test::waitChild(holder);
  EXPECT_TRUE(eventually([&] { return shows("@X0AKen Adams"); }));
  watch->kill();
}

// A walk that fails is reported as a plain run reports it, and the next
// change is walked for all the same.
TEST_P(TarvelinWatchTest, AFailedWalkIsReportedAndTheWatchGoesOn) {
  config("later/online.txt", "NOALIAS");
  const auto watch = start();
  ASSERT_TRUE(eventually([&] {
    return watch->errorsSoFar().find("ERROR: Opening LATER/ONLINE.TXT!") != std::string::npos;
  })) << watch->errorsSoFar();
  fs::create_directory(dir.at("later"));
  nodeUser(2, "Ken Adams");
  EXPECT_TRUE(eventually([&] { return shows("@X0AKen Adams", "later/online.txt"); }));
  watch->kill();
}

// TARVELIN.CFG is read again when it changes: one that cannot be used is
// reported and waited on, a good one is used at once.
TEST_P(TarvelinWatchTest, AChangedConfigurationIsReadAgain) {
  config("ONLINE.TXT", "alias");
  const auto watch = start();
  ASSERT_TRUE(eventually([&] {
    return watch->errorsSoFar().find("must be ALIAS or NOALIAS!") != std::string::npos;
  })) << watch->errorsSoFar();
  EXPECT_FALSE(fs::exists(dir.at("ONLINE.TXT")));
  config("OTHER.TXT", "NOALIAS");
  EXPECT_TRUE(eventually([&] { return shows("@X0AJohn Smith", "OTHER.TXT"); }));
  const Outcome r = watch->kill();
  EXPECT_NE(r.err.find("waiting for TARVELIN.CFG to change"), std::string::npos) << r.err;
}

// A watch ends when it is stopped: status 0, as a service's normal end, with
// no temporary left, whichever signal stops it.
TEST_P(TarvelinWatchTest, StopSignalsEndTheWatchWithStatusZero) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::StopSignals);
  for (const StopSignal signal :
       {StopSignal::Terminate, StopSignal::Interrupt, StopSignal::HangUp}) {
    SCOPED_TRACE(static_cast<int>(signal));
    fs::remove(dir.at("ONLINE.TXT"));
    const auto watch = start();
    ASSERT_TRUE(eventually([&] { return shows("@PAUSE@"); }));
    watch->stop(signal);
    const Outcome r = watch->wait(deadlineMs);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_FALSE(temporariesLeft());
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, TarvelinWatchTest,
                         ::testing::Values(WatchMethod::Best, WatchMethod::Polling),
                         [](const ::testing::TestParamInfo<WatchMethod>& info) {
                           return info.param == WatchMethod::Best ? "Notified" : "Polling";
                         });

}  // namespace
