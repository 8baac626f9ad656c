#pragma once
// One 4096-byte record of MWORK\WHOSON.DAT: who is on node n, and the node's
// circular message queue.

#include "datafiles/record_layout.h"

namespace datafiles::NodeRecord {

inline constexpr std::size_t size = 4096;

inline constexpr Field nodeUserName{0, 61};
inline constexpr Field ring{61, 1024};     // slot i is byte 61 + i
inline constexpr Field ringHead{1089, 2};  // next slot a put writes
inline constexpr Field ringTail{1091, 2};  // next slot a take reads
inline constexpr Field nodeTail{1093, 3003};

inline constexpr std::size_t ringSlots = ring.width;

inline constexpr Field fields[] = {nodeUserName, ring, ringHead, ringTail, nodeTail};
static_assert(fieldsFit(fields, size));
static_assert(nodeTail.end() == size);

}  // namespace datafiles::NodeRecord
