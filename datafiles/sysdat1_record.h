#pragma once
// Record 1 of SYSDAT1.DAT (4096 bytes): the system-wide settings of the host
// BBS, as far as this system fills them in a new file, and the node counter
// that gives each new node its number. The fields without a name here are
// the host BBS's; this system only writes their defaults.

#include "datafiles/record_layout.h"

namespace datafiles::Sysdat1Record {

inline constexpr std::size_t size = 4096;

inline constexpr Field bbsName{81, 41};
inline constexpr Field sysopName{122, 61};
inline constexpr Field text183{183, 4};
inline constexpr Field text187{187, 16};
inline constexpr Field scanCommand{203, 81};

// Seven pairs of command templates, %F where the archive's name goes: the
// first of each pair adds to an archive, the second extracts from it.
inline constexpr std::size_t archiverPairs = 7;
inline constexpr std::size_t commandWidth = 81;
inline constexpr Field archiverAdd(std::size_t pair) {
  return {284 + 2 * commandWidth * pair, commandWidth};
}
inline constexpr Field archiverExtract(std::size_t pair) {
  return {284 + 2 * commandWidth * pair + commandWidth, commandWidth};
}

inline constexpr Field date1418{1418, 9};
inline constexpr Field nodeCounter{1427, 2};
// Fifteen 16-bit numbers from 1429 to 1456, then one 32-bit number.
inline constexpr Field word(std::size_t offset) { return {offset, 2}; }
inline constexpr Field long1457{1457, 4};
inline constexpr Field sysdat1Flags{1461, 10};
inline constexpr unsigned definedFlagBits = 19;
inline constexpr unsigned clearedFromBit = 19;   // bits 19..79 are always written clear
inline constexpr Field sysdat1Tail{1471, 2625};  // always written as zeros

inline constexpr Field fields[] = {
    bbsName,
    sysopName,
    text183,
    text187,
    scanCommand,
    archiverAdd(0),
    archiverExtract(0),
    archiverAdd(1),
    archiverExtract(1),
    archiverAdd(2),
    archiverExtract(2),
    archiverAdd(3),
    archiverExtract(3),
    archiverAdd(4),
    archiverExtract(4),
    archiverAdd(5),
    archiverExtract(5),
    archiverAdd(6),
    archiverExtract(6),
    date1418,
    nodeCounter,
    word(1429),
    word(1455),
    long1457,
    sysdat1Flags,
    sysdat1Tail,
};
static_assert(fieldsFit(fields, size));
static_assert(archiverExtract(archiverPairs - 1).end() == date1418.offset);
static_assert(word(1455).end() == long1457.offset);
static_assert(sysdat1Tail.end() == size);

}  // namespace datafiles::Sysdat1Record
