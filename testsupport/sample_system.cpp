#include "testsupport/sample_system.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

namespace testsupport {

void writeUsersAndNodes(const std::vector<UserFields>& users, const std::vector<std::string>& nodes,
                        const std::string& systemDir) {
  const std::filesystem::path mwork = std::filesystem::path(systemDir) / "MWORK";
  std::filesystem::create_directories(mwork);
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
  if (!configDir.empty()) {
    writeText((std::filesystem::path(configDir) / "TARVELIN.CFG").string(),
              "Who's online bulletin\r\nGenerated sample system\r\n" + systemDir + "\r\n" +
                  system.bulletinPath + "\r\n" + system.nameMode + "\r\n");
  }
}

SampleSystem demoSystem(const std::string& bulletinPath) {
  SampleSystem s;
  s.bulletinPath = bulletinPath;
  s.users = {
      {"Sysop", "The Operator", "Duluth", "MN"},
      {"John Smith", "Smitty", "Springfield", "IL"},
      {"Maria Lopez", "Nightowl", "Santa Fe", "NM"},
      {"Ken Adams", "", "Portland", "OR"},
      {"Ada Byron", "Countess", "Baltimore", "MD"},
      {"Tom Baker", "Wanderer", "Cardiff", "Wales"},
  };
  // Node 2 and 5 are idle; node 6 names a caller who left the user file.
  s.nodes = {"SYSOP", "", "JOHN SMITH", "ada byron", "", "Zed Unknown", "Maria Lopez"};
  return s;
}

SampleSystem largeSystem(std::uint32_t users, std::uint32_t nodes, std::uint32_t matching,
                         std::uint32_t seed) {
  SampleSystem s;
  std::mt19937 rng(seed);
  s.users.reserve(users);
  for (std::uint32_t u = 1; u <= users; ++u) {
    const std::string n = std::to_string(u);
    s.users.push_back({"User Number " + n, "Handle" + n, "City " + std::to_string(rng() % 500),
                       "ST"});
  }
  for (std::uint32_t k = 1; k <= nodes; ++k) {
    if (k <= matching && users > 0)
      s.nodes.push_back(s.users[rng() % users].realName);
    else
      s.nodes.push_back("Nobody On Node " + std::to_string(k));
  }
  return s;
}

SampleSystem spreadSystem(std::uint32_t users, std::uint32_t nodes, double matching,
                          std::uint32_t seed) {
  SampleSystem s = largeSystem(users, nodes, 0, seed);
  const double share = std::clamp(matching, 0.0, 1.0);
  const auto m = users == 0 ? 0 : static_cast<std::uint64_t>(std::llround(share * nodes));
  // Node j of the m is the user at the end of the j-th m-th of the file.
  for (std::uint64_t j = 0; j < m; ++j)
    s.nodes[j * nodes / m] = s.users[((j + 1) * users + m - 1) / m - 1].realName;
  return s;
}

}  // namespace testsupport
