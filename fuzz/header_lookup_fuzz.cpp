// The header searches over arbitrary header files. Input: one byte choosing
// how the file is built (bit 0: raw bytes; otherwise records made of a key
// and a tag each, bit 1: keys sorted first), then the file, then search
// requests of 8 bytes (a key and a tag). Properties: every search ends and
// gives -1 or a record in the file, the same record as a plain model of the
// bisection and the scans; on a file in key order, findHeader finds a key
// exactly when some record has it, and findHeaderAtOrAfter gives the first
// record at or after the key when the key is absent.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/header_lookup.h"
#include "datafiles/header_record.h"
#include "fuzz/fuzz_system.h"

namespace {

namespace H = datafiles::HeaderRecord;

struct Keys {
  std::vector<std::int32_t> key;
  std::vector<std::uint32_t> tag;
  std::int32_t count() const { return static_cast<std::int32_t>(key.size()); }
};

struct Probe {
  std::int32_t last = 0;  // the bisection's last probe (1-based)
  bool match = false;
};

Probe bisect(const Keys& k, std::int32_t key) {
  Probe p;
  std::int32_t low = 1, high = k.count();
  while (high >= low) {
    const std::int32_t mid = (low + high) / 2;
    p.last = mid;
    const std::int32_t found = k.key[static_cast<std::size_t>(mid - 1)];
    if (found <= key)
      low = mid + 1;
    else
      high = mid - 1;
    if (found == key) {
      p.match = true;
      break;
    }
  }
  return p;
}

std::int32_t modelFind(const Keys& k, std::int32_t key) {
  const Probe p = bisect(k, key);
  return p.match ? p.last : -1;
}

std::int32_t modelAtOrAfter(const Keys& k, std::int32_t key) {
  if (k.count() == 0) return -1;
  for (std::int32_t r = bisect(k, key).last; r <= k.count(); ++r)
    if (k.key[static_cast<std::size_t>(r - 1)] >= key) return r;
  return -1;
}

std::int32_t modelWithTag(const Keys& k, std::uint32_t tag, std::int32_t key) {
  if (k.count() == 0) return -1;
  for (std::int32_t r = bisect(k, key).last; r <= k.count(); ++r)
    if (k.key[static_cast<std::size_t>(r - 1)] >= key &&
        k.tag[static_cast<std::size_t>(r - 1)] == tag)
      return r;
  return -1;
}

std::uint32_t u32(fuzz::InputCursor& in) {
  const std::uint32_t low = in.u16();
  return low | (static_cast<std::uint32_t>(in.u16()) << 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputCursor in(data, size);
  const std::uint8_t shape = in.byte();
  std::string file;
  Keys keys;
  if ((shape & 1) != 0) {
    file = std::string(in.take(in.u16() % 16384));
    for (std::size_t at = 0; at + H::size <= file.size(); at += H::size) {
      const auto* r = reinterpret_cast<const std::uint8_t*>(file.data() + at);
      keys.key.push_back(datafiles::getI32(r, H::headerKey));
      keys.tag.push_back(datafiles::getU32(r, H::headerTag));
    }
  } else {
    const std::size_t count = in.byte() % 64;
    for (std::size_t i = 0; i < count; ++i) {
      keys.key.push_back(static_cast<std::int32_t>(u32(in)));
      keys.tag.push_back(u32(in) % 4);  // few tags, so that scans find them
    }
    if ((shape & 2) != 0) std::sort(keys.key.begin(), keys.key.end());
    std::string record(H::size, '\0');
    for (std::size_t i = 0; i < keys.key.size(); ++i) {
      auto* r = reinterpret_cast<std::uint8_t*>(record.data());
      datafiles::setI32(r, H::headerKey, keys.key[i]);
      datafiles::setU32(r, H::headerTag, keys.tag[i]);
      file += record;
    }
  }
  std::ofstream(fuzz::scratchPath("MWORK/M0001.HDR"), std::ios::binary | std::ios::trunc)
      .write(file.data(), static_cast<std::streamsize>(file.size()));
  datafiles::RecordFile header(datafiles::recordSize::header);
  datafiles::openHeaderFile(header, 1);
  const bool sorted = std::is_sorted(keys.key.begin(), keys.key.end());

  for (int request = 0; request < 16 && (request == 0 || in.remaining() > 0); ++request) {
    const auto key = static_cast<std::int32_t>(u32(in));
    const std::uint32_t tag = u32(in) % 4;
    const std::int32_t found = datafiles::findHeader(header, key);
    const std::int32_t atOrAfter = datafiles::findHeaderAtOrAfter(header, key);
    const std::int32_t withTag = datafiles::findHeaderWithTag(header, tag, key);
    for (const std::int32_t r : {found, atOrAfter, withTag})
      fuzz::check(r == -1 || (r >= 1 && r <= keys.count()), "results lie in the file");
    fuzz::check(found == modelFind(keys, key), "findHeader follows the bisection");
    fuzz::check(atOrAfter == modelAtOrAfter(keys, key), "findHeaderAtOrAfter follows its scan");
    fuzz::check(withTag == modelWithTag(keys, tag, key), "findHeaderWithTag follows its scan");
    if (sorted) {
      const bool present = std::binary_search(keys.key.begin(), keys.key.end(), key);
      fuzz::check((found != -1) == present, "in key order a key is found exactly when present");
      if (!present) {
        const auto first = std::lower_bound(keys.key.begin(), keys.key.end(), key);
        const std::int32_t expected =
            first == keys.key.end() ? -1 : static_cast<std::int32_t>(first - keys.key.begin()) + 1;
        fuzz::check(atOrAfter == expected, "in key order the first greater key follows");
      } else {
        fuzz::check(atOrAfter == found, "a present key is its own at-or-after");
      }
    }
  }
  fuzz::check(fuzz::fatalErrorCount() == 0, "no fatal error");
  datafiles::closeRecordFile(header);
  return 0;
}
