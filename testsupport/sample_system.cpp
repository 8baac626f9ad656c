#include "testsupport/sample_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "datafiles/catalogue.h"
#include "datafiles/conf_counters.h"
#include "datafiles/conf_user_record.h"
#include "datafiles/name_index.h"
#include "datafiles/node_ring.h"
#include "datafiles/sysdat1_record.h"
#include "datafiles/system_defaults.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// The indexes and rings are filled through the library's own operations, so
// that every name sits in the slot a node would have given it.
void fillIndex(const fs::path& path, const std::vector<UserFields>& users,
               std::string UserFields::*name) {
  writeBytes(path.string(), {});
  datafiles::RecordFile index(datafiles::recordSize::index);
  datafiles::openRecordFile(index, path.string().c_str());
  for (std::size_t u = 0; u < users.size(); ++u) {
    const std::string& n = users[u].*name;
    if (!n.empty() &&
        datafiles::insertName(index, n.c_str(), static_cast<std::uint16_t>(u + 1)) == 0)
      throw std::runtime_error("cannot index " + n + " in " + path.string());
  }
  datafiles::closeRecordFile(index);
}

void putUnread(const fs::path& whoson, const std::vector<UnreadText>& unread) {
  datafiles::RecordFile file(datafiles::recordSize::whoson);
  datafiles::openRecordFile(file, whoson.string().c_str());
  for (const UnreadText& u : unread) {
    if (datafiles::nodeRingPutString(file, u.node, u.text.c_str()) != datafiles::RingPut::Stored)
      throw std::runtime_error("cannot put a message on node " + std::to_string(u.node));
  }
  datafiles::closeRecordFile(file);
}

void writeCounters(const fs::path& mwork, const SampleSystem& system) {
  namespace C = datafiles::ConfUserRecord;
  writeRecords((mwork / "MCONF.DAT").string(),
               std::vector<Bytes>(static_cast<std::size_t>(system.conferences),
                                  Bytes(datafiles::recordSize::mconf, 0)));
  std::vector<Bytes> spm(system.users.size() * static_cast<std::size_t>(system.conferences),
                         Bytes(C::size, 0));
  for (std::size_t r = 0; r < system.pending.size() && r < spm.size(); ++r)
    datafiles::setPendingCount(spm[r].data(), system.pending[r]);
  writeRecords((mwork / "USERS.SPM").string(), spm);
}

void writeHeaderFile(const fs::path& mwork, const HeaderFile& file) {
  std::vector<Bytes> records;
  for (const HeaderFile::Header& h : file.headers) records.push_back(headerRecord(h.key, h.tag));
  char name[16];
  // Conference 7 gives M0007.HDR; even the longest 16-bit number fits the 16 bytes.
  std::snprintf(name, sizeof name, "M%04d.HDR", static_cast<int>(file.conference));
  writeRecords((mwork / name).string(), records);
}

void writeSysdat1(const fs::path& systemDir, std::uint16_t nodeCounter) {
  Bytes record(datafiles::Sysdat1Record::size);
  datafiles::fillSysdat1Defaults(record.data());
  datafiles::setU16(record.data(), datafiles::Sysdat1Record::nodeCounter, nodeCounter);
  writeBytes((systemDir / "SYSDAT1.DAT").string(), record);
}

}  // namespace

void writeUsersAndNodes(const std::vector<UserFields>& users, const std::vector<std::string>& nodes,
                        const std::string& systemDir) {
  const fs::path mwork = fs::path(systemDir) / "MWORK";
  fs::create_directories(mwork);
  std::vector<Bytes> userRecords;
  userRecords.reserve(users.size());
  for (const UserFields& u : users) userRecords.push_back(userRecord(u));
  writeRecords((mwork / "USERS.DAT").string(), userRecords);
  std::vector<Bytes> nodeRecords;
  for (const std::string& n : nodes) nodeRecords.push_back(nodeRecord(n));
  writeRecords((mwork / "WHOSON.DAT").string(), nodeRecords);
}

void writeSampleSystem(const SampleSystem& system, const std::string& systemDir,
                       const std::string& configDir) {
  writeUsersAndNodes(system.users, system.nodes, systemDir);
  const fs::path mwork = fs::path(systemDir) / "MWORK";
  if (system.nameIndexes) {
    fillIndex(mwork / "USERS.IDX", system.users, &UserFields::realName);
    fillIndex(mwork / "ALIAS.IDX", system.users, &UserFields::alias);
  }
  if (system.conferences > 0) writeCounters(mwork, system);
  for (const HeaderFile& h : system.headerFiles) writeHeaderFile(mwork, h);
  if (system.nodeCounter) writeSysdat1(systemDir, *system.nodeCounter);
  if (!system.unread.empty()) putUnread(mwork / "WHOSON.DAT", system.unread);
  if (!configDir.empty()) {
    writeText((fs::path(configDir) / "TARVELIN.CFG").string(),
              system.board + "\r\nGenerated sample system\r\n" + systemDir + "\r\n" +
                  system.bulletinPath + "\r\n" + system.nameMode + "\r\n");
  }
}

SampleSystem demoSystem(const std::string& bulletinPath) {
  SampleSystem s;
  s.bulletinPath = bulletinPath;
  s.users = {
      {"Sysop", "The Operator", "Duluth", "MN"},     {"John Smith", "Smitty", "Springfield", "IL"},
      {"Maria Lopez", "Nightowl", "Santa Fe", "NM"}, {"Ken Adams", "", "Portland", "OR"},
      {"Ada Byron", "Countess", "Baltimore", "MD"},  {"Tom Baker", "Wanderer", "Cardiff", "Wales"},
  };
  // Node 2 and 5 are idle; node 6 names a caller who left the user file.
  s.nodes = {"SYSOP", "", "JOHN SMITH", "ada byron", "", "Zed Unknown", "Maria Lopez"};
  return s;
}

SampleSystem completeDemoSystem(const std::string& bulletinPath) {
  SampleSystem s = demoSystem(bulletinPath);
  s.nameIndexes = true;
  s.conferences = 8;
  // USERS.SPM's record of a user in a conference, counted from 0.
  const auto spm = [&s](std::size_t user, std::size_t conference) {
    return static_cast<std::size_t>(s.conferences) * (user - 1) + conference - 1;
  };
  // John Smith has three messages waiting in conference 2, Maria Lopez one in 1.
  s.pending.assign(s.users.size() * static_cast<std::size_t>(s.conferences), 0);
  s.pending[spm(2, 2)] = 3;
  s.pending[spm(3, 1)] = 1;
  // Keys around 1200, with tag 42 both before and after it.
  s.headerFiles = {
      {7, {{1150, 5}, {1175, 42}, {1190, 5}, {1201, 7}, {1210, 5}, {1225, 42}, {1260, 7}}}};
  // Three nodes were set up with new-node so far; the next one becomes node 4.
  s.nodeCounter = 3;
  // Maria, on node 7, left John on node 3 a line he has not read yet.
  s.unread = {{3, "Chat later? -- Maria"}};
  return s;
}

SampleSystem largeSystem(std::uint32_t users, std::uint32_t nodes, std::uint32_t matching,
                         std::uint32_t seed) {
  SampleSystem s;
  std::mt19937 rng(seed);
  s.users.reserve(users);
  for (std::uint32_t u = 1; u <= users; ++u) {
    const std::string n = std::to_string(u);
    s.users.push_back(
        {"User Number " + n, "Handle" + n, "City " + std::to_string(rng() % 500), "ST"});
  }
  for (std::uint32_t k = 1; k <= nodes; ++k) {
    if (k <= matching && users > 0)
      s.nodes.push_back(s.users[rng() % users].realName);
    else
      s.nodes.push_back("Nobody On Node " + std::to_string(k));
  }
  return s;
}

// Starts with names no user has on every node, then replaces m of them. With 10 users, 5 nodes and
// a share of 0.6, m is 3: nodes 1, 2 and 4 get users 4, 7 and 10. The user number is (j + 1) *
// users / m rounded up, so the last is always the last user; when m exceeds users, some users
// repeat. The 64-bit j keeps the products from wrapping at 32 bits.
SampleSystem spreadSystem(std::uint32_t users, std::uint32_t nodes, double matching,
                          std::uint32_t seed) {
  SampleSystem s = largeSystem(users, nodes, 0, seed);
  const double share = std::clamp(matching, 0.0, 1.0);
  // At most nodes, because the share is clamped to 1, so no two matches fall on the same node.
  // Without users it is 0, which also skips the loop's lookups.
  const auto m = users == 0 ? 0 : static_cast<std::uint64_t>(std::llround(share * nodes));
  // Node j of the m is the user at the end of the j-th m-th of the file.
  for (std::uint64_t j = 0; j < m; ++j)
    s.nodes[j * nodes / m] = s.users[((j + 1) * users + m - 1) / m - 1].realName;
  return s;
}

}  // namespace testsupport
