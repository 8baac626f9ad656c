#pragma once
// One 13-byte record of MWORK\USERS.SPM: what one user has pending in one
// conference. Only the bytes this system changes are named; the rest travel
// through whole-record writes exactly as they were read.

#include "datafiles/record_layout.h"

namespace datafiles::ConfUserRecord {

inline constexpr std::size_t size = 13;

inline constexpr Field pendingCount{8, 2};  // 16-bit signed
inline constexpr Field confFlags{12, 1};    // bits 0 and 1 defined, 2..7 cleared on write

// The first bit of confFlags beyond the defined ones.
inline constexpr unsigned firstUndefinedFlag = 2;

inline constexpr Field fields[] = {pendingCount, confFlags};
static_assert(fieldsFit(fields, size));
static_assert(confFlags.end() == size);

}  // namespace datafiles::ConfUserRecord
