// A sysop's session from the shell: a new system and two nodes, users added
// to the indexes, a message sent to a node while another process takes it,
// and the bulletin tarvelin then writes, shown with preview.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "cli/end_to_end_fixture.h"
#include "testsupport/file_bytes.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;

// Occurrences of part in text.
std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(BbsdataTest, NewSystemTwoNodesMessagesAndTheBulletin) {
  // The users and who is on the two nodes; TARVELIN.CFG in the working
  // directory names the system, so no command below needs --system.
  testsupport::SampleSystem s = testsupport::demoSystem("ONLINE.TXT");
  s.nodes = {"ada byron", "JOHN SMITH"};
  testsupport::writeSampleSystem(s, system(), work());

  ASSERT_EQ(bbsdata({"init-system"}).status, 0);
  EXPECT_TRUE(fs::exists(systemFile("SYSDAT1.DAT")));
  for (const char* node : {"node1", "node2"}) fs::create_directories(at(node));
  EXPECT_EQ(bbsdata({"new-node", "--node-dir", at("node1")}).out, "1\n");
  EXPECT_EQ(bbsdata({"new-node", "--node-dir", at("node2")}).out, "2\n");

  for (std::size_t u = 0; u < s.users.size(); ++u) {
    const std::string number = std::to_string(u + 1);
    ASSERT_EQ(bbsdata({"index", "add", s.users[u].realName, number}).status, 0);
    if (!s.users[u].alias.empty()) {
      ASSERT_EQ(bbsdata({"index", "add", "--alias", s.users[u].alias, number}).status, 0);
    }
  }
  EXPECT_EQ(bbsdata({"lookup", "countess"}).out, "5\n");
  const Outcome check = bbsdata({"index", "check"});
  EXPECT_EQ(check.status, 0) << check.out;

  // Three senders and a receiver at once on node 2: every message arrives
  // once and whole, whatever the order.
  const std::vector<std::string> messages = {"<first message>", "<second message>",
                                             "<third message>"};
  auto receiver = std::make_unique<RunningProgram>(
      BBSDATA_BINARY, std::vector<std::string>{"receive", "2", "--wait", "30"}, work());
  std::vector<std::unique_ptr<RunningProgram>> senders;
  for (const std::string& m : messages)
    senders.push_back(std::make_unique<RunningProgram>(
        BBSDATA_BINARY, std::vector<std::string>{"send", "2", m}, work()));
  for (auto& sender : senders) {
    const Outcome sent = sender->wait();
    EXPECT_EQ(sent.status, 0) << sent.err;
  }
  const Outcome first = receiver->wait();
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_FALSE(first.out.empty());
  const std::string received = first.out + bbsdata({"receive", "2"}).out;
  for (const std::string& m : messages) EXPECT_EQ(countOf(received, m), 1u) << received;
  EXPECT_EQ(received.size(), messages[0].size() + messages[1].size() + messages[2].size());
  EXPECT_EQ(bbsdata({"peek", "2"}).out, "");
  EXPECT_EQ(bbsdata({"nodes"}).out, "1\tada byron\t0\n2\tJOHN SMITH\t0\n");

  // The bulletin that tarvelin writes lists both nodes, as whoson does.
  const Outcome bulletin = runProgram(TARVELIN_BINARY, {}, work());
  ASSERT_EQ(bulletin.status, 0) << bulletin.out << bulletin.err;
  const std::string text = testsupport::readText(at("ONLINE.TXT"));
  EXPECT_NE(text.find("@X0AAda Byron" + std::string(26, ' ') + "Baltimore"), std::string::npos);
  EXPECT_NE(text.find("@X0AJohn Smith"), std::string::npos);
  EXPECT_EQ(bbsdata({"whoson"}).out,
            "1\tAda Byron\tBaltimore\tMD\tonline\n2\tJohn Smith\tSpringfield\tIL\tonline\n");

  const Outcome shown = bbsdata({"preview", "--color", "always", "ONLINE.TXT"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("\x1b[40;92mAda Byron"), std::string::npos) << shown.out;
  EXPECT_NE(
      shown.out.find("\x1b[40;32m" + std::string(28, ' ') + "Look at who is currently online\n"),
      std::string::npos);
  EXPECT_EQ(shown.out.find('\r'), std::string::npos);  // CR CR LF shown as one line end
  const std::string plain = bbsdata({"preview", "ONLINE.TXT"}).out;
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_NE(plain.find("\nJohn Smith" + std::string(25, ' ') + "Springfield"), std::string::npos);
  EXPECT_EQ(plain.substr(plain.size() - 8), "[PAUSE]\n");
}

}  // namespace
}  // namespace cli::test
