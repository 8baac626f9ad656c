#include "sysio/internal/pending_temporaries.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace sysio {
namespace {

using Table = PendingTemporaries<char>;

std::vector<std::string> removeAll(Table& table) {
  std::vector<std::string> removed;
  table.removeAll([&](const char* name) { removed.emplace_back(name); });
  return removed;
}

// The table is fixed: a replacement beyond its slots, or with a longer name,
// is refused at its start rather than left for the stop handler to miss.
TEST(PendingTemporaries, RefusesWhatItCannotHold) {
  Table table;
  for (std::size_t k = 0; k < Table::slots; ++k)
    ASSERT_EQ(table.remember("t" + std::to_string(k)), 0) << k;
  EXPECT_EQ(table.remember("one more"), EMFILE);
  EXPECT_FALSE(table.isPending("one more"));
  table.forget("t3");
  EXPECT_FALSE(table.isPending("t3"));
  EXPECT_EQ(table.remember("one more"), 0);
  EXPECT_TRUE(table.isPending("one more"));

  Table empty;
  EXPECT_EQ(empty.remember(std::string(Table::maxName, 'n')), ENAMETOOLONG);
  const std::string longest(Table::maxName - 1, 'n');
  EXPECT_EQ(empty.remember(longest), 0);
  EXPECT_EQ(removeAll(empty), std::vector<std::string>{longest});
}

// The stop handler may run twice, or after the program forgot a name: each
// name still pending is handed over once, whole.
TEST(PendingTemporaries, RemovesEachPendingNameOnce) {
  Table table;
  ASSERT_EQ(table.remember("a long name"), 0);
  ASSERT_EQ(table.remember("b"), 0);
  ASSERT_EQ(table.remember("c"), 0);
  table.forget("b");
  EXPECT_EQ(removeAll(table), (std::vector<std::string>{"a long name", "c"}));
  EXPECT_TRUE(removeAll(table).empty());
  EXPECT_FALSE(table.isPending("a long name"));
}

}  // namespace
}  // namespace sysio
