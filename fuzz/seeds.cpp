#include "fuzz/seeds.h"

#include <algorithm>
#include <string>
#include <utility>

#include "testsupport/records.h"
#include "testsupport/sample_system.h"

namespace fuzz {
namespace {

using testsupport::Bytes;
using testsupport::bytesOf;

// The two must be different vectors: inserting a vector's own range into itself is undefined.
void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Varies line ends, a missing last line end, long and empty lines, blanks around the last word, a
// byte 26 inside a line, bytes above 127 and an empty file.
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
  // Shortens the last node record, so a cut of 100 ends the file 100 bytes early. A cut as long as
  // the file or longer is ignored.
  if (cutWhoson < whoson.size()) whoson.resize(whoson.size() - cutWhoson);
  // The length has 16 bits, so the user records must total less than 65536 bytes or the split
  // between the two files moves. WHOSON.DAT needs no length because it runs to the end.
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
  duplicates.users.push_back(
      {std::string(61, 'L'), std::string(61, 'A'), std::string(31, 'C'), std::string(40, 'S')});
  duplicates.nodes.push_back(std::string(61, 'l'));
  duplicates.nodes.push_back("other");
  // Fields carrying line ends, an escape sequence and DEL.
  auto controls = demo;
  controls.users.push_back({"\x1b[2Jevil", "\x1b]0;x\x07", "City\r\nFAKE@X4F", "\t\x7f"});
  controls.nodes.push_back("\x1b[2JEVIL");
  controls.nodes.push_back("\x1b]0;X\x07");
  return {
      walkInput(controls, false),
      walkInput(controls, true),
      walkInput(demo, false),
      walkInput(demo, true),
      walkInput(duplicates, false),
      walkInput(duplicates, true, 100),
      walkInput(testsupport::largeSystem(12, 6, 4, 7), false),
      walkInput({}, false),
  };
}

void appendText(Bytes& to, const std::string& text) {
  to.insert(to.end(), text.begin(), text.end());
}
void appendU16(Bytes& to, std::uint16_t v) {
  to.push_back(static_cast<std::uint8_t>(v));
  to.push_back(static_cast<std::uint8_t>(v >> 8));
}
void appendU32(Bytes& to, std::uint32_t v) {
  appendU16(to, static_cast<std::uint16_t>(v));
  appendU16(to, static_cast<std::uint16_t>(v >> 16));
}

// Padding, steps (0: a character; 100 + count: a line), file bytes.
Bytes readerInput(std::uint16_t padding, char padByte, const Bytes& steps,
                  const std::string& text) {
  Bytes input;
  appendU16(input, padding);
  input.push_back(static_cast<std::uint8_t>(padByte));
  input.push_back(static_cast<std::uint8_t>(steps.size()));
  append(input, steps);
  appendText(input, text);
  return input;
}

// Paddings place the interesting bytes around offset 30720. With 30718 carriage returns the line
// feed is byte 30718, so the whole run is dropped; the two steps of 105 (count 5) then read "\n"
// and "next". With 30719 the lone carriage return is the last byte before the refill and the byte
// 26 the first after it.
std::vector<Bytes> textReaderSeeds() {
  const std::string mixed = "line one\r\nline two\n\r\r\rthree\r\nlone\rcr\r\r\n\x1a after";
  return {
      readerInput(0, 'a', {}, mixed),
      readerInput(0, 'a', {110, 0, 0, 101, 99, 180, 103, 0}, mixed),
      // Runs of carriage returns and a line that straddle the first refill.
      readerInput(30715, 'a', {0, 200}, "\r\r\r\r\r\r\r\r\r\r\nabc\r\r"),
      readerInput(30718, '\r', {105, 105}, "\nnext line\n"),
      readerInput(30719, '\n', {}, "\r\x1a"),
  };
}

// Shape, then records of key and tag (compact form), then requests.
Bytes headerInput(std::uint8_t shape,
                  const std::vector<std::pair<std::int32_t, std::uint32_t>>& records,
                  const std::vector<std::pair<std::int32_t, std::uint32_t>>& requests) {
  Bytes input{shape, static_cast<std::uint8_t>(records.size())};
  for (const auto& [key, tag] : records) {
    appendU32(input, static_cast<std::uint32_t>(key));
    appendU32(input, tag);
  }
  for (const auto& [key, tag] : requests) {
    appendU32(input, static_cast<std::uint32_t>(key));
    appendU32(input, tag);
  }
  return input;
}

std::vector<Bytes> headerSeeds() {
  std::vector<std::pair<std::int32_t, std::uint32_t>> ordered;
  // Keys 10 to 120 with tags 1, 2, 0 repeating. The extra 120 below has tag 1 beside the first
  // one's tag 0, so request {120, 1} needs the second of two equal keys.
  for (int i = 1; i <= 12; ++i) ordered.push_back({i * 10, static_cast<std::uint32_t>(i % 3)});
  ordered.push_back({120, 1});
  const std::vector<std::pair<std::int32_t, std::uint32_t>> requests = {
      {20, 2}, {25, 1}, {5, 0}, {1000, 1}, {120, 1}, {-7, 2}};
  auto unordered = ordered;
  // Keys 30 and 100 change places, which breaks the ascending order.
  std::swap(unordered[2], unordered[9]);
  Bytes raw{1};
  appendU16(raw, 3 * 1024);
  for (int r = 0; r < 3; ++r) {
    Bytes record(1024, static_cast<std::uint8_t>(r));
    for (int i = 0; i < 4; ++i) record[303 + i] = static_cast<std::uint8_t>(r * 16 + i);
    append(raw, record);
  }
  // Low byte first this is 10 11 12 13, the bytes the loop put at 303 to 306 of the second record
  // (r = 1).
  appendU32(raw, 0x13121110);
  appendU32(raw, 0);
  return {headerInput(2, ordered, requests), headerInput(0, unordered, requests),
          headerInput(2, {}, {{1, 0}}), raw};
}

// Node count, each record's leading bytes, then operations.
Bytes ringInput(const std::vector<Bytes>& leads, const Bytes& operations) {
  // The ring target takes this byte modulo 4 and each lead's length modulo nodeTail.offset + 64;
  // more leads or longer ones would be read as operations.
  Bytes input{static_cast<std::uint8_t>(leads.size())};
  for (const Bytes& lead : leads) {
    appendU16(input, static_cast<std::uint16_t>(lead.size()));
    append(input, lead);
  }
  append(input, operations);
  return input;
}

Bytes ringLead(std::uint16_t head, std::uint16_t tail, const std::string& name) {
  Bytes lead(1093, 0);
  std::copy(name.begin(), name.end(), lead.begin());
  // Multiplying by the odd 7 gives neighbouring slots different bytes, so a take from the wrong
  // slot shows. The ring fills 61 to 1084 and would overwrite a name longer than 61.
  for (int i = 0; i < 1024; ++i) lead[61 + i] = static_cast<std::uint8_t>(i * 7);
  lead[1089] = static_cast<std::uint8_t>(head);
  lead[1090] = static_cast<std::uint8_t>(head >> 8);
  lead[1091] = static_cast<std::uint8_t>(tail);
  lead[1092] = static_cast<std::uint8_t>(tail >> 8);
  return lead;
}

std::vector<Bytes> ringSeeds() {
  // Operations: kind (0 has-data, 1 take, 2 put byte, 3 put string), node + 1, value.
  Bytes ops = {3, 2, 2, 'A',  'B', 1, 2, 0, 1, 2, 0, 1, 2, 0, 0, 2,
               0, 2, 2, 0xFF, 1,   2, 0, 2, 4, 7, 1, 0, 0, 3, 3, 0};
  Bytes wrap = {3, 2, 3, 'x', 'y', 'z', 1, 2, 0, 1, 2, 0, 0, 3, 0, 1, 3, 0};
  return {
      ringInput({ringLead(0, 0, "Idle"), ringLead(1022, 1020, "Busy")}, ops),
      ringInput({ringLead(1022, 1022, "Wrap"), ringLead(5, 6, "Full")}, wrap),
      ringInput({ringLead(2000, 3, "Damaged"), ringLead(3, 4000, "Damaged too")}, ops),
      ringInput({}, ops),
  };
}

// Flags, index bytes, then requests (kind 0 find, 1 lookup, 2 insert, 3 rename).
Bytes indexInput(std::uint8_t flags, const Bytes& index,
                 const std::vector<std::pair<std::uint8_t, std::string>>& requests) {
  Bytes input{flags};
  appendU16(input, static_cast<std::uint16_t>(index.size()));
  append(input, index);
  for (const auto& [kind, name] : requests) {
    input.push_back(kind);
    input.push_back(static_cast<std::uint8_t>(name.size()));
    appendText(input, name);
  }
  return input;
}

std::vector<Bytes> nameIndexSeeds() {
  Bytes entry(65, 0);
  const std::string a = "Ada Byron";
  std::copy(a.begin(), a.end(), entry.begin());
  entry[61] = 7;
  return {
      indexInput(0, {},
                 {{2, "John Smith"},
                  {2, "Maria Lopez"},
                  {0, "JOHN SMITH"},
                  {1, "maria lopez"},
                  {3, "John Smith"},
                  {0, "Smitty"}}),
      indexInput(0, {}, {{2, "Sysop"}, {2, "SYSOP"}, {2, ""}, {3, "sysop"}, {0, "Sysop"}}),
      indexInput(1, entry, {{0, "Ada Byron"}, {0, "Nobody"}, {1, "ada byron"}}),
      indexInput(0, entry,
                 {{0, std::string(61, 'N')}, {2, std::string(60, 'n')}, {0, std::string(60, 'N')}}),
  };
}

}  // namespace

// Each name must stand beside the seeds of its own layout: bytes built for another target would
// still be accepted but miss their cases.
std::vector<SeedSet> allSeeds() {
  return {
      {"configuration", configurationSeeds()},
      {"bulletin_walk", walkSeeds()},
      {"text_reader", textReaderSeeds()},
      {"header_lookup", headerSeeds()},
      {"node_ring", ringSeeds()},
      {"name_index", nameIndexSeeds()},
  };
}

}  // namespace fuzz
