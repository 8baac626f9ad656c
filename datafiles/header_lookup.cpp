#include "datafiles/header_lookup.h"

#include <cstdio>

#include "datafiles/catalogue.h"
#include "datafiles/fatal_error.h"
#include "datafiles/file_paths.h"
#include "datafiles/header_record.h"
#include "datafiles/message_path.h"
#include "datafiles/shared_open.h"

namespace datafiles {
namespace {

namespace H = HeaderRecord;

struct Probe {
  std::int32_t last = 0;  // the record of the last pass
  bool match = false;
};

// The bisection all three searches share: at most floor(log2 count) + 1
// reads. Keys compare as signed 32-bit numbers. A record that can no longer
// be read (the file shrank meanwhile) ends the phase without a match.
Probe bisect(RecordFile& file, std::int32_t count, std::int32_t key) {
  Probe probe;
  std::int32_t low = 1;
  std::int32_t high = count;
  while (high >= low) {
    probe.last = low + (high - low) / 2;
    if (readRecord(file, probe.last) != RecordStatus::Done) return probe;
    const std::int32_t k = getI32(file.record, H::headerKey);
    if (k <= key) {
      low = probe.last + 1;
    } else {
      high = probe.last - 1;
    }
    if (k == key) {
      probe.match = true;
      return probe;
    }
  }
  return probe;
}

// Reads on from record r (the last probe is read again) to the first record
// that accepts.
template <typename Accept>
std::int32_t scanFrom(RecordFile& file, std::int32_t r, std::int32_t count, Accept accept) {
  for (; r <= count; ++r) {
    if (readRecord(file, r) != RecordStatus::Done) return -1;
    if (accept(file.record)) return r;
  }
  return -1;
}

}  // namespace

Stream* openMessageFile(std::int16_t conference, const char* extension) {
  // Twice the path room, so that a cut name is still too long for joinPath
  // to accept rather than naming another file.
  char relative[pathBufferSize * 2];
  std::snprintf(relative, sizeof relative, "MWORK\\M%04d.%s", conference, extension);
  char path[pathBufferSize];
  if (joinPath(path, systemDir, relative)[0] == '\0') return nullptr;
  Stream* stream = openOrCreateShared(path, path, Share::DenyNone);
  if (stream == nullptr) fatalError("Unable to open: %s", shownPath(path, path).c_str());
  return stream;
}

std::int32_t findHeader(RecordFile& file, std::int32_t key) {
  const Probe probe = bisect(file, recordCount(file), key);
  return probe.match ? probe.last : -1;
}

std::int32_t findHeaderAtOrAfter(RecordFile& file, std::int32_t key) {
  const std::int32_t count = recordCount(file);
  if (count == 0) return -1;
  return scanFrom(file, bisect(file, count, key).last, count, [key](const std::uint8_t* record) {
    return getI32(record, H::headerKey) >= key;
  });
}

std::int32_t findHeaderWithTag(RecordFile& file, std::uint32_t tag, std::int32_t key) {
  const std::int32_t count = recordCount(file);
  if (count == 0) return -1;
  // Greater keys do not end the scan: it runs on to the last record.
  return scanFrom(
      file, bisect(file, count, key).last, count, [key, tag](const std::uint8_t* record) {
        return getI32(record, H::headerKey) >= key && getU32(record, H::headerTag) == tag;
      });
}

}  // namespace datafiles
