// The built programs run as the unprivileged user nobody on a system that
// root owns (files 0644, directories 0755), as a sysop's helper account would
// meet it: what only reads answers as it does for root, what would change a
// file is refused at once with the reason, and nothing is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "cli/end_to_end_fixture.h"
#include "sysio/testing/child_process.h"
#include "sysio/testing/test_limits.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"
#include "testsupport/records.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;

// A run that waits through the minute of open retries is far past this.
constexpr int deadlineMs = 10000;

class UnprivilegedTest : public BbsdataTest {
 protected:
  void SetUp() override {
    TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::Root);
    writeSystem(testsupport::demoSystem(""));
    for (const std::vector<std::string>& add : std::vector<std::vector<std::string>>{
             {"index", "add", "John Smith", "2"}, {"index", "add", "--alias", "Smitty", "2"}})
      ASSERT_EQ(onSystem(add).status, 0);
    testsupport::writeRecords(systemFile("MWORK/M0007.HDR"),
                              {testsupport::headerRecord(10, 7), testsupport::headerRecord(20, 8)});
    testsupport::writeText(systemFile("ONLINE.TXT"), "@X0AHello\r\r\n@PAUSE@");
    testsupport::writeBytes(systemFile("MWORK/MCONF.DAT"), testsupport::Bytes(1024, 0));
    testsupport::writeBytes(systemFile("MWORK/USERS.SPM"), testsupport::Bytes(6 * 13, 0));
    // Only the captures beside the working directory may be written.
    fs::permissions(dir.path(), fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(work()))
      fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
    fs::permissions(work(), fs::perms(0755));
  }

  // bbsdata run as nobody; the program's own outcome, passed up through files.
  Outcome asNobody(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--system", system()});
    const std::string out = dir.at("nobody.out"), err = dir.at("nobody.err");
    Outcome r;
    r.status = sysio::test::waitChild(sysio::test::spawnChild([&] {
      if (!sysio::test::dropPrivileges()) return 90;
      const Outcome o = runProgram(BBSDATA_BINARY, args, work(), {}, deadlineMs);
      testsupport::writeText(out, o.out);
      testsupport::writeText(err, o.err);
      return o.status;
    }));
    r.out = testsupport::readText(out);
    r.err = testsupport::readText(err);
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  // Every file under the working directory with its bytes and time.
  std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot() const {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(work()))
      files[entry.path().string()] = {
          entry.is_regular_file() ? testsupport::readText(entry.path().string()) : "",
          entry.last_write_time()};
    return files;
  }
};

TEST_F(UnprivilegedTest, CommandsThatOnlyReadAnswerAsForRoot) {
  const auto before = snapshot();
  // index check finds the users that the two entries leave out of the indexes.
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"users", "--json"},
                                             {"nodes", "--json"},
                                             {"whoson", "--json"},
                                             {"lookup", "smitty"},
                                             {"index", "find", "john smith"},
                                             {"index", "check"},
                                             {"peek", "3"},
                                             {"headers", "find", "7", "20"},
                                             {"pending", "show", "Smitty", "1"},
                                             {"preview", system() + "/ONLINE.TXT"}}) {
    const Outcome root = onSystem(command);
    const Outcome nobody = asNobody(command);
    EXPECT_EQ(nobody.status, root.status) << command[0] << ": " << nobody.out << nobody.err;
    EXPECT_EQ(nobody.out, root.out) << command[0];
    EXPECT_EQ(nobody.err, root.err) << command[0];
    EXPECT_EQ(root.status, command[1] == "check" ? 1 : 0) << command[0] << ": " << root.err;
  }
  EXPECT_EQ(snapshot(), before) << "a command that only reads wrote or created a file";
}

TEST_F(UnprivilegedTest, ChangesAreRefusedAtOnceWithTheReason) {
  const auto before = snapshot();
  struct Case {
    std::vector<std::string> command;
    const char* file;
  };
  const Case cases[] = {{{"send", "3", "hello"}, "WHOSON.DAT"},
                        {{"index", "add", "Ken Adams", "4"}, "USERS.DAT"},
                        {{"index", "rebuild"}, "USERS.IDX"},
                        {{"receive", "3"}, "WHOSON.DAT"}};
  for (const Case& c : cases) {
    const Outcome r = asNobody(c.command);
    EXPECT_EQ(r.status, 3) << c.command[0] << ": " << r.out << r.err;
    EXPECT_NE(r.err.find(std::string(c.file) + " (Permission denied)"), std::string::npos)
        << c.command[0] << ": " << r.err;
  }
  EXPECT_EQ(snapshot(), before);
}

// A file nobody may write but does not own, in a directory nobody cannot
// create the copy's temporary in: the copy is written in place, but only the
// owner may set a file's time, so the copy fails saying so.
TEST_F(UnprivilegedTest, CopyInPlaceOverAnotherUsersFileSaysItsTimeWasNotSet) {
  const std::string target = systemFile("ONLINE.BAK");
  testsupport::writeText(target, "an older bulletin, longer than the copy");
  fs::permissions(target, fs::perms(0666));
  const Outcome r = asNobody({"copy", systemFile("ONLINE.TXT"), target});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("the modification time cannot be set (cannot set the time of " + target +
                       ": Operation not permitted)\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(testsupport::readText(target), testsupport::readText(systemFile("ONLINE.TXT")));
}

}  // namespace
}  // namespace cli::test
