// Several processes put strings into one node's queue while another takes
// bytes: one lock over each read-modify-write means no byte is lost or taken
// twice, and a string's bytes are never split by another put.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bbsdata/catalogue.h"
#include "bbsdata/node_ring.h"
#include "sysio/child_process.h"
#include "sysio/retry_policy.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"
#include "testsupport/records.h"

namespace bbsdata {
namespace {

constexpr int putters = 4;
constexpr int stringsEach = 120;
constexpr std::int16_t targetNode = 2;
// How long a putter waits for room, and the taker for a byte, before the test
// gives up on the processes instead of hanging.
constexpr int deadlineMs = 60000;
constexpr int quietMs = 5000;

// String i of putter p: "<" p i body ">", with a body of 1..40 bytes of p's
// own letter, so that a split or an interleaving shows when the bytes are
// cut at each '>'.
std::string stringOf(int p, int i) {
  const char letter = static_cast<char>('a' + p);
  return "<" + std::string(1, letter) + std::to_string(i) + std::string(1 + (i * 7 + p) % 40, letter) +
         ">";
}

class NodeRingContentionTest : public testsupport::DataFilesTest {};

TEST_F(NodeRingContentionTest, ConcurrentPutsAndTakesLoseNothingAndKeepStringsWhole) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  testsupport::writeRecords(hostPath("MWORK/WHOSON.DAT"),
                            {testsupport::nodeRecord("one"), testsupport::nodeRecord("two")});
  sysio::setRetryPolicy({100000, 0});
  std::size_t expectedBytes = 0;
  std::map<std::string, int> expected;  // string -> times taken
  for (int p = 0; p < putters; ++p)
    for (int i = 0; i < stringsEach; ++i) {
      expected[stringOf(p, i).substr(0, stringOf(p, i).size() - 1)] = 0;
      expectedBytes += stringOf(p, i).size();
    }

  int pids[putters];
  for (int p = 0; p < putters; ++p) {
    pids[p] = sysio::test::spawnChild([p] {
      // A handle of its own: a descriptor inherited from the parent would
      // share the parent's locks.
      RecordFile mine{recordSize::whoson};
      openWhosonFile(mine);
      int waited = 0;
      for (int i = 0; i < stringsEach; ++i) {
        const std::string s = stringOf(p, i);
        RingPut put;
        while ((put = nodeRingPutString(mine, targetNode, s.c_str())) == RingPut::Full) {
          if (++waited > deadlineMs) return 2;
          sysio::sleepMilliseconds(1);
        }
        if (put != RingPut::Stored) return 3;
      }
      return 0;
    });
  }

  openWhosonFile(whosonFile);
  ASSERT_EQ(whosonFile.open, 1);
  std::string taken;
  int quiet = 0;  // polls in a row that found the queue empty
  while (taken.size() < expectedBytes && quiet < quietMs) {
    const std::int16_t b = nodeRingGetByte(whosonFile, targetNode);
    if (b == -1) {
      ++quiet;
      sysio::sleepMilliseconds(1);
      continue;
    }
    quiet = 0;
    taken += static_cast<char>(b);
  }
  for (int pid : pids) EXPECT_EQ(sysio::test::waitChild(pid), 0);
  EXPECT_EQ(nodeRingGetByte(whosonFile, targetNode), -1);  // nothing left over
  ASSERT_EQ(taken.size(), expectedBytes);

  std::vector<int> nextOf(putters, 0);  // each putter's strings arrive in order
  std::size_t start = 0;
  for (std::size_t end; (end = taken.find('>', start)) != std::string::npos; start = end + 1) {
    const std::string piece = taken.substr(start, end - start);
    auto it = expected.find(piece);
    ASSERT_NE(it, expected.end()) << "split or interleaved: " << piece;
    ++it->second;
    const int p = piece[1] - 'a';
    EXPECT_EQ(piece, stringOf(p, nextOf[p]).substr(0, piece.size()));
    ++nextOf[p];
  }
  EXPECT_EQ(start, taken.size());
  for (const auto& [piece, times] : expected) EXPECT_EQ(times, 1) << piece;
}

}  // namespace
}  // namespace bbsdata
