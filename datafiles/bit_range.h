#pragma once

#include <cstdint>

namespace datafiles {

// Clears bits first, first + 1, ... up to 8 * byteCount - 1 of bits, where bit
// k is bit (k mod 8), least significant first, of byte k div 8. Bits below
// first stay. Used to drop the flag bits beyond a record's defined flags.
void clearBitRange(std::uint8_t* bits, unsigned first, unsigned byteCount);

}  // namespace datafiles
