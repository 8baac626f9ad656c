// The node ring over arbitrary node records. Input: one byte giving the
// number of node records (0..3), their leading bytes (the rest of each
// 4096-byte record is zero), then operations of three bytes each: kind, node
// (-1..4, so nodes outside the file are asked for too), value or string
// length; a string's bytes follow its operation. Properties: every answer
// equals a plain model of the ring (indices out of 0..1023 make a damaged,
// empty ring that refuses puts); after each operation every record byte
// equals the model's: no operation writes outside the node's ring, its
// indices and its zeroed tail, or into another node's record.

#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/node_record.h"
#include "datafiles/node_ring.h"
#include "fuzz/fuzz_system.h"
#include "testsupport/file_bytes.h"

namespace {

namespace N = datafiles::NodeRecord;
using Record = std::vector<std::uint8_t>;

constexpr std::uint16_t slots = N::ringSlots;

struct ModelRing {
  Record& r;
  std::uint16_t head() const { return datafiles::getU16(r.data(), N::ringHead); }
  std::uint16_t tail() const { return datafiles::getU16(r.data(), N::ringTail); }
  bool damaged() const { return head() >= slots || tail() >= slots; }
  int unread() const { return damaged() ? 0 : (head() - tail() + slots) % slots; }
  void written() { std::memset(r.data() + N::nodeTail.offset, 0, N::nodeTail.width); }

  datafiles::RingPut put(const std::string& bytes) {
    if (damaged()) return datafiles::RingPut::Damaged;
    if (unread() + static_cast<int>(bytes.size()) > slots - 1) return datafiles::RingPut::Full;
    std::uint16_t h = head();
    for (const char c : bytes) {
      r[N::ring.offset + h] = static_cast<std::uint8_t>(c);
      h = static_cast<std::uint16_t>((h + 1) % slots);
    }
    datafiles::setU16(r.data(), N::ringHead, h);
    written();
    return datafiles::RingPut::Stored;
  }
  int take() {
    if (unread() == 0) return -1;
    const int b = r[N::ring.offset + tail()];
    datafiles::setU16(r.data(), N::ringTail, static_cast<std::uint16_t>((tail() + 1) % slots));
    written();
    return b;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputCursor in(data, size);
  const std::size_t nodes = in.byte() % 4;
  std::vector<Record> model(nodes, Record(N::size, 0));
  for (Record& r : model) {
    const std::string_view lead = in.take(in.u16() % (N::nodeTail.offset + 64));
    std::memcpy(r.data(), lead.data(), lead.size());
  }
  const std::string path = fuzz::scratchPath("MWORK/WHOSON.DAT");
  testsupport::writeRecords(path, model);

  datafiles::openWhosonFile(datafiles::whosonFile);
  auto& file = datafiles::whosonFile;
  for (int op = 0; op < 64 && in.remaining() >= 3; ++op) {
    const std::uint8_t kind = in.byte() % 4;
    const int node = static_cast<int>(in.byte() % 6) - 1;
    const std::uint8_t value = in.byte();
    const bool inFile = node >= 1 && node <= static_cast<int>(nodes);
    Record none(N::size, 0);
    ModelRing ring{inFile ? model[static_cast<std::size_t>(node - 1)] : none};
    const auto n = static_cast<std::int16_t>(node);
    switch (kind) {
      case 0:
        fuzz::check(datafiles::nodeRingHasData(file, n) == (ring.unread() > 0 ? 1 : 0),
                    "has-data answers as the model");
        break;
      case 1:
        fuzz::check(datafiles::nodeRingGetByte(file, n) == (inFile ? ring.take() : -1),
                    "a take gives the model's byte");
        break;
      case 2: {
        const std::string byte(1, static_cast<char>(value));
        const datafiles::RingPut got =
            datafiles::nodeRingPutByte(file, n, static_cast<std::int16_t>(value | 0x300));
        fuzz::check(got == (inFile ? ring.put(byte) : datafiles::RingPut::NoNode),
                    "a byte put answers as the model");
        break;
      }
      default: {
        std::string text(in.take(value % 40));
        text = text.substr(0, text.find('\0'));
        const datafiles::RingPut got = datafiles::nodeRingPutString(file, n, text.c_str());
        fuzz::check(got == (inFile ? ring.put(text) : datafiles::RingPut::NoNode),
                    "a string put answers as the model");
        break;
      }
    }
    const testsupport::Bytes bytes = testsupport::readBytes(path);
    fuzz::check(bytes.size() == nodes * N::size, "no operation changes the file's length");
    for (std::size_t k = 0; k < nodes; ++k)
      fuzz::check(std::memcmp(bytes.data() + k * N::size, model[k].data(), N::size) == 0,
                  "every record byte is the model's");
  }
  fuzz::check(fuzz::fatalErrorCount() == 0, "no fatal error");
  fuzz::closeCatalogue();
  return 0;
}
