#include "datafiles/record_walk.h"

#include "sysio/page_buffer.h"

namespace datafiles {

std::int32_t forEachRecord(RecordFile& file, std::int32_t count, RecordVisit visit, void* context) {
  const sysio::PageBuffer buffer = sysio::allocatePageBuffer(walkRunBytes);
  if (!buffer) return 0;
  const auto perRun = static_cast<std::int32_t>(walkRunBytes / file.recordSize);
  std::int32_t first = 1;
  while (first <= count) {
    const std::int32_t want = count - first + 1 < perRun ? count - first + 1 : perRun;
    const std::int32_t got = readRecords(file, first, want, buffer.get(), RunWait::Once);
    if (got < 0) {
      // Another node is writing somewhere in the run: take its first record on
      // its own (waiting for that record as any read does) and try a run again
      // after it, rather than wait a second for the whole run.
      if (readRecord(file, first) != RecordStatus::Done) break;
      if (!visit(context, first, file.record)) return first;
      ++first;
      continue;
    }
    if (got == 0) break;  // the file shrank (or closed) under the walk
    for (std::int32_t k = 0; k < got; ++k) {
      const std::uint8_t* record = buffer.get() + static_cast<std::size_t>(k) * file.recordSize;
      if (!visit(context, first + k, record)) return first + k;
    }
    first += got;
  }
  return first - 1;
}

}  // namespace datafiles
