#pragma once
// Reading a node's queue without taking from it, for nodes and peek.

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// The unread bytes of the node record's queue, oldest first: the slots from
// ringTail up to ringHead, wrapping at the end of the ring. nullopt when an
// index lies outside the ring (a damaged record, which the ring operations
// treat as empty and refuse to put into).
std::optional<std::string> unreadRingBytes(const std::uint8_t* nodeRecord);

}  // namespace cli
