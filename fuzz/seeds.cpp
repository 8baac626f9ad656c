#include "fuzz/seeds.h"

#include "testsupport/records.h"
#include "testsupport/sample_system.h"

namespace fuzz {
namespace {

using testsupport::Bytes;
using testsupport::bytesOf;

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

std::vector<Bytes> configurationSeeds() {
  const std::string longLine(100, 'x');
  return {
      bytesOf("Who's online\r\nSample\r\nC:\\BBS\\\r\nC:\\BBS\\ONLINE.TXT\r\nNOALIAS\r\n"),
      bytesOf("a\nb\n/bbs\n/bbs/online.txt\nALIAS"),
      bytesOf("a\r\n" + longLine + "\r\n/bbs\r\nout.txt\r\nALIAS \t\r\n"),
      bytesOf(std::string(78, 'y') + "\r\n\r\n/bbs\r\nout\r\n NOALIAS\r\nextra\r\n"),
      bytesOf("1\r\n2\r\n/bbs\x1a\r\nout\r\nALIAS\r\n"),
      bytesOf("1\r\n2\r\n/bb\xe9\x85\r\nout\xff\r\nalias\r\n"),
      bytesOf(""),
  };
}

// A walk input: mode byte, USERS.DAT length, USERS.DAT, WHOSON.DAT.
Bytes walkInput(const testsupport::SampleSystem& system, bool alias, std::size_t cutWhoson = 0) {
  Bytes users;
  for (const auto& u : system.users) append(users, testsupport::userRecord(u));
  Bytes whoson;
  for (const auto& n : system.nodes) append(whoson, testsupport::nodeRecord(n));
  if (cutWhoson < whoson.size()) whoson.resize(whoson.size() - cutWhoson);
  Bytes input{static_cast<std::uint8_t>(alias ? 1 : 0), static_cast<std::uint8_t>(users.size()),
              static_cast<std::uint8_t>(users.size() >> 8)};
  append(input, users);
  append(input, whoson);
  return input;
}

std::vector<Bytes> walkSeeds() {
  const auto demo = testsupport::demoSystem("ONLINE.TXT");
  auto duplicates = demo;
  duplicates.users.push_back({"JOHN SMITH", "Other", "Elsewhere", "XX"});
  duplicates.users.push_back({std::string(61, 'L'), std::string(61, 'A'), std::string(31, 'C'),
                              std::string(40, 'S')});
  duplicates.nodes.push_back(std::string(61, 'l'));
  duplicates.nodes.push_back("other");
  return {
      walkInput(demo, false),
      walkInput(demo, true),
      walkInput(duplicates, false),
      walkInput(duplicates, true, 100),
      walkInput(testsupport::largeSystem(12, 6, 4, 7), false),
      walkInput({}, false),
  };
}

}  // namespace

std::vector<SeedSet> allSeeds() {
  return {
      {"configuration", configurationSeeds()},
      {"bulletin_walk", walkSeeds()},
  };
}

}  // namespace fuzz
