// The built bbsdata run against generated systems: each command's main path,
// its refusals, its JSON, and the usage errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/end_to_end_fixture.h"
#include "datafiles/node_record.h"
#include "testsupport/file_bytes.h"

namespace cli::test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::demoSystem;

TEST_F(BbsdataTest, HelpAndVersion) {
  const Outcome help = bbsdata({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"users", "nodes", "whoson", "preview"})
    EXPECT_NE(help.out.find(command), std::string::npos) << command;

  const Outcome sub = bbsdata({"preview", "--help"});
  EXPECT_EQ(sub.status, 0);
  EXPECT_NE(sub.out.find("--color"), std::string::npos);
  for (const std::vector<std::string>& command : everyCommand()) {
    std::vector<std::string> args = command;
    args.push_back("--help");
    const Outcome r = bbsdata(args);
    std::string usage = "Usage: bbsdata";
    for (const std::string& word : command) usage += " " + word;
    EXPECT_EQ(r.status, 0) << usage;
    EXPECT_NE(r.out.find(usage), std::string::npos) << r.out;
  }

  const Outcome version = bbsdata({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("bbsdata ", 0), 0u) << version.out;
}

TEST_F(BbsdataTest, UsageErrorsExitWithTwoAndSayWhy) {
  const std::string longDir(81, 'd');
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"no-such-command"},
                                             {"users", "extra"},
                                             {"preview"},
                                             {"preview", "--color", "sometimes", "x"},
                                             {"whoson", "--name-mode", "alias"},
                                             {"--system", longDir, "users"},
                                             {"whoson", "--watch", "--html", "x.html"},
                                             {"--json", "whoson", "--watch"},
                                             {"whoson", "--html", "x.html", "--json"}}) {
    const Outcome r = bbsdata(args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(BbsdataTest, MistypedCommandsAreNamedWithTheNearestOnes) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"user"}, "unknown command 'user'; did you mean 'users'?"},
      {{"index", "rmove", "John"}, "index: unknown command 'rmove'; did you mean 'remove'?"},
      {{"--system", "users", "--json", "pending", "shw"}, "pending: unknown command 'shw'"},
      {{"--drive=C=/x", "lokup", "Ada"}, "unknown command 'lokup'; did you mean 'lookup'?"},
      {{"pend"}, "unknown command 'pend'; did you mean 'pending'?"},
      {{"sees"}, "did you mean 'users', 'send' or 'peek'?"},
      {{"zz"}, "unknown command 'zz'; the commands are 'users', 'nodes',"},
  };
  for (const Case& c : cases) {
    const Outcome r = bbsdata(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("bbsdata: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("subcommand is required"), std::string::npos) << r.err;
  }
  // A command's own arguments are not commands, whatever they look like.
  const Outcome name = bbsdata({"lookup", "users"});
  EXPECT_EQ(name.err.find("unknown command"), std::string::npos) << name.err;
}

TEST_F(BbsdataTest, UsersListsEveryRecordAndParsesBackAsJson) {
  testsupport::SampleSystem s = demoSystem("");
  s.users[1].activityCount = 42;
  writeSystem(s);

  const Outcome r = onSystem({"users"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = linesOf(r.out);
  ASSERT_EQ(lines.size(), s.users.size());
  EXPECT_EQ(lines[1], "2\tJohn Smith\tSmitty\tSpringfield\tIL\t42");
  EXPECT_EQ(lines[3], "4\tKen Adams\t\tPortland\tOR\t0");

  const Outcome j = onSystem({"users", "--json"});
  ASSERT_EQ(j.status, 0) << j.err;
  const json doc = json::parse(j.out);
  ASSERT_EQ(doc.size(), s.users.size());
  EXPECT_EQ(doc[1]["user"], 2);
  EXPECT_EQ(doc[1]["alias"], "Smitty");
  EXPECT_EQ(doc[1]["activityCount"], 42);
  EXPECT_EQ(doc[4]["realName"], "Ada Byron");
}

TEST_F(BbsdataTest, JsonCarriesCodePageTextAsUtf8) {
  testsupport::SampleSystem s;
  s.users = {{"Jos\x82 M\x81ller", "", "K\x94ln", ""}};
  writeSystem(s);
  const Outcome j = onSystem({"--json", "users"});
  ASSERT_EQ(j.status, 0) << j.err;
  const json doc = json::parse(j.out);
  EXPECT_EQ(doc[0]["realName"], "Jos\u00e9 M\u00fcller");
  EXPECT_EQ(doc[0]["city"], "K\u00f6ln");
}

// Any byte a terminal acts on instead of showing, apart from the line ends and
// tabs a command writes itself.
bool holdsRawControlBytes(const std::string& out) {
  return std::any_of(out.begin(), out.end(), [](char c) {
    return c != '\n' && c != '\t' && (static_cast<unsigned char>(c) < 32 || c == 127);
  });
}

// An escape sequence in a name, a line end in a city, DEL in an alias: the
// text results show them as \xHH and a backslash as \\, so a listing can
// neither drive the operator's terminal nor forge a line; JSON escapes them.
TEST_F(BbsdataTest, ControlBytesOfDataFilesReachNoTerminalRaw) {
  testsupport::SampleSystem s = demoSystem("");
  s.users[1] = {"Jo\x1b[2Jhn\\", "Sm\x7fitty", "City\r\nFAKE LINE", "I\tL"};
  s.nodes[2] = "jo\x1b[2JHN\\";
  writeSystem(s);
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"users"}, "2\tJo\\x1b[2Jhn\\\\\tSm\\x7fitty\tCity\\x0d\\x0aFAKE LINE\tI\\x09L\t0\n"},
      {{"whoson"}, "3\tJo\\x1b[2Jhn\\\\\tCity\\x0d\\x0aFAKE LINE\tI\\x09L\tonline\n"},
      {{"nodes"}, "3\tjo\\x1b[2JHN\\\\\t0\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = onSystem(c.args);
    ASSERT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.args[0] << ": " << r.out;
    EXPECT_FALSE(holdsRawControlBytes(r.out)) << c.args[0] << ": " << r.out;
  }

  const Outcome j = onSystem({"users", "--json"});
  ASSERT_EQ(j.status, 0) << j.err;
  EXPECT_FALSE(holdsRawControlBytes(j.out)) << j.out;
  const json doc = json::parse(j.out);
  EXPECT_EQ(doc[1]["realName"], s.users[1].realName);
  EXPECT_EQ(doc[1]["alias"], s.users[1].alias);
  EXPECT_EQ(doc[1]["city"], s.users[1].city);
}

TEST_F(BbsdataTest, ReadingCommandsRefuseAMissingFileAndCreateNothing) {
  fs::create_directories(system() + "/MWORK");
  for (const char* command : {"users", "nodes", "whoson"}) {
    const Outcome r = onSystem({command});
    EXPECT_EQ(r.status, 3) << command;
    EXPECT_NE(r.err.find(".DAT: no such file"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(fs::is_empty(system() + "/MWORK"));

  // A system directory that does not exist at all is named too.
  const Outcome r = bbsdata({"--system", at("nowhere"), "users"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("nowhere"), std::string::npos) << r.err;
}

TEST_F(BbsdataTest, NodesShowUserNamesAndUnreadRingBytes) {
  writeSystem(demoSystem(""));
  // Node 3 holds 5 unread bytes, node 4 a queue that wrapped: 1020 -> 2 is 6.
  namespace N = datafiles::NodeRecord;
  testsupport::Bytes whoson = testsupport::readBytes(system() + "/MWORK/WHOSON.DAT");
  datafiles::setU16(whoson.data() + 2 * N::size, N::ringHead, 15);
  datafiles::setU16(whoson.data() + 2 * N::size, N::ringTail, 10);
  datafiles::setU16(whoson.data() + 3 * N::size, N::ringHead, 2);
  datafiles::setU16(whoson.data() + 3 * N::size, N::ringTail, 1020);
  testsupport::writeBytes(system() + "/MWORK/WHOSON.DAT", whoson);

  const Outcome r = onSystem({"nodes"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = linesOf(r.out);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "1\tSYSOP\t0");
  EXPECT_EQ(lines[1], "2\t\t0");
  EXPECT_EQ(lines[2], "3\tJOHN SMITH\t5");
  EXPECT_EQ(lines[3], "4\tada byron\t6");

  const json doc = json::parse(onSystem({"nodes", "--json"}).out);
  ASSERT_EQ(doc.size(), 7u);
  EXPECT_EQ(doc[3]["node"], 4);
  EXPECT_EQ(doc[3]["userName"], "ada byron");
  EXPECT_EQ(doc[3]["unreadBytes"], 6);
}

// Every node: the matched callers as the bulletin lists them, the idle nodes
// 2 and 5 waiting for a caller, and node 6's caller, whom the user file does
// not know, under the name the node gives.
TEST_F(BbsdataTest, WhosonListsEveryNodeMatchedAsTheBulletinDoes) {
  writeSystem(demoSystem(""));
  const Outcome r = onSystem({"whoson"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "1\tSysop\tDuluth\tMN\tonline\n"
            "2\t\t\t\twaiting for caller\n"
            "3\tJohn Smith\tSpringfield\tIL\tonline\n"
            "4\tAda Byron\tBaltimore\tMD\tonline\n"
            "5\t\t\t\twaiting for caller\n"
            "6\tZed Unknown\t\t\tunknown\n"
            "7\tMaria Lopez\tSanta Fe\tNM\tonline\n");

  const json doc = json::parse(onSystem({"whoson", "--json"}).out);
  ASSERT_EQ(doc.size(), 7u);
  EXPECT_EQ(doc[3], (json{{"node", 4},
                          {"name", "Ada Byron"},
                          {"city", "Baltimore"},
                          {"state", "MD"},
                          {"status", "online"}}));
  EXPECT_EQ(doc[1], (json{{"node", 2},
                          {"name", ""},
                          {"city", ""},
                          {"state", ""},
                          {"status", "waiting for caller"}}));
  EXPECT_EQ(doc[5], (json{{"node", 6},
                          {"name", "Zed Unknown"},
                          {"city", ""},
                          {"state", ""},
                          {"status", "unknown"}}));
}

// The sample system's idle nodes 2 and 5 against its user without an alias:
// no caller is on either node, so under ALIAS they stay waiting for one, and
// the real names the other nodes give are aliases of nobody.
TEST_F(BbsdataTest, IdleNodesMatchNoUserWithoutAnAlias) {
  writeSystem(demoSystem(""));
  const Outcome r = onSystem({"whoson", "--name-mode", "ALIAS"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "1\tSYSOP\t\t\tunknown\n"
            "2\t\t\t\twaiting for caller\n"
            "3\tJOHN SMITH\t\t\tunknown\n"
            "4\tada byron\t\t\tunknown\n"
            "5\t\t\t\twaiting for caller\n"
            "6\tZed Unknown\t\t\tunknown\n"
            "7\tMaria Lopez\t\t\tunknown\n");
}

TEST_F(BbsdataTest, SystemAndNameModeComeFromTheConfigurationInTheCurrentDirectory) {
  testsupport::SampleSystem s = demoSystem(at("ONLINE.TXT"));
  s.nodes = {"smitty", "John Smith"};
  s.nameMode = "ALIAS";
  testsupport::writeSampleSystem(s, system(), work());

  const Outcome r = bbsdata({"whoson"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\tSmitty\tSpringfield\tIL\tonline\n2\tJohn Smith\t\t\tunknown\n");
  // The command line's mode wins over the file's.
  EXPECT_EQ(bbsdata({"whoson", "--name-mode", "NOALIAS"}).out,
            "1\tsmitty\t\t\tunknown\n2\tJohn Smith\tSpringfield\tIL\tonline\n");
}

// Nobody matched: an idle node waits, a stranger is unknown, and a user
// record with an empty name is not taken for the idle node.
TEST_F(BbsdataTest, WhosonWithNobodyKnownOnListsTheNodesAlone) {
  testsupport::SampleSystem s = demoSystem("");
  s.nodes = {"", "Nobody Known"};
  s.users[3].realName = "";
  writeSystem(s);
  const Outcome r = onSystem({"whoson"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1\t\t\t\twaiting for caller\n2\tNobody Known\t\t\tunknown\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(onSystem({"whoson", "--json"}).out,
            "[{\"city\":\"\",\"name\":\"\",\"node\":1,\"state\":\"\","
            "\"status\":\"waiting for caller\"},"
            "{\"city\":\"\",\"name\":\"Nobody Known\",\"node\":2,\"state\":\"\","
            "\"status\":\"unknown\"}]\n");
  // A system without nodes lists nothing.
  s.nodes = {};
  writeSystem(s);
  EXPECT_EQ(onSystem({"whoson"}).out, "");
  EXPECT_EQ(onSystem({"whoson", "--json"}).out, "[]\n");
}

TEST_F(BbsdataTest, PreviewRendersTheBulletinsColours) {
  testsupport::writeText(at("SHOW.TXT"),
                         "@MOREON@@CLS@\r\r\n@X02Look\r\r\n@X0AJohn Smith\r\r\n@X1Fx@PAUSE@");

  const Outcome colour = bbsdata({"preview", "--color", "always", "SHOW.TXT"});
  ASSERT_EQ(colour.status, 0) << colour.err;
  EXPECT_EQ(colour.out,
            "\x1b[7m[MORE ON]\x1b[27m\x1b[2J\x1b[H\n"
            "\x1b[40;32mLook\n"
            "\x1b[40;92mJohn Smith\n"
            "\x1b[44;97mx\x1b[7m[PAUSE]\x1b[27m\x1b[0m\n");

  // Not a terminal: the text alone, with one line end per CR CR LF.
  const std::string plain = "[MORE ON]\nLook\nJohn Smith\nx[PAUSE]\n";
  EXPECT_EQ(bbsdata({"preview", "SHOW.TXT"}).out, plain);
  EXPECT_EQ(bbsdata({"preview", "--color", "never", "SHOW.TXT"}).out, plain);
}

// A display file's own escape sequences and control bytes are shown, not
// obeyed: without colours the preview holds no escape sequence at all.
TEST_F(BbsdataTest, PreviewShowsTheFilesControlBytesEscaped) {
  testsupport::writeText(at("SHOW.TXT"), "@X0AHi\x1b[2J\x07\r\r\nC:\\BBS\x1b]0;x\x7f@PAUSE@");
  const Outcome plain = bbsdata({"preview", "--color", "never", "SHOW.TXT"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, "Hi\\x1b[2J\\x07\nC:\\BBS\\x1b]0;x\\x7f[PAUSE]\n");
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
  const Outcome colour = bbsdata({"preview", "--color", "always", "SHOW.TXT"});
  ASSERT_EQ(colour.status, 0) << colour.err;
  EXPECT_EQ(colour.out,
            "\x1b[40;92mHi\\x1b[2J\\x07\nC:\\BBS\\x1b]0;x\\x7f\x1b[7m[PAUSE]\x1b[27m\x1b[0m\n");
}

TEST_F(BbsdataTest, PreviewOfAMissingFileNamesIt) {
  const Outcome r = bbsdata({"preview", "GONE.TXT"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("GONE.TXT: no such file"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace cli::test
