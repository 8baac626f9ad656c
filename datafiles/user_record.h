#pragma once
// One 1024-byte record of MWORK\USERS.DAT. Only the byte ranges this system
// reads or writes are named; every other byte travels through whole-record
// writes exactly as it was read.

#include "datafiles/record_layout.h"

namespace datafiles::UserRecord {

inline constexpr std::size_t size = 1024;

inline constexpr Field realName{0, 61};
inline constexpr Field alias{61, 61};
inline constexpr Field city{220, 31};
// The state has no width of its own: nothing bounds it short of byte 447.
inline constexpr Field state{251, 197};
inline constexpr Field activityCount{448, 4};
inline constexpr Field userFlags{458, 10};
inline constexpr Field userTail{468, 556};

inline constexpr Field fields[] = {realName,      alias,     city,    state,
                                   activityCount, userFlags, userTail};
static_assert(fieldsFit(fields, size));
static_assert(userTail.end() == size);
static_assert(state.end() == activityCount.offset);

}  // namespace datafiles::UserRecord
