// Every fault point of a ring put: WHOSON.DAT opened, one nodeRingPutString
// into a node's ring that already holds bytes, the handle closed. After each
// trial the node's record is its old one or the new one (never a part, never
// the string twice), the other nodes are untouched, a failure was reported,
// no lock is left, and the next put and the takes give every byte once.

#include <gtest/gtest.h>

#include <cstring>

#include "datafiles/catalogue.h"
#include "datafiles/node_record.h"
#include "datafiles/node_ring.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_enumeration.h"
#include "testsupport/file_bytes.h"
#include "testsupport/lock_probe.h"
#include "testsupport/records.h"

namespace datafiles {
namespace {

namespace N = NodeRecord;
using testsupport::Bytes;
using testsupport::FaultPlan;

class NodeRingFaultTest : public testsupport::DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    path = hostPath("MWORK/WHOSON.DAT");
  }

  // Node 2's ring holds "old" just before the end of the ring, so the put
  // wraps; its tail carries bytes the put must zero.
  std::vector<Bytes> buildNodes() {
    std::vector<Bytes> nodes = {testsupport::nodeRecord("One"), testsupport::nodeRecord("Two"),
                                testsupport::nodeRecord("Three")};
    Bytes& two = nodes[1];
    std::memcpy(two.data() + N::ring.offset + 1020, "old", 3);
    setU16(two.data(), N::ringTail, 1020);
    setU16(two.data(), N::ringHead, 1023);
    std::memset(two.data() + N::nodeTail.offset, 0x5A, N::nodeTail.width);
    testsupport::writeRecords(path, nodes);
    return nodes;
  }

  Bytes afterPut(Bytes two) const {
    const char* text = "Hello";
    std::uint16_t head = getU16(two.data(), N::ringHead);
    for (const char* c = text; *c != '\0'; ++c) {
      two[N::ring.offset + head] = static_cast<std::uint8_t>(*c);
      head = static_cast<std::uint16_t>((head + 1) % N::ringSlots);
    }
    setU16(two.data(), N::ringHead, head);
    std::memset(two.data() + N::nodeTail.offset, 0, N::nodeTail.width);
    return two;
  }

  Bytes recordOf(const Bytes& file, int n) const {
    const auto at = file.begin() + static_cast<long>(n - 1) * N::size;
    return file.size() >= static_cast<std::size_t>(n) * N::size ? Bytes(at, at + N::size) : Bytes{};
  }

  long trial(const std::vector<FaultPlan>& plans, const std::string& label) {
    SCOPED_TRACE(label);
    const std::vector<Bytes> nodes = buildNodes();
    const Bytes newTwo = afterPut(nodes[1]);
    testsupport::fatalMessages().clear();
    testsupport::FaultInjector injector(plans);
    injector.install();
    openWhosonFile(whosonFile);
    const RingPut put = nodeRingPutString(whosonFile, 2, "Hello");
    closeRecordFile(whosonFile);
    sysio::setFaultHook(nullptr);

    EXPECT_TRUE(testsupport::lockedFiles(dir.str()).empty()) << "a lock outlived the put";
    const Bytes file = testsupport::readBytes(path);
    EXPECT_EQ(file.size(), 3u * N::size);
    EXPECT_EQ(recordOf(file, 1), nodes[0]);
    EXPECT_EQ(recordOf(file, 3), nodes[2]);
    const Bytes two = recordOf(file, 2);
    if (put == RingPut::Stored) {
      EXPECT_EQ(two, newTwo) << "a stored string is in the ring once";
    } else {
      EXPECT_FALSE(testsupport::fatalMessages().empty()) << "a failed put is reported";
      EXPECT_TRUE(two == nodes[1] || two == newTwo) << "old or new, never a mix";
    }

    // The next put, then every byte taken once, in order.
    openWhosonFile(whosonFile);
    EXPECT_EQ(nodeRingPutString(whosonFile, 2, "!"), RingPut::Stored);
    std::string taken;
    for (std::int16_t b; (b = nodeRingGetByte(whosonFile, 2)) >= 0;) taken += static_cast<char>(b);
    EXPECT_EQ(taken, two == newTwo ? "oldHello!" : "old!");
    closeRecordFile(whosonFile);
    return injector.injected();
  }

  std::string path;
};

TEST_F(NodeRingFaultTest, EveryFaultPointOfAPutLeavesTheOldRecordOrTheNewOne) {
  const testsupport::PointsPerKind points = testsupport::enumerateStandardScenarios(
      "ring put", [&](const std::vector<FaultPlan>& plans, const std::string& label) {
        return trial(plans, label);
      });
  // Beside the open and close and the writer's look at its file's name.
  const testsupport::PointsPerKind own{{"open", 0},   {"lock", 1},  {"read", 1}, {"write", 1},
                                       {"sync", 0},   {"stat", 0},  {"seek", 2}, {"rename", 0},
                                       {"remove", 0}, {"close", 0}, {"time", 0}};
  const std::string dos = dosPath("MWORK\\WHOSON.DAT");
  EXPECT_EQ(points, testsupport::withOpenOf(dos, testsupport::withNameLooksOf(dos, 1, own)));
}

}  // namespace
}  // namespace datafiles
