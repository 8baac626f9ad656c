#pragma once
// Heap buffers for large transfers, aligned to a page: a pread or pwrite into
// a buffer a few bytes past a page boundary was measured about five times
// slower than into an aligned one.

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace bbsdata {

inline constexpr std::size_t pageSize = 4096;

struct FreeBytes {
  void operator()(unsigned char* bytes) const { std::free(bytes); }
};
using PageBuffer = std::unique_ptr<unsigned char[], FreeBytes>;

// At least size bytes, page-aligned; empty when memory runs out.
inline PageBuffer allocatePageBuffer(std::size_t size) {
  // aligned_alloc wants the size in whole alignments.
  const std::size_t rounded = (size + pageSize - 1) / pageSize * pageSize;
  return PageBuffer(static_cast<unsigned char*>(std::aligned_alloc(pageSize, rounded)));
}

}  // namespace bbsdata
