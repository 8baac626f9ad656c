// floor_reader [--locked] FILE...: reads each file whole in 64 KiB positioned
// reads into one page-aligned buffer and does nothing else. The physical
// floor that the whole-process benchmark holds the programs against: no
// program that reads the same bytes can take less. With --locked each block
// is read under a shared lock of exactly its bytes, taken and released around
// its read: the floor of a reader that locks every 64 KiB as the nodes expect
// every transfer to be locked.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sysio/lock.h"
#include "sysio/page_buffer.h"
#include "sysio/stream.h"

int main(int argc, char** argv) {
  constexpr std::size_t block = 64 * 1024;
  const sysio::PageBuffer buffer = sysio::allocatePageBuffer(block);
  if (!buffer) return 1;
  int first = 1;
  const bool locked = argc > 1 && std::strcmp(argv[1], "--locked") == 0;
  if (locked) ++first;
  for (int i = first; i < argc; ++i) {
    sysio::Stream* file = sysio::openStream(argv[i], "rb", sysio::Share::DenyNone).stream;
    if (file == nullptr) {
      std::fprintf(stderr, "floor_reader: cannot open %s\n", argv[i]);
      return 1;
    }
    bool refused = false;
    for (std::uint32_t offset = 0;; offset += block) {
      if (locked && !sysio::tryLock(file, offset, block, sysio::LockKind::Shared)) {
        refused = true;
        break;
      }
      const std::size_t got = sysio::read(file, buffer.get(), block);
      if (locked) sysio::unlock(file, offset, block);
      if (got != block) break;
    }
    const bool failed = sysio::failed(file) || refused;
    sysio::closeStream(file);
    if (failed) {
      std::fprintf(stderr, "floor_reader: cannot read %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
