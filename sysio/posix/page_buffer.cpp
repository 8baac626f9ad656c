/*
 * Hands out memory aligned to the host's page size, which is asked for once; freePages takes the
 * blocks back.
 */
#include "sysio/page_buffer.h"

#include <unistd.h>

#include <cstdlib>

namespace sysio {

std::size_t pageSize() {
  static const std::size_t size = [] {
    const long reported = ::sysconf(_SC_PAGESIZE);
    return reported > 0 ? static_cast<std::size_t>(reported) : std::size_t{4096};
  }();
  return size;
}

unsigned char* allocatePages(std::size_t size) {
  void* bytes = nullptr;
  // One byte stands in for 0, whose result posix_memalign leaves open.
  if (::posix_memalign(&bytes, pageSize(), size == 0 ? 1 : size) != 0) return nullptr;
  return static_cast<unsigned char*>(bytes);
}

void freePages(unsigned char* bytes) { std::free(bytes); }

}  // namespace sysio
