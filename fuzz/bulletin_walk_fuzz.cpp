// The bulletin walk over arbitrary USERS.DAT and WHOSON.DAT bytes. Input: one
// byte choosing the name mode, two bytes giving the length of the USERS.DAT
// part, then the bytes of USERS.DAT and of WHOSON.DAT (files need not hold
// whole records), every field byte but NUL allowed. Properties: the batched
// walk lists exactly what the plain node-by-node walk lists, and so does its
// listing of every node, which holds each node once, the matched ones as the
// bulletin has them and the others by the name the node gives; every node line
// has the fixed form and holds no control byte, whatever the fields hold; the
// bulletin file holds the heading, the node lines and "@PAUSE@" in DOS text
// and no temporary file stays behind.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bulletin/bulletin_writer.h"
#include "bulletin/online_walk.h"
#include "datafiles/catalogue.h"
#include "datafiles/node_record.h"
#include "datafiles/text_field.h"
#include "datafiles/user_record.h"
#include "fuzz/fuzz_system.h"
#include "testsupport/file_bytes.h"
#include "testsupport/naive_walk.h"

namespace {

namespace N = datafiles::NodeRecord;
namespace U = datafiles::UserRecord;

const std::string heading =
    "@MOREON@@CLS@\r\n"
    "@X02                            Look at who is currently online\r\n"
    "@X01                            -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n\r\n"
    "@X02Name                               City                          State     Node\r\n"
    "@X01-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n";

std::string padRight(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// A field as the bulletin prints it: control bytes as spaces.
std::string shown(std::string field) {
  for (char& c : field)
    if (datafiles::isControlByte(c)) c = ' ';
  return field;
}

std::string expectedLine(const bulletin::NodeLine& line) {
  return "@X0A" + padRight(shown(line.name), 35) + padRight(shown(line.city), 30) +
         padRight(shown(line.state), 10) + padRight(std::to_string(line.node), 3);
}

// Read back line by line, as a caller's screen takes it: the heading, then
// exactly one line per listed node, each of the fixed form and free of
// control bytes, then "@PAUSE@" with no line end.
void checkBulletinForm(const std::string& text, const std::vector<bulletin::NodeLine>& lines) {
  const std::string_view pause = "@PAUSE@";
  fuzz::check(text.starts_with(heading) && text.ends_with(pause),
              "the bulletin begins with the heading and ends with @PAUSE@");
  std::string_view body(text);
  body.remove_prefix(heading.size());
  body.remove_suffix(pause.size());
  for (const auto& line : lines) {
    const std::size_t end = body.find("\r\n");
    fuzz::check(end != std::string_view::npos, "every listed node has a line of its own");
    const std::string_view printed = body.substr(0, end);
    fuzz::check(std::none_of(printed.begin(), printed.end(), datafiles::isControlByte),
                "a node line holds no control byte");
    fuzz::check(printed == expectedLine(line), "every bulletin line has the fixed form");
    body.remove_prefix(end + 2);
  }
  fuzz::check(body.empty(), "nothing follows the node lines but @PAUSE@");
}

std::string dosWritten(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Fields of one listed line against the records it came from.
void checkLineFields(const bulletin::NodeLine& line, std::string_view whoson,
                     std::int32_t nodeCount) {
  fuzz::check(line.node >= 1 && line.node <= nodeCount, "node numbers lie in WHOSON.DAT");
  const auto* node = reinterpret_cast<const std::uint8_t*>(whoson.data()) +
                     static_cast<std::size_t>(line.node - 1) * N::size;
  fuzz::check(datafiles::equalFolded(datafiles::getText(node, N::nodeUserName), line.name),
              "the listed name is the node's name up to a-z case");
  fuzz::check(!line.name.empty(), "an idle node (an empty name) is listed for nobody");
  fuzz::check(line.name.size() <= U::realName.width && line.city.size() <= U::city.width &&
                  line.state.size() <= U::state.width,
              "listed fields stay within their record fields");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputCursor in(data, size);
  const auto mode = (in.byte() & 1) != 0 ? bulletin::NameMode::Alias : bulletin::NameMode::NoAlias;
  const std::size_t usersBytes = in.u16() % (in.remaining() + 1);
  const std::string_view users = in.take(usersBytes);
  const std::string_view whoson = in.rest();

  writeFile(fuzz::scratchPath("MWORK/USERS.DAT"), users);
  writeFile(fuzz::scratchPath("MWORK/WHOSON.DAT"), whoson);
  fuzz::clearFatalErrors();

  using namespace datafiles;
  openUsersFile(usersFile);
  openWhosonFile(whosonFile);
  const std::int32_t nodes = recordCount(whosonFile);
  const std::int32_t userCount = recordCount(usersFile);
  fuzz::check(nodes == static_cast<std::int32_t>(whoson.size() / N::size) &&
                  userCount == static_cast<std::int32_t>(users.size() / U::size),
              "record counts are whole records");

  const auto fast = bulletin::walkOnline(whosonFile, nodes, usersFile, userCount, mode);
  const auto plain = testsupport::walkOnlineNaive(whosonFile, nodes, usersFile, userCount, mode);
  fuzz::check(fast.size() == plain.size(), "both walks list the same number of nodes");
  for (std::size_t i = 0; i < fast.size(); ++i) {
    fuzz::check(fast[i].node == plain[i].node && fast[i].name == plain[i].name &&
                    fast[i].city == plain[i].city && fast[i].state == plain[i].state,
                "both walks list the same lines");
    if (i > 0) fuzz::check(fast[i - 1].node < fast[i].node, "nodes are listed once, in order");
    checkLineFields(fast[i], whoson, nodes);
  }

  using bulletin::Listed;
  const auto every =
      bulletin::walkOnline(whosonFile, nodes, usersFile, userCount, mode, Listed::EveryNode);
  fuzz::check(every == testsupport::walkOnlineNaive(whosonFile, nodes, usersFile, userCount, mode,
                                                    Listed::EveryNode),
              "both walks list every node alike");
  fuzz::check(every.size() == static_cast<std::size_t>(nodes), "every node is listed once");
  std::vector<bulletin::NodeLine> matched;
  for (std::size_t i = 0; i < every.size(); ++i) {
    const bulletin::NodeLine& line = every[i];
    fuzz::check(line.node == static_cast<std::int32_t>(i + 1), "every node in order");
    if (line.status == bulletin::NodeStatus::Online) {
      matched.push_back(line);
      continue;
    }
    const auto* node = reinterpret_cast<const std::uint8_t*>(whoson.data()) + i * N::size;
    fuzz::check(line.name == datafiles::getText(node, N::nodeUserName) && line.city.empty() &&
                    line.state.empty() &&
                    (line.status == bulletin::NodeStatus::Idle) == line.name.empty(),
                "an unmatched node is idle exactly when it has no name, under its own name");
  }
  fuzz::check(matched == fast, "the matched nodes are those the bulletin lists");

  const std::string expected = bulletin::bulletinText(fast);
  checkBulletinForm(expected, fast);

  const std::string target = fuzz::scratchPath("ONLINE.TXT");
  const bulletin::WriteStatus status = bulletin::writeBulletinTo(target.c_str(), mode);
  fuzz::check(status == bulletin::WriteStatus::Written, "the bulletin is written");
  fuzz::check(testsupport::readText(target) == dosWritten(expected),
              "the bulletin file is the text in DOS form");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fuzz::scratchDir()))
    ++entries;
  fuzz::check(entries == 2, "no temporary file stays beside the bulletin");
  fuzz::check(fuzz::fatalErrorCount() == 0, "no fatal error on readable files");
  fuzz::closeCatalogue();
  return 0;
}
