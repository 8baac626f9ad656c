// The name index over arbitrary index files and names. Input: one byte of
// flags (bit 0: repeat the given slots over the whole table of 65521, so that
// full tables and whole cycles are reached; such an input makes one request),
// two bytes giving the length of the index bytes, the index bytes, then
// requests: a kind byte, a name length byte and the name. Properties: every
// search ends and answers as a plain model of the probe sequence over the
// file's bytes; an insert takes the first free slot of the name's sequence
// and the name is found afterwards; a rename moves the user number to the new
// name and every other name that was found before is still found, with its
// user number; lookupUserNumber follows the index.

#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/index_entry.h"
#include "datafiles/name_index.h"
#include "datafiles/text_field.h"
#include "fuzz/fuzz_system.h"
#include "testsupport/file_bytes.h"

namespace {

namespace E = datafiles::IndexEntry;
using testsupport::Bytes;

struct Found {
  std::int32_t slot = 0;
  std::uint16_t user = 0;
};

// The probe sequence over the file's bytes as they are now.
Found modelFind(const Bytes& index, const std::string& name) {
  if (name.empty() || name.size() > E::maxNameLength) return {};
  std::int32_t s = datafiles::homeSlot(datafiles::nameHash(name.c_str()));
  for (std::int32_t step = 0; step < E::slotCount; ++step, s = datafiles::nextSlot(s)) {
    const std::size_t at = static_cast<std::size_t>(s - 1) * E::size;
    if (at + E::size > index.size() || index[at] == 0) return {};
    const std::uint8_t* entry = index.data() + at;
    if (datafiles::equalFolded(datafiles::getText(entry, E::indexName), name))
      return {s, datafiles::getU16(entry, E::indexUser)};
  }
  return {};
}

std::int32_t firstFree(const Bytes& index, const std::string& name) {
  std::int32_t s = datafiles::homeSlot(datafiles::nameHash(name.c_str()));
  for (std::int32_t step = 0; step < E::slotCount; ++step, s = datafiles::nextSlot(s)) {
    const std::size_t at = static_cast<std::size_t>(s - 1) * E::size;
    if (at + E::size > index.size() || index[at] == 0) return s;
  }
  return 0;
}

// The distinct names stored in the index, folded, with what a search finds.
std::map<std::string, Found> findable(const Bytes& index) {
  std::map<std::string, Found> names;
  for (std::size_t at = 0; at + E::size <= index.size(); at += E::size) {
    if (index[at] == 0) continue;
    std::string name(datafiles::getText(index.data() + at, E::indexName));
    if (name.size() > E::maxNameLength) continue;
    for (char& c : name) c = static_cast<char>(datafiles::foldAscii(static_cast<unsigned char>(c)));
    if (names.count(name) != 0) continue;
    const Found f = modelFind(index, name);
    if (f.slot != 0) names[name] = f;
  }
  return names;
}

// Brings slot's bytes from the file into the copy (an insert writes only
// that slot), growing the copy when the file grew.
void refreshSlot(Bytes& index, const std::string& path, std::int32_t slot) {
  const std::size_t at = static_cast<std::size_t>(slot - 1) * E::size;
  if (index.size() < at + E::size) index.resize(at + E::size, 0);
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(at));
  in.read(reinterpret_cast<char*>(index.data() + at), E::size);
}

std::string folded(std::string s) {
  for (char& c : s) c = static_cast<char>(datafiles::foldAscii(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputCursor in(data, size);
  const std::uint8_t flags = in.byte();
  const std::string_view given = in.take(in.u16() % 8192);
  Bytes index(given.begin(), given.end());
  if ((flags & 1) != 0 && given.size() >= E::size) {
    // Whole slots of the input, repeated over the full table.
    const std::size_t whole = given.size() / E::size * E::size;
    index.resize(static_cast<std::size_t>(E::slotCount) * E::size);
    for (std::size_t at = 0; at < index.size(); ++at)
      index[at] = static_cast<std::uint8_t>(given[at % whole]);
  }
  const std::string path = fuzz::scratchPath("MWORK/USERS.IDX");
  testsupport::writeBytes(path, index);
  testsupport::writeBytes(fuzz::scratchPath("MWORK/ALIAS.IDX"), {});
  datafiles::openIndexFile(datafiles::usersIndexFile, 0);
  datafiles::openIndexFile(datafiles::aliasIndexFile, 1);
  auto& file = datafiles::usersIndexFile;
  const bool full = index.size() >= static_cast<std::size_t>(E::slotCount) * E::size;

  // A search through a full table reads all 65521 slots: one request is enough.
  const int requests = full ? 1 : 8;
  for (int request = 0; request < requests && in.remaining() >= 2; ++request) {
    const std::uint8_t kind = in.byte() % 4;
    std::string name(in.take(in.byte() % 64));
    name = name.substr(0, name.find('\0'));
    const Found expected = modelFind(index, name);
    switch (kind) {
      case 0:
        fuzz::check(datafiles::findName(file, name.c_str()) == expected.slot,
                    "a search answers as the probe sequence over the file");
        break;
      case 1:
        fuzz::check(datafiles::lookupUserNumber(name.c_str()) ==
                        (expected.slot != 0 ? expected.user : datafiles::noUser),
                    "lookupUserNumber gives the indexed user");
        break;
      case 2: {
        if (full && firstFree(index, name) == 0 && !name.empty()) break;  // a whole cycle: slow
        const auto user = static_cast<std::uint16_t>(request + 1);
        const std::int32_t free = name.size() > E::maxNameLength ? 0 : firstFree(index, name);
        const std::int32_t slot = datafiles::insertName(file, name.c_str(), user);
        fuzz::check(slot == free, "an insert takes the first free slot of the sequence");
        if (slot != 0) refreshSlot(index, path, slot);
        if (slot != 0 && !name.empty()) {
          fuzz::check(datafiles::findName(file, name.c_str()) != 0, "an inserted name is found");
          const std::uint8_t* entry = index.data() + static_cast<std::size_t>(slot - 1) * E::size;
          fuzz::check(datafiles::getText(entry, E::indexName) == name &&
                          datafiles::getU16(entry, E::indexUser) == user,
                      "the slot holds the name and the user");
        }
        break;
      }
      default: {
        std::string newName(in.take(in.byte() % 64));
        newName = newName.substr(0, newName.find('\0'));
        if (full && firstFree(index, newName) == 0) break;
        const auto before = full ? std::map<std::string, Found>{} : findable(index);
        const bool newWasFound = modelFind(index, newName).slot != 0;
        const std::int32_t slot = datafiles::renameName(file, name.c_str(), newName.c_str());
        const Bytes after = testsupport::readBytes(path);
        if (expected.slot == 0 || newName.size() > E::maxNameLength) {
          fuzz::check(slot == 0 && after == index, "a refused rename writes nothing");
          break;
        }
        index = after;
        if (!newName.empty()) {
          const Found moved = modelFind(index, newName);
          fuzz::check(moved.slot != 0, "the new name is found");
          fuzz::check(newWasFound || moved.user == expected.user, "the user number moves with it");
        }
        for (const auto& [other, was] : before) {
          if (other == folded(name) || other == folded(newName)) continue;
          const Found now = modelFind(index, other);
          fuzz::check(now.slot != 0 && now.user == was.user,
                      "every other name is still found, with its user");
        }
        break;
      }
    }
  }
  fuzz::check(fuzz::fatalErrorCount() == 0, "no fatal error");
  fuzz::closeCatalogue();
  return 0;
}
