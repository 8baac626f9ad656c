#include "datafiles/bit_range.h"

namespace datafiles {

void clearBitRange(std::uint8_t* bits, unsigned first, unsigned byteCount) {
  for (unsigned k = first; k < 8 * byteCount; ++k)
    bits[k / 8] = static_cast<std::uint8_t>(bits[k / 8] & ~(1u << (k % 8)));
}

}  // namespace datafiles
