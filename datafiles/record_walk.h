#pragma once
// A pass over every record of a file in record order, for the bulletin and
// for the listings and checks of the command-line front end.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "datafiles/record_file.h"

namespace datafiles {

// The most bytes one run of a walk moves under one lock. A lock and an unlock
// cost about two fifths of a 64 KiB read, so runs of 256 KiB keep them from
// dominating a walk; a writer on another node that meets one still waits only
// for one read from the page cache (tens of microseconds).
inline constexpr std::size_t walkRunBytes = 256 * 1024;

// Visits records 1..count in order, each record read once: runs of up to
// walkRunBytes, each moved in one transfer under one shared lock of exactly its
// bytes, so that lock calls stop dominating while a writer on another node
// waits only for one short read. A run of which another node holds a part is
// read record by record instead (see RunWait). visit(n, record) returns false
// to stop; the walk also ends where the file ends (it may have shrunk).
// Returns the number of records visited.
using RecordVisit = bool (*)(void* context, std::int32_t n, const std::uint8_t* record);
std::int32_t forEachRecord(RecordFile& file, std::int32_t count, RecordVisit visit, void* context);

template <typename Visit>
std::int32_t forEachRecord(RecordFile& file, std::int32_t count, Visit&& visit) {
  using Callable = std::remove_cvref_t<Visit>;
  return forEachRecord(
      file, count,
      [](void* context, std::int32_t n, const std::uint8_t* record) {
        return (*static_cast<const Callable*>(context))(n, record);
      },
      const_cast<void*>(static_cast<const void*>(&visit)));
}

}  // namespace datafiles
