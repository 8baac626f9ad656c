/*
 * Gathers the unread bytes of a node record already in memory, leaving its indices unchanged.
 */
#include "cli/ring_view.h"

#include "bbsdata/node_record.h"

namespace cli {

std::optional<std::string> unreadRingBytes(const std::uint8_t* nodeRecord) {
  namespace N = bbsdata::NodeRecord;
  const std::size_t head = bbsdata::getU16(nodeRecord, N::ringHead);
  std::size_t tail = bbsdata::getU16(nodeRecord, N::ringTail);
  if (head >= N::ringSlots || tail >= N::ringSlots) return std::nullopt;
  std::string bytes;
  // Equal indices mean nothing unread; the range check above guarantees that tail reaches head.
  for (; tail != head; tail = (tail + 1) % N::ringSlots)
    bytes += static_cast<char>(nodeRecord[N::ring.offset + tail]);
  return bytes;
}

}  // namespace cli
