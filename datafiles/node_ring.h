#pragma once
// Each node's circular byte queue inside its record of MWORK\WHOSON.DAT. Any
// process may put bytes or whole strings into any node's queue; they are
// taken back one at a time in the order they were put. The queue lives only
// in the file: every call reads the node's record afresh through the handle,
// and every change is one read-modify-write under one exclusive lock of the
// record, so puts and takes of several processes at once lose no byte and a
// string's bytes stay together.
//
// The handle is a WHOSON.DAT handle (normally whosonFile, opened with
// openWhosonFile); node n is record n. After a call the handle's buffer holds
// node n's record as read, or as written back when the call changed it.
//
// A record whose ringHead or ringTail lies outside 0..1023 is damaged: it
// reads as an empty queue, a put is refused with RingPut::Damaged, and nothing
// is written, so the record stays as it was for the host BBS to mend. A node
// beyond the end of the file (or below 1) reads as an empty queue too, and a
// put there changes nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "datafiles/record_file.h"

namespace datafiles {

enum class RingPut {
  Stored,   // the bytes are in the queue and the record is written back
  Full,     // the queue has not room for all of them: nothing was put
  Damaged,  // ringHead or ringTail out of range: nothing was put
  NoNode,   // no such record in the file: nothing was written
  NotOpen,  // the handle is not open: nothing was read or written
  Failed,   // a lasting transfer failure went to fatalError, which returned
};

// 1 when node n's queue holds at least one unread byte, else 0. One read.
std::int16_t nodeRingHasData(RecordFile& file, std::int16_t node);

// The next byte, 0..255 (a stored 0xFF is 255, never -1), or -1 when the
// queue is empty; an empty queue leaves the file as it was.
std::int16_t nodeRingGetByte(RecordFile& file, std::int16_t node);

enum class RingTake {
  Taken,    // every unread byte was delivered and the record written back without them
  Empty,    // nothing unread: nothing was delivered or written
  Kept,     // the delivery refused them: the queue keeps every byte
  Damaged,  // ringHead or ringTail out of range: nothing was delivered
  NoNode,   // no such record in the file: nothing was delivered
  NotOpen,  // the handle is not open: nothing was read or written
  Failed,   // a lasting transfer failure went to fatalError, which returned;
            // what was delivered is still in the queue
};

// Receives the bytes while the node's record is locked; true when they have
// reached where they go, so that the queue may give them up.
using RingDelivery = std::function<bool(std::string_view bytes)>;

// Every unread byte of node n's queue, oldest first, in one locked change:
// two readers of one node never split a string between them, and bytes the
// reader could not pass on stay in the queue. Should the write-back fail and
// be repeated, what was delivered is not delivered again.
RingTake nodeRingTakeAll(RecordFile& file, std::int16_t node, const RingDelivery& deliver);

// Puts the low 8 bits of value (0 included). Refused with Full when the
// queue already holds 1023 unread bytes, the most it can tell apart.
RingPut nodeRingPutByte(RecordFile& file, std::int16_t node, std::int16_t value);

// Puts the bytes of text before its NUL, all or none: a string that does not
// fit the free room is refused with Full and the record left unchanged. An
// empty string still writes the record back (with nodeTail zeroed).
RingPut nodeRingPutString(RecordFile& file, std::int16_t node, const char* text);

// Of a node record already in memory (the handle's buffer after a call, or a
// record a listing walked): the unread bytes of its queue, oldest first, as a
// take would give them; nullopt when the record is damaged, which the calls
// above read as empty and which must not pass for "nothing unread".
std::optional<std::string> ringUnreadBytes(const std::uint8_t* nodeRecord);
// The bytes a put could store in that record now; 0 when it is damaged.
std::size_t ringFreeRoom(const std::uint8_t* nodeRecord);

}  // namespace datafiles
