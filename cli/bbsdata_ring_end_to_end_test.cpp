// bbsdata's ring, defaults, header and copy commands against generated
// systems: send, receive, peek, init-system, new-node, headers find, copy.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/end_to_end_fixture.h"
#include "datafiles/node_dat_record.h"
#include "datafiles/node_record.h"
#include "datafiles/sysdat1_record.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;
namespace N = datafiles::NodeRecord;
using nlohmann::json;
using testsupport::Bytes;

// A path as bbsdata's messages spell it: as the host found it where the
// host maps DOS paths onto its own tree (POSIX), as given where it keeps
// them (Windows).
std::string spelled(const std::string& found, const std::string& given) {
  return testsupport::hostHas(testsupport::HostNeed::DosPathMapping) ? found : given;
}

class RingCommandsTest : public BbsdataTest {
 protected:
  RingCommandsTest() { writeSystem(testsupport::demoSystem("")); }

  Bytes whoson() const { return testsupport::readBytes(systemFile("MWORK/WHOSON.DAT")); }
  void setRing(int node, std::uint16_t head, std::uint16_t tail) const {
    Bytes file = whoson();
    std::uint8_t* record = file.data() + static_cast<std::size_t>(node - 1) * N::size;
    datafiles::setU16(record, N::ringHead, head);
    datafiles::setU16(record, N::ringTail, tail);
    testsupport::writeBytes(systemFile("MWORK/WHOSON.DAT"), file);
  }
};

TEST_F(RingCommandsTest, SendPeekAndReceiveKeepTheOrderOfTheBytes) {
  ASSERT_EQ(onSystem({"send", "3", "Hello, "}).status, 0);
  ASSERT_EQ(onSystem({"send", "3", "node 3"}).status, 0);
  EXPECT_EQ(onSystem({"send", "4", "other"}).status, 0);

  const Outcome peek = onSystem({"peek", "3"});
  ASSERT_EQ(peek.status, 0) << peek.err;
  EXPECT_EQ(peek.out, "Hello, node 3");
  EXPECT_EQ(json::parse(onSystem({"peek", "3", "--json"}).out),
            json({{"node", 3}, {"text", "Hello, node 3"}}));

  const Outcome taken = onSystem({"receive", "3"});
  ASSERT_EQ(taken.status, 0) << taken.err;
  EXPECT_EQ(taken.out, "Hello, node 3");
  // Taken once: the ring is empty now, and saying so takes no words.
  const Outcome empty = onSystem({"receive", "3"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(onSystem({"peek", "3"}).out, "");
  EXPECT_EQ(json::parse(onSystem({"receive", "3", "--json"}).out)["text"], "");
  EXPECT_EQ(onSystem({"receive", "4"}).out, "other");
}

// Another node's message may carry any byte: shown as text, the control
// bytes are escaped; the JSON text keeps them exactly.
TEST_F(RingCommandsTest, ControlBytesOfAMessageAreShownEscaped) {
  const std::string message = "a\x1b[31m\\b\r\n";
  ASSERT_EQ(onSystem({"send", "3", message}).status, 0);
  EXPECT_EQ(onSystem({"peek", "3"}).out, "a\\x1b[31m\\\\b\\x0d\\x0a");
  EXPECT_EQ(json::parse(onSystem({"peek", "3", "--json"}).out)["text"], message);
  EXPECT_EQ(onSystem({"receive", "3"}).out, "a\\x1b[31m\\\\b\\x0d\\x0a");
}

// Text typed in a UTF-8 terminal is stored as the host BBS shows it, in code
// page 437; what the code page cannot hold is refused unless sent raw.
TEST_F(RingCommandsTest, SendStoresUtf8TextInTheCodePage) {
  ASSERT_EQ(inLocale("C.UTF-8", {"send", "3", "Caf\xC3\xA9 \xE2\x96\x91"}).status, 0);
  EXPECT_EQ(json::parse(onSystem({"peek", "3", "--json"}).out)["text"], "Caf\xC3\xA9 \xE2\x96\x91");
  // --raw is every command's; receive takes no text, so it changes nothing.
  EXPECT_EQ(onSystem({"--raw", "receive", "3"}).status, 0);

  const Bytes before = whoson();
  struct Case {
    std::string text;
    const char* message;
  };
  std::vector<Case> refused = {
      {"ok \xE2\x9C\x93", "TEXT holds U+2713 at byte 3, which code page 437 lacks"}};
  // A host that hands arguments over as characters cannot be given bytes
  // that are no UTF-8.
  const bool bytes = testsupport::hostHas(testsupport::HostNeed::ByteArguments);
  if (bytes) refused.push_back({"Caf\xE9", "TEXT is not UTF-8 at byte 3"});
  for (const Case& c : refused) {
    const Outcome r = inLocale("C.UTF-8", {"send", "3", c.text});
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was changed (--raw"), std::string::npos) << r.err;
    EXPECT_EQ(whoson(), before);
  }
  // Raw, the bytes go in as given: UTF-8 read back as code page 437.
  ASSERT_EQ(onSystem({"send", "--raw", "3", "Caf\xC3\xA9"}).status, 0);
  EXPECT_EQ(json::parse(onSystem({"peek", "3", "--json"}).out)["text"],
            "Caf\xE2\x94\x9C\xE2\x8C\x90");
  ASSERT_EQ(onSystem({"receive", "3"}).status, 0);
  if (!bytes) return;
  ASSERT_EQ(onSystem({"send", "3", "Caf\xE9", "--raw"}).status, 0);
  EXPECT_EQ(json::parse(onSystem({"peek", "3", "--json"}).out)["text"], "Caf\xCE\x98");
  // Outside a UTF-8 locale the bytes are taken as given too.
  ASSERT_EQ(onSystem({"receive", "3"}).status, 0);
  ASSERT_EQ(inLocale("C", {"send", "3", "Caf\x82"}).status, 0);
  EXPECT_EQ(json::parse(onSystem({"peek", "3", "--json"}).out)["text"], "Caf\xC3\xA9");
}

TEST_F(RingCommandsTest, RingRefusals) {
  const std::vector<std::string> nodes = {"send", "receive", "peek"};
  for (const std::string& command : nodes) {
    std::vector<std::string> args = {command, "8"};
    if (command == "send") args.push_back("x");
    const Outcome beyond = onSystem(args);
    EXPECT_EQ(beyond.status, 1) << command;
    EXPECT_NE(beyond.err.find("node 8 is beyond"), std::string::npos) << beyond.err;
    args[1] = "0";
    EXPECT_EQ(onSystem(args).status, 2) << command;
    args[1] = "seven";
    EXPECT_EQ(onSystem(args).status, 2) << command;
  }

  // 1023 unread bytes are all a ring can hold: the string is refused whole.
  ASSERT_EQ(onSystem({"send", "1", std::string(1000, 'a')}).status, 0);
  const Bytes before = whoson();
  const Outcome full = onSystem({"send", "1", std::string(24, 'b')});
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("room for 23 bytes, the text has 24"), std::string::npos) << full.err;
  EXPECT_EQ(whoson(), before);
  EXPECT_EQ(onSystem({"send", "1", std::string(23, 'b')}).status, 0);

  // An index outside the ring: nothing put, nothing shown, the record kept.
  setRing(2, 2000, 0);
  const Bytes damaged = whoson();
  EXPECT_EQ(onSystem({"send", "2", "x"}).status, 1);
  for (const char* command : {"peek", "receive"}) {
    const Outcome r = onSystem({command, "2"});
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_NE(r.err.find("node 2: the ring's indices"), std::string::npos) << command << r.err;
    EXPECT_EQ(r.out, "") << command;
  }
  EXPECT_EQ(whoson(), damaged);
}

TEST_F(RingCommandsTest, ReceiveCanWaitForSomethingToArrive) {
  RunningProgram receiver(BBSDATA_BINARY, {"--system", system(), "receive", "5", "--wait", "20"},
                          work());
  const Outcome sent = onSystem({"send", "5", "wake up"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  const Outcome received = receiver.wait();
  EXPECT_EQ(received.status, 0) << received.err;
  EXPECT_EQ(received.out, "wake up");

  const Outcome timeout = onSystem({"receive", "5", "--wait", "1"});
  EXPECT_EQ(timeout.status, 1);
  EXPECT_NE(timeout.err.find("nothing arrived within 1 seconds"), std::string::npos) << timeout.err;
}

// A receiver whose output cannot be written (a log on a full disk) must not
// have taken the text: the ring keeps it for the next receiver, and the run
// says what happened and fails.
TEST_F(RingCommandsTest, ReceiveThatCannotWriteItsOutputLeavesTheText) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::FullDevice);
  ASSERT_EQ(onSystem({"send", "3", "keep me"}).status, 0);
  const Bytes before = whoson();
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    std::vector<std::string> args = {
        "-c", "exec \"$0\" \"$@\" >/dev/full", BBSDATA_BINARY, "--system", system(), "receive",
        "3"};
    if (json) args.push_back("--json");
    const Outcome r = runProgram("/bin/sh", args, work());
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("node 3: the text stays in the ring (cannot write standard output: No "
                         "space left on device)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(whoson(), before);
  }
  EXPECT_EQ(onSystem({"receive", "3"}).out, "keep me");
}

TEST_F(BbsdataTest, InitSystemCreatesSysdat1OnceAndNewNodeNumbersNodes) {
  fs::create_directories(system());
  ASSERT_EQ(onSystem({"init-system"}).status, 0);
  const Bytes sysdat1 = testsupport::readBytes(systemFile("SYSDAT1.DAT"));
  ASSERT_EQ(sysdat1.size(), 4096u);
  EXPECT_EQ(datafiles::getText(sysdat1.data(), datafiles::Sysdat1Record::bbsName), "Unnamed BBS");

  const Outcome again = onSystem({"init-system"});
  EXPECT_EQ(again.status, 1);
  // Named as the host spells it, as every message of bbsdata names a file.
  EXPECT_NE(again.err.find(spelled(systemFile("SYSDAT1.DAT"), system() + "\\SYSDAT1.DAT") +
                           ": already exists"),
            std::string::npos)
      << again.err;

  fs::create_directories(at("node1"));
  fs::create_directories(at("node2"));
  const Outcome first = onSystem({"--node-dir", at("node1"), "new-node"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "1\n");
  const Outcome second = onSystem({"new-node", "--node-dir", at("node2"), "--json"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(json::parse(second.out), json({{"node", 2}}));
  const Bytes nodeDat = testsupport::readBytes(at("node2/NODE.DAT"));
  EXPECT_EQ(datafiles::getU16(nodeDat.data(), datafiles::NodeDatRecord::nodeNumber), 2);
  EXPECT_TRUE(fs::exists(at("node2/SYSDAT2.DAT")));

  const Outcome existing = onSystem({"--node-dir", at("node1"), "new-node"});
  EXPECT_EQ(existing.status, 1);
  EXPECT_NE(existing.err.find(spelled(at("node1/NODE.DAT"), at("node1") + "\\NODE.DAT") +
                              ": already exists"),
            std::string::npos)
      << existing.err;
  EXPECT_EQ(datafiles::getU16(testsupport::readBytes(systemFile("SYSDAT1.DAT")).data(),
                              datafiles::Sysdat1Record::nodeCounter),
            2);  // no number used up

  EXPECT_EQ(onSystem({"new-node"}).status, 2);  // no --node-dir
  const Outcome missing = onSystem({"--node-dir", at("node9"), "new-node"});
  EXPECT_EQ(missing.status, 3);
  // The library's fatal error, on standard error under the program's name.
  EXPECT_EQ(missing.err.rfind("bbsdata: Unable to open: ", 0), 0u) << missing.err;
  // The directory that is not there as it was given, the file as it would be made.
  EXPECT_NE(missing.err.find("node9"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("SYSDAT2.DAT"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out, "");
}

// A new-node that fails leaves no data file it created: not a SYSDAT2.DAT in
// the node directory when the system directory is missing, nor when the
// node already has its NODE.DAT.
TEST_F(BbsdataTest, NewNodeThatFailsCreatesNoFile) {
  struct Case {
    const char* what;
    std::string systemDir;
    bool nodeDatThere;
    std::string message;
    int status;
  };
  const Case cases[] = {
      {"no system directory", at("gone"), false, "no such directory", 3},
      {"NODE.DAT already there", system(), true, "NODE.DAT: already exists", 1},
  };
  fs::create_directories(system());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(at("node1"));
    fs::create_directories(at("node1"));
    if (c.nodeDatThere) testsupport::writeBytes(at("node1/NODE.DAT"), Bytes(512, 0));
    const Outcome r = bbsdata({"--system", c.systemDir, "--node-dir", at("node1"), "new-node"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("node1/SYSDAT2.DAT")));
    EXPECT_FALSE(fs::exists(c.systemDir + "/SYSDAT1.DAT"));
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(BbsdataTest, HeadersFindByKeyAtOrAfterOrWithTag) {
  // Keys 10, 20, 30 with tags 7, 8, 7 in conference 7.
  testsupport::writeRecords(systemFile("MWORK/M0007.HDR"),
                            {testsupport::headerRecord(10, 7), testsupport::headerRecord(20, 8),
                             testsupport::headerRecord(30, 7)});
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"20"}, 0, "2\n"},
      {{"25"}, 1, ""},
      {{"25", "--at-or-after"}, 0, "3\n"},
      {{"35", "--at-or-after"}, 1, ""},
      {{"-5", "--at-or-after"}, 0, "1\n"},
      {{"15", "--tag", "7"}, 0, "3\n"},
      {{"25", "--tag", "8"}, 1, ""},
      {{"20", "--tag", "8", "--at-or-after"}, 2, ""},
      {{"2147483648"}, 2, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"headers", "find", "7"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = onSystem(args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0];
    if (c.status == 1) {
      EXPECT_NE(r.err.find("not found"), std::string::npos) << r.err;
    }
  }
  const json doc =
      json::parse(onSystem({"--json", "headers", "find", "7", "15", "--tag", "7"}).out);
  EXPECT_EQ(doc, json({{"conference", 7}, {"record", 3}, {"headerKey", 30}, {"headerTag", 7}}));

  const Outcome missing = onSystem({"headers", "find", "8", "20"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("M0008.HDR: no such file"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(systemFile("MWORK/M0008.HDR")));
}

TEST_F(BbsdataTest, CopyKeepsBytesAndModificationTime) {
  Bytes content(70000);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
  testsupport::writeBytes(at("SOURCE.DAT"), content);
  // Whole seconds: one host's std::filesystem keeps no more (the copy's full
  // resolution is the copy tests' concern).
  const auto stamp = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() -
                                                              std::chrono::hours(30));
  fs::last_write_time(at("SOURCE.DAT"), stamp);

  const Outcome r = bbsdata({"copy", "SOURCE.DAT", "TARGET.DAT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(testsupport::readBytes(at("TARGET.DAT")), content);
  EXPECT_EQ(fs::last_write_time(at("TARGET.DAT")), stamp);

  const Outcome missing = bbsdata({"copy", "GONE.DAT", "OTHER.DAT"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("GONE.DAT: no such file"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(at("OTHER.DAT")));
  EXPECT_EQ(bbsdata({"copy", "SOURCE.DAT", at("nowhere/TARGET.DAT")}).status, 3);
}

// A refused copy names both files as the host spells them, the step that
// failed and why.
TEST_F(BbsdataTest, RefusedCopyNamesBothFilesAndTheReason) {
  fs::create_directories(at("data/sub"));
  testsupport::writeText(at("data/source.dat"), "bytes");
  struct Case {
    std::string target;
    std::string found;  // the target as a host that maps DOS paths finds it
    std::string reason;
  };
  const Case cases[] = {
      {"NOWHERE\\TARGET.DAT", "NOWHERE/TARGET.DAT", "No such file or directory"},
      {"DATA\\SUB", "data/sub", "Is a directory"},
  };
  const std::string source = "DATA\\SOURCE.DAT";
  for (const Case& c : cases) {
    const Outcome r = bbsdata({"copy", source, c.target});
    EXPECT_EQ(r.status, 3) << c.target;
    const std::string target = spelled(c.found, c.target);
    EXPECT_EQ(r.err, "bbsdata: cannot copy " + spelled("data/source.dat", source) + " to " +
                         target + ": cannot create " + target + ": " + c.reason + "\n");
  }
  EXPECT_FALSE(fs::exists(at("NOWHERE")));

  // A sparse source of 5 GiB once left a target of its last gigabyte.
  testsupport::writeText(at("data/large.dat"), "");
  fs::resize_file(at("data/large.dat"), std::uintmax_t{5} << 30);
  testsupport::writeText(at("data/old.dat"), "old");
  const Outcome large = bbsdata({"copy", "DATA\\LARGE.DAT", "DATA\\OLD.DAT"});
  EXPECT_EQ(large.status, 3);
  const std::string old = spelled("data/old.dat", "DATA\\OLD.DAT");
  const std::string big = spelled("data/large.dat", "DATA\\LARGE.DAT");
  EXPECT_EQ(large.err, "bbsdata: cannot copy " + big + " to " + old + ": cannot read " + big +
                           ": File too large (4 GiB or more, past the byte-range locks' reach); " +
                           old + " is as it was\n");
  EXPECT_EQ(testsupport::readText(at("data/old.dat")), "old");
}

}  // namespace
}  // namespace cli::test
