// The check of the received ring bytes catches each way a put or a take
// that another host's change overran shows in them.

#include <gtest/gtest.h>

#include <ostream>

#include "interop/ring_texts.h"

namespace interop {
namespace {

struct Case {
  const char* name;
  std::string received;
  RingCheck expected;
};

std::string texts(std::initializer_list<std::pair<const char*, long>> list) {
  std::string s;
  for (const auto& [sender, sequence] : list) s += numberedText(sender, sequence);
  return s;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RingTextsTest : public testing::TestWithParam<Case> {};

TEST_P(RingTextsTest, CountsWhatWentWrong) {
  // L0 put 2 texts and W0 put 2.
  const RingCheck r = checkReceived(GetParam().received, {{"L0", 2}, {"W0", 2}});
  const RingCheck& e = GetParam().expected;
  EXPECT_EQ(r.messages, e.messages);
  EXPECT_EQ(r.lost, e.lost);
  EXPECT_EQ(r.duplicated, e.duplicated);
  EXPECT_EQ(r.reordered, e.reordered);
  EXPECT_EQ(r.malformed, e.malformed);
  EXPECT_EQ(r.clean(), e.lost + e.duplicated + e.reordered + e.malformed == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Received, RingTextsTest,
    testing::Values(
        Case{"Interleaved", texts({{"L0", 1}, {"W0", 1}, {"W0", 2}, {"L0", 2}}), {4, 0, 0, 0, 0}},
        Case{"OneLost", texts({{"L0", 1}, {"W0", 1}, {"L0", 2}}), {3, 1, 0, 0, 0}},
        // A take written back over a put delivers its bytes again.
        Case{"OneTwice",
             texts({{"L0", 1}, {"W0", 1}, {"W0", 1}, {"W0", 2}, {"L0", 2}}),
             {4, 0, 1, 0, 0}},
        Case{"Swapped", texts({{"L0", 2}, {"L0", 1}, {"W0", 1}, {"W0", 2}}), {4, 0, 0, 1, 0}},
        // A put that landed inside another sender's text spoils both.
        Case{"CutApart",
             "<L0:" + texts({{"W0", 1}}) + "1>" + texts({{"W0", 2}, {"L0", 2}}),
             {2, 2, 0, 0, 2}},
        Case{"StrayBytes",
             "ab" + texts({{"L0", 1}, {"L0", 2}, {"W0", 1}, {"W0", 2}}) + "<",
             {4, 0, 0, 0, 2}},
        Case{"UnknownSenderOrNumber",
             texts({{"L0", 1}, {"L0", 2}, {"L0", 3}, {"X9", 1}, {"W0", 1}, {"W0", 2}}),
             {4, 0, 0, 0, 2}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace interop
