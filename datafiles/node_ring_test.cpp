#include "datafiles/node_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/node_record.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/records.h"

namespace datafiles {
namespace {

namespace N = NodeRecord;
using testsupport::Bytes;

constexpr std::size_t gapOffset = N::ring.end();  // 1085..1088, not this system's

class NodeRingTest : public testsupport::DataFilesTest {
 protected:
  // A node's record with a user name, marked bytes between ring and ringHead
  // and a dirty nodeTail, so that a test sees what a change keeps and clears.
  static Bytes node(std::uint16_t head, std::uint16_t tail) {
    Bytes r = testsupport::nodeRecord("Ada Lovelace");
    setU16(r.data(), N::ringHead, head);
    setU16(r.data(), N::ringTail, tail);
    for (std::size_t i = gapOffset; i < N::ringHead.offset; ++i) r[i] = 0xA5;
    for (std::size_t i = N::nodeTail.offset; i < N::size; ++i) r[i] = static_cast<std::uint8_t>(i);
    return r;
  }

  void writeNodes(const std::vector<Bytes>& records) {
    testsupport::writeRecords(hostPath("MWORK/WHOSON.DAT"), records);
    openWhosonFile(whosonFile);
    ASSERT_EQ(whosonFile.open, 1);
  }

  Bytes fileBytes() const { return testsupport::readBytes(hostPath("MWORK/WHOSON.DAT")); }
  Bytes stored(int n) const {
    const Bytes all = fileBytes();
    return Bytes(all.begin() + (n - 1) * N::size, all.begin() + n * N::size);
  }

  // Bytes 0..60 and 1085..1088 as they were, nodeTail all zero.
  static void expectChangedOnlyTheQueue(const Bytes& before, const Bytes& after) {
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + N::ring.offset, after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + gapOffset, before.begin() + N::ringHead.offset,
                           after.begin() + gapOffset));
    EXPECT_TRUE(std::all_of(after.begin() + N::nodeTail.offset, after.end(),
                            [](std::uint8_t b) { return b == 0; }));
  }
};

TEST_F(NodeRingTest, EmptyQueueAnswersWithoutWriting) {
  writeNodes({node(0, 0), node(700, 700), Bytes(N::size, 0)});
  const Bytes before = fileBytes();
  testsupport::FaultInjector counter;
  testsupport::HookScope scope(&counter);
  for (std::int16_t n : {1, 2, 3}) {
    EXPECT_EQ(nodeRingHasData(whosonFile, n), 0) << n;
    EXPECT_EQ(nodeRingGetByte(whosonFile, n), -1) << n;
  }
  EXPECT_EQ(counter.calls(sysio::Call::Write), 0);
  EXPECT_EQ(fileBytes(), before);
}

TEST_F(NodeRingTest, StringComesBackByteByByteAndOtherNodesStayUntouched) {
  writeNodes({node(0, 0), node(0, 0), node(0, 0)});
  const Bytes before = fileBytes();
  EXPECT_EQ(nodeRingPutString(whosonFile, 2, "AB"), RingPut::Stored);
  Bytes r = stored(2);
  EXPECT_EQ(r[N::ring.offset + 0], 65);
  EXPECT_EQ(r[N::ring.offset + 1], 66);
  EXPECT_EQ(getU16(r.data(), N::ringHead), 2);
  EXPECT_EQ(getU16(r.data(), N::ringTail), 0);
  expectChangedOnlyTheQueue(Bytes(before.begin() + N::size, before.begin() + 2 * N::size), r);
  EXPECT_EQ(nodeRingHasData(whosonFile, 2), 1);
  EXPECT_EQ(nodeRingGetByte(whosonFile, 2), 65);
  EXPECT_EQ(nodeRingGetByte(whosonFile, 2), 66);
  EXPECT_EQ(nodeRingGetByte(whosonFile, 2), -1);
  EXPECT_EQ(nodeRingHasData(whosonFile, 2), 0);
  r = stored(2);
  EXPECT_EQ(getU16(r.data(), N::ringTail), 2);
  EXPECT_EQ(getU16(whosonFile.record, N::ringTail), 2);  // the buffer holds the record
  const Bytes after = fileBytes();
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + N::size, after.begin()));
  EXPECT_TRUE(std::equal(before.begin() + 2 * N::size, before.end(), after.begin() + 2 * N::size));
}

TEST_F(NodeRingTest, PutsWrapAtTheLastSlot) {
  struct Case {
    std::uint16_t head;
    std::string text;
    std::vector<std::size_t> slots;  // where the bytes of text land, in order
    std::uint16_t headAfter;
  };
  const Case cases[] = {
      {1023, "Z", {1023}, 0},
      {1022, "xyz", {1022, 1023, 0}, 1},
      {1000, std::string(30, 'w'), {}, 6},
  };
  for (const Case& c : cases) {
    writeNodes({node(c.head, c.head)});
    const Bytes before = stored(1);
    const RingPut put = c.text.size() == 1 ? nodeRingPutByte(whosonFile, 1, c.text[0])
                                           : nodeRingPutString(whosonFile, 1, c.text.c_str());
    EXPECT_EQ(put, RingPut::Stored) << c.head;
    const Bytes r = stored(1);
    for (std::size_t i = 0; i < c.slots.size(); ++i)
      EXPECT_EQ(r[N::ring.offset + c.slots[i]], static_cast<std::uint8_t>(c.text[i])) << c.head;
    EXPECT_EQ(getU16(r.data(), N::ringHead), c.headAfter) << c.head;
    expectChangedOnlyTheQueue(before, r);
    std::string taken;
    for (int b; (b = nodeRingGetByte(whosonFile, 1)) != -1;) taken += static_cast<char>(b);
    EXPECT_EQ(taken, c.text) << c.head;
    EXPECT_EQ(getU16(stored(1).data(), N::ringTail), c.headAfter) << c.head;
  }
}

TEST_F(NodeRingTest, TakeWrapsAtTheLastSlot) {
  Bytes r = node(1, 1023);
  r[N::ring.offset + 1023] = 'Q';
  r[N::ring.offset + 0] = 'R';
  writeNodes({r});
  EXPECT_EQ(nodeRingGetByte(whosonFile, 1), 'Q');
  EXPECT_EQ(getU16(stored(1).data(), N::ringTail), 0);
  expectChangedOnlyTheQueue(r, stored(1));
  EXPECT_EQ(nodeRingGetByte(whosonFile, 1), 'R');
  EXPECT_EQ(nodeRingGetByte(whosonFile, 1), -1);
}

TEST_F(NodeRingTest, ByteValuesKeepTheirLowEightBits) {
  struct Case {
    std::int16_t value;
    std::uint8_t stored;
    std::int16_t taken;
  };
  const Case cases[] = {
      {0x141, 0x41, 0x41}, {0, 0, 0}, {0xFF, 0xFF, 255}, {-1, 0xFF, 255}, {0x7F80, 0x80, 128}};
  writeNodes({node(5, 5)});
  for (const Case& c : cases) {
    EXPECT_EQ(nodeRingPutByte(whosonFile, 1, c.value), RingPut::Stored) << c.value;
    EXPECT_EQ(stored(1)[N::ring.offset + 5], c.stored) << c.value;
    EXPECT_EQ(nodeRingHasData(whosonFile, 1), 1) << c.value;
    EXPECT_EQ(nodeRingGetByte(whosonFile, 1), c.taken) << c.value;
    writeNodes({node(5, 5)});
  }
}

TEST_F(NodeRingTest, EmptyStringStillWritesTheRecordBack) {
  writeNodes({node(17, 9)});
  const Bytes before = stored(1);
  EXPECT_EQ(nodeRingPutString(whosonFile, 1, ""), RingPut::Stored);
  const Bytes after = stored(1);
  EXPECT_EQ(getU16(after.data(), N::ringHead), 17);
  EXPECT_EQ(getU16(after.data(), N::ringTail), 9);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + N::nodeTail.offset, after.begin()));
  expectChangedOnlyTheQueue(before, after);
}

// The queue tells apart at most 1023 unread bytes; a put that does not fit
// the free room is refused whole and the record is left as it was.
TEST_F(NodeRingTest, FullQueueRefusesAPutWhole) {
  struct Case {
    std::uint16_t head, tail;
    std::size_t length;  // of the string put
    RingPut expected;
  };
  const Case cases[] = {
      {9, 10, 1, RingPut::Full},      // 1023 unread
      {1023, 0, 1, RingPut::Full},    // 1023 unread across the wrap
      {0, 10, 10, RingPut::Full},     // 9 free
      {0, 10, 9, RingPut::Stored},    // exactly the free room
      {0, 0, 1024, RingPut::Full},    // longer than any queue
      {0, 0, 1023, RingPut::Stored},  // the whole of an empty queue
      {500, 500, 1023, RingPut::Stored},
  };
  for (const Case& c : cases) {
    writeNodes({node(c.head, c.tail)});
    const Bytes before = fileBytes();
    const std::string text(c.length, 'k');
    EXPECT_EQ(nodeRingPutString(whosonFile, 1, text.c_str()), c.expected)
        << c.head << "/" << c.tail;
    if (c.expected == RingPut::Full) {
      EXPECT_EQ(fileBytes(), before) << c.head << "/" << c.tail;
      if (c.length == 1) {
        EXPECT_EQ(nodeRingPutByte(whosonFile, 1, 'k'), RingPut::Full);
      }
      continue;
    }
    // Filled to the last free slot: one byte more is refused.
    EXPECT_EQ(nodeRingPutByte(whosonFile, 1, 'k'), RingPut::Full);
    std::size_t taken = 0;
    while (nodeRingGetByte(whosonFile, 1) != -1) ++taken;
    EXPECT_EQ(taken, (c.head + 1024u - c.tail) % 1024 + c.length) << c.head << "/" << c.tail;
  }
}

// Out-of-range indices would address bytes outside ring: the record reads as
// an empty queue, puts are refused, and nothing is written.
TEST_F(NodeRingTest, DamagedIndicesAreNeverUsed) {
  const std::uint16_t cases[][2] = {{1024, 0}, {0, 1024}, {65535, 3}, {5, 40000}, {2000, 2000}};
  for (const auto& c : cases) {
    writeNodes({node(c[0], c[1])});
    const Bytes before = fileBytes();
    EXPECT_EQ(nodeRingHasData(whosonFile, 1), 0) << c[0] << "/" << c[1];
    EXPECT_EQ(nodeRingGetByte(whosonFile, 1), -1) << c[0] << "/" << c[1];
    EXPECT_EQ(nodeRingPutByte(whosonFile, 1, 'x'), RingPut::Damaged) << c[0] << "/" << c[1];
    EXPECT_EQ(nodeRingPutString(whosonFile, 1, ""), RingPut::Damaged) << c[0] << "/" << c[1];
    EXPECT_EQ(fileBytes(), before) << c[0] << "/" << c[1];
  }
}

// What a listing reads of a record in memory agrees with what takes and
// puts would do: the unread bytes oldest first across the wrap, the room a
// put still has (one slot always free), and nothing of a damaged record.
TEST_F(NodeRingTest, RecordInMemoryTellsItsUnreadBytesAndRoom) {
  struct Case {
    std::uint16_t head, tail;
    std::optional<std::string> unread;
    std::size_t room;
  };
  Bytes r = node(0, 0);
  r[N::ring.offset + 1022] = 'x';
  r[N::ring.offset + 1023] = 'y';
  r[N::ring.offset + 0] = 'z';
  const Case cases[] = {
      {0, 0, "", 1023},
      {1, 1022, "xyz", 1020},
      {0, 1022, "xy", 1021},
      {1021, 1022, "xyz" + std::string(1020, '\0'), 0},  // full: slots 1..1020 hold zeros
      {1024, 0, std::nullopt, 0},
      {0, 40000, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.head) + "/" + std::to_string(c.tail));
    setU16(r.data(), N::ringHead, c.head);
    setU16(r.data(), N::ringTail, c.tail);
    EXPECT_EQ(ringUnreadBytes(r.data()), c.unread);
    EXPECT_EQ(ringFreeRoom(r.data()), c.room);
  }
}

// A reader takes everything unread at once, and only once it has passed the
// bytes on: a delivery that fails leaves the queue as it was.
TEST_F(NodeRingTest, TakeAllGivesUpTheBytesOnlyOnceDelivered) {
  struct Case {
    const char* label;
    std::uint16_t head, tail;
    bool accepted;
    RingTake outcome;
    std::string delivered;  // what the delivery saw; empty: it was not called
  };
  Bytes wrapped = node(1, 1022);
  wrapped[N::ring.offset + 1022] = 'x';
  wrapped[N::ring.offset + 1023] = 'y';
  wrapped[N::ring.offset + 0] = 'z';
  const Case cases[] = {
      {"accepted across the wrap", 1, 1022, true, RingTake::Taken, "xyz"},
      {"refused", 1, 1022, false, RingTake::Kept, "xyz"},
      {"empty", 700, 700, true, RingTake::Empty, ""},
      {"damaged", 1024, 0, true, RingTake::Damaged, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes r = wrapped;
    setU16(r.data(), N::ringHead, c.head);
    setU16(r.data(), N::ringTail, c.tail);
    writeNodes({r});
    std::string seen;
    EXPECT_EQ(nodeRingTakeAll(whosonFile, 1,
                              [&](std::string_view bytes) {
                                seen += bytes;
                                return c.accepted;
                              }),
              c.outcome);
    EXPECT_EQ(seen, c.delivered);
    if (c.outcome != RingTake::Taken) {
      EXPECT_EQ(stored(1), r);
      continue;
    }
    EXPECT_EQ(getU16(stored(1).data(), N::ringTail), c.head);
    expectChangedOnlyTheQueue(r, stored(1));
  }
  writeNodes({node(3, 1)});
  bool called = false;
  EXPECT_EQ(nodeRingTakeAll(whosonFile, 2, [&](std::string_view) { return called = true; }),
            RingTake::NoNode);
  closeRecordFile(whosonFile);
  EXPECT_EQ(nodeRingTakeAll(whosonFile, 1, [&](std::string_view) { return called = true; }),
            RingTake::NotOpen);
  EXPECT_FALSE(called);
  EXPECT_EQ(stored(1), node(3, 1));
}

// A write-back that fails is tried again; what was printed the first time is
// not printed a second time, and still leaves the queue.
TEST_F(NodeRingTest, TakeAllDeliversOnceThoughItsWriteBackIsRepeated) {
  writeNodes({node(0, 0)});
  ASSERT_EQ(nodeRingPutString(whosonFile, 1, "once"), RingPut::Stored);
  testsupport::FaultPlan plan;
  plan.kind = sysio::Call::Write;
  plan.at = 1;
  plan.error = EIO;
  testsupport::FaultInjector injector(plan);
  injector.install();
  int deliveries = 0;
  std::string seen;
  EXPECT_EQ(nodeRingTakeAll(whosonFile, 1,
                            [&](std::string_view bytes) {
                              ++deliveries;
                              seen += bytes;
                              return true;
                            }),
            RingTake::Taken);
  sysio::setFaultHook(nullptr);
  EXPECT_EQ(injector.injected(), 1);
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(seen, "once");
  EXPECT_EQ(nodeRingHasData(whosonFile, 1), 0);
}

TEST_F(NodeRingTest, NodeOutsideTheFileChangesNothing) {
  writeNodes({node(3, 1), node(0, 0)});
  const Bytes before = fileBytes();
  for (std::int16_t n : {3, 100, 0, -1, -32768}) {
    EXPECT_EQ(nodeRingHasData(whosonFile, n), 0) << n;
    EXPECT_EQ(nodeRingGetByte(whosonFile, n), -1) << n;
    EXPECT_EQ(nodeRingPutByte(whosonFile, n, 'x'), RingPut::NoNode) << n;
    EXPECT_EQ(nodeRingPutString(whosonFile, n, "xy"), RingPut::NoNode) << n;
  }
  EXPECT_EQ(fileBytes(), before);
}

TEST_F(NodeRingTest, ClosedHandleReachesNoFile) {
  writeNodes({node(0, 0)});
  closeRecordFile(whosonFile);
  EXPECT_EQ(nodeRingPutString(whosonFile, 1, "x"), RingPut::NotOpen);
  EXPECT_EQ(nodeRingPutByte(whosonFile, 1, 'x'), RingPut::NotOpen);
  EXPECT_EQ(nodeRingGetByte(whosonFile, 1), -1);
  EXPECT_EQ(nodeRingHasData(whosonFile, 1), 0);
  EXPECT_EQ(stored(1), node(0, 0));
}

// Each change is one read-modify-write under one lock, whatever the length.
TEST_F(NodeRingTest, EachChangeIsOneLockOneReadOneWrite) {
  writeNodes({node(0, 0)});
  const std::string text(600, 's');
  const std::function<bool()> changes[] = {
      [&] { return nodeRingPutString(whosonFile, 1, text.c_str()) == RingPut::Stored; },
      [&] { return nodeRingPutByte(whosonFile, 1, 't') == RingPut::Stored; },
      [&] { return nodeRingGetByte(whosonFile, 1) == 's'; },
      [&] {
        return nodeRingTakeAll(whosonFile, 1, [](std::string_view) { return true; }) ==
               RingTake::Taken;
      },
  };
  for (std::size_t op = 0; op < std::size(changes); ++op) {
    testsupport::FaultInjector counter;
    testsupport::HookScope scope(&counter);
    EXPECT_TRUE(changes[op]()) << op;
    EXPECT_EQ(counter.calls(sysio::Call::Lock), 1) << op;
    EXPECT_EQ(counter.calls(sysio::Call::Read), 1) << op;
    EXPECT_EQ(counter.calls(sysio::Call::Write), 1) << op;
  }
}

}  // namespace
}  // namespace datafiles
