#include "datafiles/node_ring.h"

#include <cstring>

#include "datafiles/node_record.h"

namespace datafiles {
namespace {

namespace N = NodeRecord;

struct RingIndices {
  std::uint16_t head;
  std::uint16_t tail;
  // Out-of-range indices would address bytes outside ring: such a record is
  // never changed.
  bool sound() const { return head < N::ringSlots && tail < N::ringSlots; }
  bool empty() const { return head == tail; }
  // One slot always stays free, so that a full queue differs from an empty one.
  std::size_t freeSlots() const {
    const std::size_t unread = (head + N::ringSlots - tail) % N::ringSlots;
    return N::ringSlots - 1 - unread;
  }
};

RingIndices indicesOf(const std::uint8_t* record) {
  return {getU16(record, N::ringHead), getU16(record, N::ringTail)};
}

// The incremented index is compared with the slot count, as the host BBS does.
std::uint16_t advance(std::uint16_t index) {
  ++index;
  return index == N::ringSlots ? 0 : index;
}

RingPut put(RecordFile& file, std::int16_t node, const std::uint8_t* bytes, std::size_t count) {
  RingPut outcome = RingPut::NoNode;
  const RecordStatus status = updateRecord(file, node, [&](std::uint8_t* record, bool present) {
    outcome = RingPut::NoNode;
    if (!present) return false;
    RingIndices at = indicesOf(record);
    outcome = !at.sound()              ? RingPut::Damaged
              : count > at.freeSlots() ? RingPut::Full
                                       : RingPut::Stored;
    if (outcome != RingPut::Stored) return false;
    for (std::size_t i = 0; i < count; ++i) {
      record[N::ring.offset + at.head] = bytes[i];
      at.head = advance(at.head);
    }
    setU16(record, N::ringHead, at.head);
    zeroField(record, N::nodeTail);
    return true;
  });
  switch (status) {
    case RecordStatus::NotOpen:
      return RingPut::NotOpen;
    case RecordStatus::Failed:
      return RingPut::Failed;
    default:
      return outcome;
  }
}

}  // namespace

std::int16_t nodeRingHasData(RecordFile& file, std::int16_t node) {
  if (readRecord(file, node) != RecordStatus::Done) return 0;
  const RingIndices at = indicesOf(file.record);
  return at.sound() && !at.empty() ? 1 : 0;
}

std::int16_t nodeRingGetByte(RecordFile& file, std::int16_t node) {
  std::int16_t taken = -1;
  const RecordStatus status = updateRecord(file, node, [&](std::uint8_t* record, bool present) {
    taken = -1;
    if (!present) return false;
    const RingIndices at = indicesOf(record);
    if (!at.sound() || at.empty()) return false;
    taken = record[N::ring.offset + at.tail];
    setU16(record, N::ringTail, advance(at.tail));
    zeroField(record, N::nodeTail);
    return true;
  });
  return status == RecordStatus::Done ? taken : -1;
}

RingTake nodeRingTakeAll(RecordFile& file, std::int16_t node, const RingDelivery& deliver) {
  RingTake outcome = RingTake::NoNode;
  std::optional<std::string> delivered;
  const RecordStatus status = updateRecord(file, node, [&](std::uint8_t* record, bool present) {
    outcome = RingTake::NoNode;
    if (!present) return false;
    const std::optional<std::string> unread = ringUnreadBytes(record);
    outcome = RingTake::Damaged;
    if (!unread) return false;
    if (!delivered) {
      outcome = unread->empty() ? RingTake::Empty : RingTake::Kept;
      if (unread->empty() || !deliver(*unread)) return false;
      delivered = *unread;
    } else if (!unread->starts_with(*delivered)) {
      // Between the passes of a failed write-back another reader took them:
      // they were delivered once, and are no longer this take's to remove.
      outcome = RingTake::Taken;
      return false;
    }
    const RingIndices at = indicesOf(record);
    setU16(record, N::ringTail,
           static_cast<std::uint16_t>((at.tail + delivered->size()) % N::ringSlots));
    zeroField(record, N::nodeTail);
    outcome = RingTake::Taken;
    return true;
  });
  switch (status) {
    case RecordStatus::NotOpen:
      return RingTake::NotOpen;
    case RecordStatus::Failed:
      return RingTake::Failed;
    default:
      return outcome;
  }
}

RingPut nodeRingPutByte(RecordFile& file, std::int16_t node, std::int16_t value) {
  const auto byte = static_cast<std::uint8_t>(value & 0xFF);
  return put(file, node, &byte, 1);
}

RingPut nodeRingPutString(RecordFile& file, std::int16_t node, const char* text) {
  return put(file, node, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

std::optional<std::string> ringUnreadBytes(const std::uint8_t* nodeRecord) {
  RingIndices at = indicesOf(nodeRecord);
  if (!at.sound()) return std::nullopt;
  std::string bytes;
  for (; !at.empty(); at.tail = advance(at.tail))
    bytes += static_cast<char>(nodeRecord[N::ring.offset + at.tail]);
  return bytes;
}

std::size_t ringFreeRoom(const std::uint8_t* nodeRecord) {
  const RingIndices at = indicesOf(nodeRecord);
  return at.sound() ? at.freeSlots() : 0;
}

}  // namespace datafiles
