#pragma once
// Record 1 of NODE.DAT (4096 bytes) in the node directory: the node's modem
// commands and its number. The fields without a name here are the host BBS's;
// this system only writes their defaults.

#include "datafiles/record_layout.h"

namespace datafiles::NodeDatRecord {

inline constexpr std::size_t size = 4096;

inline constexpr Field modemInit{0, 81};
inline constexpr Field text81{81, 5};
inline constexpr Field modemReset{86, 16};
inline constexpr Field modemAnswer{102, 16};
inline constexpr Field modemHangUp{118, 16};
inline constexpr Field modemOffHook{134, 16};
inline constexpr Field date150{150, 9};
inline constexpr Field nodeNumber{159, 2};
// Six 16-bit numbers from 161 to 172; bytes 173..174 are not written here.
inline constexpr Field word(std::size_t offset) { return {offset, 2}; }
inline constexpr Field long175{175, 4};
inline constexpr Field nodeDatFlags{179, 10};
// Bits 0..9 are defined. Bit 10 is left zero by a new record's zero fill and,
// as the host BBS lays the record out, not cleared; bits 11..79 are always
// written clear.
inline constexpr unsigned definedFlagBits = 10;
inline constexpr unsigned clearedFromBit = 11;
inline constexpr Field nodeDatTail{189, 3907};  // always written as zeros

inline constexpr Field fields[] = {
    modemInit,  text81,    modemReset, modemAnswer, modemHangUp,  modemOffHook, date150,
    nodeNumber, word(161), word(171),  long175,     nodeDatFlags, nodeDatTail,
};
static_assert(fieldsFit(fields, size));
static_assert(modemOffHook.end() == date150.offset && date150.end() == nodeNumber.offset);
static_assert(nodeDatTail.end() == size);

}  // namespace datafiles::NodeDatRecord
