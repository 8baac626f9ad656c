#pragma once
// Record 1 of SYSDAT2.DAT (256 bytes) in the node directory.

#include "datafiles/record_layout.h"

namespace datafiles::Sysdat2Record {

inline constexpr std::size_t size = 256;

// The node directory with one backslash appended, even when it already ends
// in one.
inline constexpr Field nodeDirText{0, 81};
inline constexpr Field sysdat2Tail{81, 175};  // always written as zeros

inline constexpr Field fields[] = {nodeDirText, sysdat2Tail};
static_assert(fieldsFit(fields, size));
static_assert(sysdat2Tail.end() == size);

}  // namespace datafiles::Sysdat2Record
