// Several processes put strings into one node's queue while another takes
// bytes: one lock over each read-modify-write means no byte is lost or taken
// twice, and a string's bytes are never split by another put.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/node_ring.h"
#include "sysio/retry_policy.h"
#include "sysio/testing/child_process.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"
#include "testsupport/records.h"

namespace datafiles {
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
  return "<" + std::string(1, letter) + std::to_string(i) +
         std::string(1 + (i * 7 + p) % 40, letter) + ">";
}

class NodeRingContentionTest : public testsupport::DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    testsupport::writeRecords(hostPath("MWORK/WHOSON.DAT"),
                              {testsupport::nodeRecord("one"), testsupport::nodeRecord("two")});
    sysio::setRetryPolicy({100000, 0});
    for (int p = 0; p < putters; ++p)
      for (int i = 0; i < stringsEach; ++i) expectedBytes += stringOf(p, i).size();
  }

  // Children that put every putter's strings, waiting for room when full.
  std::vector<int> startPutters() const {
    std::vector<int> pids;
    for (int p = 0; p < putters; ++p) {
      pids.push_back(sysio::test::spawnChild([p] {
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
      }));
    }
    return pids;
  }

  // Every string of every putter lies whole in exactly one of the takers'
  // texts, and each taker saw each putter's strings in the order put.
  static void expectEveryStringWholeOnce(const std::vector<std::string>& takers) {
    std::map<std::string, int> times;  // string -> times taken
    for (int p = 0; p < putters; ++p)
      for (int i = 0; i < stringsEach; ++i) {
        const std::string s = stringOf(p, i);
        times[s.substr(0, s.size() - 1)] = 0;
      }
    for (const std::string& taken : takers) {
      std::vector<int> lastOf(putters, -1);
      std::size_t start = 0;
      for (std::size_t end; (end = taken.find('>', start)) != std::string::npos; start = end + 1) {
        const std::string piece = taken.substr(start, end - start);
        auto it = times.find(piece);
        ASSERT_NE(it, times.end()) << "split or interleaved: " << piece;
        ++it->second;
        const int p = piece[1] - 'a';
        const int i = std::stoi(piece.substr(2));
        EXPECT_GT(i, lastOf[p]) << piece;
        lastOf[p] = i;
      }
      EXPECT_EQ(start, taken.size()) << "a string cut at the end";
    }
    for (const auto& [piece, n] : times) EXPECT_EQ(n, 1) << piece;
  }

  std::size_t expectedBytes = 0;
};

TEST_F(NodeRingContentionTest, ConcurrentPutsAndTakesLoseNothingAndKeepStringsWhole) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  const std::vector<int> pids = startPutters();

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
  expectEveryStringWholeOnce({taken});
}

// Readers of one node, each taking what is unread whenever it looks, as
// several receivers started by the sysop's scripts would: none of them ever
// holds part of a string that another holds the rest of.
TEST_F(NodeRingContentionTest, SeveralTakersNeverSplitAString) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  constexpr int takers = 3;
  const std::string putDone = hostPath("put-done");
  const std::vector<int> putterPids = startPutters();
  std::vector<int> takerPids;
  for (int t = 0; t < takers; ++t) {
    const std::string output = hostPath("taken-" + std::to_string(t));
    takerPids.push_back(sysio::test::spawnChild([&putDone, output] {
      RecordFile mine{recordSize::whoson};
      openWhosonFile(mine);
      std::string taken;
      const auto keep = [&taken](std::string_view bytes) {
        taken += bytes;
        return true;
      };
      for (int tries = 0; tries < deadlineMs; ++tries) {
        const bool finished = sysio::test::awaitFlag(putDone, 0);
        const RingTake take = nodeRingTakeAll(mine, targetNode, keep);
        if (take == RingTake::Empty && finished) break;
        if (take != RingTake::Taken && take != RingTake::Empty) return 3;
        if (take == RingTake::Empty) sysio::sleepMilliseconds(1);
      }
      testsupport::writeBytes(output, testsupport::Bytes(taken.begin(), taken.end()));
      return 0;
    }));
  }
  for (int pid : putterPids) EXPECT_EQ(sysio::test::waitChild(pid), 0);
  sysio::test::raiseFlag(putDone);
  std::vector<std::string> outputs;
  for (int t = 0; t < takers; ++t) {
    EXPECT_EQ(sysio::test::waitChild(takerPids[static_cast<std::size_t>(t)]), 0);
    const testsupport::Bytes b = testsupport::readBytes(hostPath("taken-" + std::to_string(t)));
    outputs.emplace_back(b.begin(), b.end());
  }
  expectEveryStringWholeOnce(outputs);
}

}  // namespace
}  // namespace datafiles
