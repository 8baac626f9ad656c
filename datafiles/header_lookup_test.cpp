#include "datafiles/header_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/header_record.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"
#include "testsupport/records.h"

namespace datafiles {
namespace {

using testsupport::Bytes;
using testsupport::FaultInjector;
using testsupport::HookScope;

struct Header {
  std::int32_t key;
  std::uint32_t tag;
};

enum class Search { Exact, AtOrAfter, WithTag };

std::int32_t run(Search search, RecordFile& file, std::uint32_t tag, std::int32_t key) {
  switch (search) {
    case Search::Exact:
      return findHeader(file, key);
    case Search::AtOrAfter:
      return findHeaderAtOrAfter(file, key);
    case Search::WithTag:
      return findHeaderWithTag(file, tag, key);
  }
  return -2;
}

int floorLog2(std::int64_t n) {
  int bits = 0;
  while (n > 1) {
    n >>= 1;
    ++bits;
  }
  return bits;
}

class HeaderLookupTest : public testsupport::DataFilesTest {
 protected:
  // Conference 3's header file; record r's filler is r, so a buffer shows
  // which record it holds.
  void writeHeaders(const std::vector<Header>& headers) {
    std::vector<Bytes> records;
    for (std::size_t i = 0; i < headers.size(); ++i)
      records.push_back(testsupport::headerRecord(headers[i].key, headers[i].tag,
                                                  static_cast<std::uint8_t>(i + 1)));
    testsupport::writeRecords(hostPath("MWORK/M0003.HDR"), records);
    openHeaderFile(headerFile, 3);
    ASSERT_EQ(headerFile.open, 1);
  }
};

TEST_F(HeaderLookupTest, SmallFilesGiveTheDocumentedRecords) {
  struct Case {
    std::vector<Header> file;
    Search search;
    std::uint32_t tag;
    std::int32_t key;
    std::int32_t expected;
  };
  const std::vector<Header> tens = {{10, 7}, {20, 8}, {30, 7}};
  const std::vector<Header> equal = {{20, 5}, {20, 6}, {20, 6}};
  const std::vector<Header> signedKeys = {{-5, 0}, {-1, 0}, {3, 0}};
  const std::vector<Header> wide = {{INT32_MIN, 1}, {-65536, 1}, {65535, 1}, {INT32_MAX, 1}};
  const Case cases[] = {
      {tens, Search::Exact, 0, 20, 2},
      {tens, Search::Exact, 0, 25, -1},
      {tens, Search::AtOrAfter, 0, 5, 1},
      {tens, Search::AtOrAfter, 0, 20, 2},
      {tens, Search::AtOrAfter, 0, 25, 3},
      {tens, Search::AtOrAfter, 0, 30, 3},
      {tens, Search::AtOrAfter, 0, 35, -1},
      {tens, Search::WithTag, 7, 15, 3},  // record 2 carries tag 8
      {tens, Search::WithTag, 8, 25, -1},
      {tens, Search::WithTag, 7, 5, 1},
      {equal, Search::Exact, 0, 20, 2},
      {equal, Search::AtOrAfter, 0, 20, 2},
      {equal, Search::WithTag, 5, 20, -1},  // record 1 lies before the probe
      {signedKeys, Search::AtOrAfter, 0, 0, 3},
      {signedKeys, Search::Exact, 0, -1, 2},
      {signedKeys, Search::AtOrAfter, 0, -3, 2},
      // High words compare signed, low words unsigned.
      {wide, Search::AtOrAfter, 0, -65537, 2},
      {wide, Search::AtOrAfter, 0, -1, 3},
      {wide, Search::Exact, 0, 65535, 3},
      {wide, Search::AtOrAfter, 0, 65536, 4},
      {wide, Search::Exact, 0, INT32_MIN, 1},
      {{}, Search::Exact, 0, 0, -1},
      {{}, Search::AtOrAfter, 0, 0, -1},
      {{}, Search::WithTag, 0, 0, -1},
  };
  int row = 0;
  for (const Case& c : cases) {
    ++row;
    writeHeaders(c.file);
    const std::int32_t r = run(c.search, headerFile, c.tag, c.key);
    EXPECT_EQ(r, c.expected) << "row " << row;
    if (r > 0) {  // the buffer holds the record found
      EXPECT_EQ(headerFile.record[0], r) << "row " << row;
      EXPECT_EQ(getI32(headerFile.record, HeaderRecord::headerKey), c.file[r - 1].key);
    }
  }
}

TEST_F(HeaderLookupTest, MiddleKeyIsFoundWithOneRead) {
  writeHeaders({{10, 7}, {20, 8}, {30, 7}});
  FaultInjector counter;
  HookScope scope(&counter);
  EXPECT_EQ(findHeader(headerFile, 20), 2);
  EXPECT_EQ(counter.calls(sysio::Call::Read), 1);
}

TEST_F(HeaderLookupTest, ClosedHandleReadsNothing) {
  writeHeaders({{10, 7}});
  closeRecordFile(headerFile);
  FaultInjector counter;
  HookScope scope(&counter);
  EXPECT_EQ(findHeader(headerFile, 10), -1);
  EXPECT_EQ(findHeaderAtOrAfter(headerFile, 10), -1);
  EXPECT_EQ(findHeaderWithTag(headerFile, 7, 10), -1);
  EXPECT_EQ(counter.calls(sysio::Call::Read), 0);
}

// Sorted files of random keys (with runs of equal keys) against a plain scan,
// and the bisection's bound on the reads.
TEST_F(HeaderLookupTest, RandomSortedFilesAgreeWithAScan) {
  std::mt19937 random(20240601);
  for (int round = 0; round < 40; ++round) {
    const int count = 1 + static_cast<int>(random() % 300);
    const std::int32_t spread = round % 2 == 0 ? 40 : 2000000;
    std::vector<Header> headers(count);
    for (Header& h : headers) {
      h.key = static_cast<std::int32_t>(random() % (2 * spread)) - spread;
      h.tag = random() % 4;
    }
    std::sort(headers.begin(), headers.end(),
              [](const Header& a, const Header& b) { return a.key < b.key; });
    writeHeaders(headers);

    std::vector<std::int32_t> keys = {-spread - 5, spread + 5, INT32_MIN, INT32_MAX};
    for (int q = 0; q < 30; ++q) {
      const std::int32_t k = headers[random() % count].key;
      keys.insert(keys.end(), {k, k - 1, k + 1});
    }
    const int bound = floorLog2(count) + 1;
    for (const std::int32_t key : keys) {
      const auto first = std::find_if(headers.begin(), headers.end(),
                                      [key](const Header& h) { return h.key >= key; });
      const bool present = first != headers.end() && first->key == key;

      FaultInjector counter;
      HookScope scope(&counter);
      const std::int32_t exact = findHeader(headerFile, key);
      EXPECT_LE(counter.calls(sysio::Call::Read), bound);
      if (present) {
        ASSERT_GE(exact, 1);
        EXPECT_EQ(headers[exact - 1].key, key);
      } else {
        EXPECT_EQ(exact, -1);
      }

      const int before = counter.calls(sysio::Call::Read);
      const std::int32_t atOrAfter = findHeaderAtOrAfter(headerFile, key);
      EXPECT_LE(counter.calls(sysio::Call::Read) - before, bound + 2);
      if (present) {
        EXPECT_EQ(atOrAfter, exact);
      } else {
        EXPECT_EQ(atOrAfter, first == headers.end() ? -1 : first - headers.begin() + 1);
      }

      const std::uint32_t tag = random() % 4;
      std::int32_t expected = -1;
      for (std::int32_t r = atOrAfter; r != -1 && r <= count; ++r)
        if (headers[r - 1].key >= key && headers[r - 1].tag == tag) {
          expected = r;
          break;
        }
      EXPECT_EQ(findHeaderWithTag(headerFile, tag, key), expected)
          << "round " << round << " key " << key << " tag " << tag;
    }
  }
}

// Record numbers beyond 32767 are reached, with 16 reads at most.
TEST_F(HeaderLookupTest, FilesOverThe16BitLimitAreSearchedWhole) {
  constexpr std::int32_t count = 40000;
  Bytes all;
  all.reserve(static_cast<std::size_t>(count) * HeaderRecord::size);
  for (std::int32_t r = 1; r <= count; ++r) {
    const Bytes h = testsupport::headerRecord(r * 10, r % 3 == 0 ? 9 : 1);
    all.insert(all.end(), h.begin(), h.end());
  }
  testsupport::writeBytes(hostPath("MWORK/M0003.HDR"), all);
  openHeaderFile(headerFile, 3);
  for (const std::int32_t r : {1, 16384, 32767, 32768, 39999, 40000}) {
    FaultInjector counter;
    HookScope scope(&counter);
    EXPECT_EQ(findHeader(headerFile, r * 10), r);
    EXPECT_LE(counter.calls(sysio::Call::Read), floorLog2(count) + 1);
    EXPECT_EQ(findHeaderAtOrAfter(headerFile, r * 10 - 5), r);
  }
  EXPECT_EQ(findHeaderWithTag(headerFile, 9, 32768 * 10 + 1), 32769);
}

TEST_F(HeaderLookupTest, MessageFileIsOpenedOrCreatedBesideTheHeaders) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::DosPathMapping);
  testsupport::writeText(hostPath("MWORK/M0012.TXT"), "kept");
  Stream* kept = openMessageFile(12, "txt");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(sysio::length(kept), 4);
  EXPECT_EQ(sysio::hostPathOf(kept), hostPath("MWORK/M0012.TXT"));
  sysio::closeStream(kept);

  Stream* made = openMessageFile(12, "X");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(std::filesystem::exists(hostPath("MWORK/M0012.X")));
  EXPECT_EQ(sysio::length(made), 0);
  sysio::closeStream(made);
  EXPECT_TRUE(testsupport::fatalMessages().empty());

  std::filesystem::remove_all(hostPath("MWORK"));
  EXPECT_EQ(openMessageFile(7, "MSG"), nullptr);
  ASSERT_EQ(testsupport::fatalMessages().size(), 1u);
  EXPECT_EQ(testsupport::fatalMessages()[0], "Unable to open: " + dosPath("MWORK\\M0007.MSG"));
}

}  // namespace
}  // namespace datafiles
