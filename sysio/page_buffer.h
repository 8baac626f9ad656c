#pragma once
// Heap buffers for large transfers, aligned to the host's memory page: a pread
// or pwrite into a buffer a few bytes past a page boundary was measured about
// five times slower than into an aligned one. Threads: any.

#include <cstddef>
#include <memory>

namespace sysio {

// The host's page size in bytes, asked of the host once.
std::size_t pageSize();

// At least size bytes, page-aligned; nullptr when memory runs out. Give them
// back with freePages, never with free or delete.
unsigned char* allocatePages(std::size_t size);
void freePages(unsigned char* bytes);

struct FreePages {
  void operator()(unsigned char* bytes) const { freePages(bytes); }
};
using PageBuffer = std::unique_ptr<unsigned char[], FreePages>;

// As allocatePages, owned; empty when memory runs out.
inline PageBuffer allocatePageBuffer(std::size_t size) { return PageBuffer(allocatePages(size)); }

}  // namespace sysio
