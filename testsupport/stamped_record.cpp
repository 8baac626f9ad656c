#include "testsupport/stamped_record.h"

#include "datafiles/record_layout.h"

namespace testsupport {
namespace {

// Bytes that differ between two generations at most positions, so that a
// region torn between two writes fails the check.
std::uint8_t stampByte(std::uint32_t generation, std::size_t i) {
  const std::uint32_t x = generation * 2654435761u + static_cast<std::uint32_t>(i) * 40503u;
  return static_cast<std::uint8_t>((x >> 13) ^ (x >> 24) ^ generation);
}

}  // namespace

void stampRegion(std::uint8_t* region, std::size_t size, std::uint32_t generation) {
  datafiles::setU32(region, datafiles::Field{0, 4}, generation);
  for (std::size_t i = 4; i < size; ++i) region[i] = stampByte(generation, i);
}

std::optional<std::uint32_t> readStamp(const std::uint8_t* region, std::size_t size) {
  const std::uint32_t generation = datafiles::getU32(region, datafiles::Field{0, 4});
  for (std::size_t i = 4; i < size; ++i)
    if (region[i] != stampByte(generation, i)) return std::nullopt;
  return generation;
}

}  // namespace testsupport
