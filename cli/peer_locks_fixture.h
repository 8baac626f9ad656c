#pragma once
// The fixture of the tests that run both programs beside another program
// holding the nodes' files: a complete demo system whose users' city and
// state tell a whole record from a torn one, and the checks that read them
// back through the bulletin and `bbsdata users`.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/end_to_end_fixture.h"
#include "testsupport/file_bytes.h"

namespace cli::test {

inline constexpr int deadlineMs = 30000;
// How long a test looks for the wait notice before it lets the file go anyway.
inline constexpr int noticeWithinMs = 10000;

// A user's city and state are rewritten by a peer as one version or the
// other ('A' or 'B'), city first and state a moment later: a reader that saw
// part of one rewrite and part of another sees a city and state that differ.
inline std::string cityOf(char version) { return std::string(12, version); }
inline std::string stateOf(char version) { return std::string(2, version); }

inline bool whole(const std::string& city, const std::string& state) {
  return !city.empty() && (city == cityOf(city[0]) && state == stateOf(city[0]));
}

inline std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class PeerLocksTest : public BbsdataTest {
 protected:
  void SetUp() override {
    testsupport::SampleSystem s = testsupport::completeDemoSystem("ONLINE.TXT");
    for (testsupport::UserFields& u : s.users) {
      u.city = cityOf('A');
      u.state = stateOf('A');
    }
    users = s.users.size();
    nodes = s.nodes.size();
    testsupport::writeSampleSystem(s, system(), work());
  }

  std::string usersFile() const { return systemFile("MWORK/USERS.DAT"); }
  std::string whosonFile() const { return systemFile("MWORK/WHOSON.DAT"); }

  // Every bulletin line of a node whole, and as many as the nodes online.
  void expectWholeBulletin(const std::string& label) const {
    int listed = 0;
    for (const std::string& line : linesOf(testsupport::readText(at("ONLINE.TXT")))) {
      if (line.rfind("@X0A", 0) != 0 || line.size() < 4 + 35 + 30 + 10) continue;
      ++listed;
      EXPECT_TRUE(whole(trimmed(line.substr(4 + 35, 30)), trimmed(line.substr(4 + 65, 10))))
          << label << ": " << line;
    }
    EXPECT_EQ(listed, 4) << label;
  }

  // Every row of `bbsdata users` whole; the activity count of user 2.
  std::uint32_t expectWholeUsers(const std::string& listing, const std::string& label) const {
    std::uint32_t activity = 0;
    std::size_t rows = 0;
    for (const std::string& row : linesOf(listing)) {
      std::vector<std::string> f;
      for (std::size_t at = 0;;) {
        const std::size_t tab = row.find('\t', at);
        f.push_back(row.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
      }
      ++rows;
      if (f.size() != 6) {
        ADD_FAILURE() << label << ": " << row;
        continue;
      }
      EXPECT_TRUE(whole(f[3], f[4])) << label << ": " << row;
      if (f[0] == "2")
        activity = static_cast<std::uint32_t>(std::strtoul(f[5].c_str(), nullptr, 10));
    }
    EXPECT_EQ(rows, users) << label;
    return activity;
  }

  std::size_t users = 0, nodes = 0;
};

}  // namespace cli::test
