#pragma once
// One 1024-byte record of MWORK\M%04d.HDR, a conference's message headers in
// ascending order of headerKey. Only the two fields the searches use are
// named; every other byte belongs to the host BBS.

#include "datafiles/record_layout.h"

namespace datafiles::HeaderRecord {

inline constexpr std::size_t size = 1024;

inline constexpr Field headerKey{303, 4};  // 32-bit signed, compared as signed
inline constexpr Field headerTag{315, 4};  // 32-bit, compared for equality

inline constexpr Field fields[] = {headerKey, headerTag};
static_assert(fieldsFit(fields, size));

}  // namespace datafiles::HeaderRecord
