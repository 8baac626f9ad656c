#include "datafiles/index_image.h"

#include <algorithm>
#include <cstring>

#include "datafiles/index_entry.h"
#include "datafiles/name_index.h"
#include "datafiles/record_walk.h"
#include "datafiles/text_field.h"

namespace datafiles {
namespace {

namespace E = IndexEntry;

std::string folded(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = static_cast<char>(foldAscii(static_cast<unsigned char>(c)));
  return key;
}

// How often the reader hears of the walk: every so many slots.
constexpr std::int32_t progressStep = 4096;

}  // namespace

IndexImage::IndexImage(RecordFile& index, void (*progress)(void*, std::int32_t), void* context)
    : bytes_(static_cast<std::size_t>(E::slotCount) * E::size, 0) {
  if (index.open == 1) {
    const std::int32_t count = std::min(recordCount(index), E::slotCount);
    slotsRead_ = forEachRecord(index, count, [&](std::int32_t s, const std::uint8_t* entry) {
      std::memcpy(bytes_.data() + static_cast<std::size_t>(s - 1) * E::size, entry, E::size);
      if (progress != nullptr && s % progressStep == 0) progress(context, s);
      return true;
    });
  }
  freeBefore_.assign(2 * static_cast<std::size_t>(E::slotCount) + 1, 0);
  for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(E::slotCount); ++i) {
    const auto s = static_cast<std::int32_t>(i % E::slotCount) + 1;
    const bool free = entry(s)[E::indexName.offset] == 0;
    freeBefore_[i + 1] = freeBefore_[i] + (free ? 1 : 0);
  }
  for (std::int32_t s = 1; s <= E::slotCount; ++s)
    if (entry(s)[E::indexName.offset] != 0)
      slotsOf_[folded(getText(entry(s), E::indexName))].push_back(s);
}

const std::uint8_t* IndexImage::entry(std::int32_t s) const {
  return bytes_.data() + static_cast<std::size_t>(s - 1) * E::size;
}

bool IndexImage::reaches(std::int32_t home, std::int32_t d) const {
  const auto first = static_cast<std::size_t>(home - 1);
  return freeBefore_[first + static_cast<std::size_t>(d)] == freeBefore_[first];
}

std::int32_t IndexImage::find(std::string_view name) const {
  // As findName: the empty name and one over 60 bytes are never found.
  if (name.empty() || name.size() > E::maxNameLength) return 0;
  const auto it = slotsOf_.find(folded(name));
  if (it == slotsOf_.end()) return 0;
  const std::int32_t home = homeSlot(nameHash(std::string(name).c_str()));
  std::int32_t found = 0;
  std::int32_t nearest = E::slotCount;
  for (const std::int32_t s : it->second) {
    const std::int32_t d = (s - home + E::slotCount) % E::slotCount;
    if (d < nearest && reaches(home, d)) {
      nearest = d;
      found = s;
    }
  }
  return found;
}

}  // namespace datafiles
