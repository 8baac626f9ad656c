// floor_reader FILE...: reads each file whole in 64 KiB positioned reads into
// one page-aligned buffer and does nothing else. The physical floor that the
// whole-process benchmark holds the programs against: no program that reads
// the same bytes can take less.

#include <cstdio>

#include "sysio/page_buffer.h"
#include "sysio/stream.h"

int main(int argc, char** argv) {
  constexpr std::size_t block = 64 * 1024;
  const sysio::PageBuffer buffer = sysio::allocatePageBuffer(block);
  if (!buffer) return 1;
  for (int i = 1; i < argc; ++i) {
    sysio::Stream* file = sysio::openStream(argv[i], "rb", sysio::Share::DenyNone).stream;
    if (file == nullptr) {
      std::fprintf(stderr, "floor_reader: cannot open %s\n", argv[i]);
      return 1;
    }
    while (sysio::read(file, buffer.get(), block) == block) {
    }
    const bool failed = sysio::failed(file);
    sysio::closeStream(file);
    if (failed) {
      std::fprintf(stderr, "floor_reader: cannot read %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
