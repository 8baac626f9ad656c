// Page buffers on Windows (see page_buffer.h). From the C runtime's aligned
// heap rather than VirtualAlloc, which hands out whole 64 KiB regions: the
// buffers of a run are of many sizes, and most are small.

#include "sysio/page_buffer.h"

#include <windows.h>

#include <malloc.h>

namespace sysio {

std::size_t pageSize() {
  static const std::size_t size = [] {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize > 0 ? static_cast<std::size_t>(info.dwPageSize) : std::size_t{4096};
  }();
  return size;
}

unsigned char* allocatePages(std::size_t size) {
  return static_cast<unsigned char*>(_aligned_malloc(size == 0 ? 1 : size, pageSize()));
}

void freePages(unsigned char* bytes) { _aligned_free(bytes); }

}  // namespace sysio
