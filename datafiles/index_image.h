#pragma once
// A whole name index read once, for a check that asks where a search would
// end for every user's name: each index a few large locked runs instead of a
// probe per name, whose runs grow long as the table fills. It answers as
// findName would have on the entries as read. Other nodes may change the
// index meanwhile; a check of a live system sees it as one read of it.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "datafiles/record_file.h"

namespace datafiles {

class IndexImage {
 public:
  // Reads every slot of the open index (a closed handle reads as an index
  // without entries); progress, when given, is called with the slots read so
  // far now and then.
  explicit IndexImage(RecordFile& index, void (*progress)(void*, std::int32_t) = nullptr,
                      void* context = nullptr);

  // The entry of slot s (1-based); a slot beyond the end of the file is free.
  const std::uint8_t* entry(std::int32_t s) const;
  // The slots the file held, whole.
  std::int32_t slotsRead() const { return slotsRead_; }

  // The slot findName would answer for the name on these entries: the first
  // slot of its probe sequence holding it before a free slot, else 0.
  std::int32_t find(std::string_view name) const;

 private:
  // True when no slot of the probe sequence from home before the one at
  // distance d is free.
  bool reaches(std::int32_t home, std::int32_t d) const;

  std::vector<std::uint8_t> bytes_;
  std::int32_t slotsRead_ = 0;
  // Free slots among the first i of two rounds of the table, so that a range
  // that wraps is counted in one subtraction.
  std::vector<std::int32_t> freeBefore_;
  // The slots holding each name, a-z folded, in slot order.
  std::unordered_map<std::string, std::vector<std::int32_t>> slotsOf_;
};

}  // namespace datafiles
