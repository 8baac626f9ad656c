#pragma once
// Byte regions that tell whether they were written whole: a 32-bit generation
// followed by bytes derived from it, so that a region holding part of one
// write and part of another is recognised as torn.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace testsupport {

// Fills region[0, size) (size at least 8) with generation's stamp.
void stampRegion(std::uint8_t* region, std::size_t size, std::uint32_t generation);

// The generation whose stamp region holds, or nothing when the region holds
// no whole stamp (torn, or never stamped).
std::optional<std::uint32_t> readStamp(const std::uint8_t* region, std::size_t size);

}  // namespace testsupport
