#pragma once
// One 65-byte slot of MWORK\USERS.IDX or MWORK\ALIAS.IDX: a name and the
// user's record number in MWORK\USERS.DAT. A slot whose name is empty is free.

#include <cstdint>

#include "datafiles/record_layout.h"

namespace datafiles::IndexEntry {

inline constexpr std::size_t size = 65;

inline constexpr Field indexName{0, 61};   // letter case kept; first byte 0 = free
inline constexpr Field indexUser{61, 2};   // 1-based record number in USERS.DAT
inline constexpr Field indexSpare{63, 2};  // written as 0, never read

// A name and its NUL fit indexName.
inline constexpr std::size_t maxNameLength = indexName.width - 1;

// Slot n lies at byte (n - 1) * size; a complete index holds slotCount slots.
// 65521 is the largest prime below 65536, the hash's modulus.
inline constexpr std::int32_t slotCount = 65521;

inline constexpr Field fields[] = {indexName, indexUser, indexSpare};
static_assert(fieldsFit(fields, size));
static_assert(indexSpare.end() == size);

}  // namespace datafiles::IndexEntry
