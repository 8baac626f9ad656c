#include "cli/index_rebuild.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/diagnostics.h"
#include "cli/index_kinds.h"
#include "cli/json_output.h"
#include "cli/progress.h"
#include "cli/text_output.h"
#include "datafiles/catalogue.h"
#include "datafiles/file_paths.h"
#include "datafiles/index_add_lock.h"
#include "datafiles/index_entry.h"
#include "datafiles/name_index.h"
#include "filestreams/whole_file_lock.h"
#include "sysio/replacement.h"

namespace cli {
namespace {

namespace E = datafiles::IndexEntry;
using Image = std::vector<std::uint8_t>;
using Entries = std::multiset<std::pair<std::string, unsigned>>;  // name, user

std::uint8_t* slotOf(Image& image, std::int32_t s) {
  return image.data() + static_cast<std::size_t>(s - 1) * E::size;
}

// Every name where insertName would put it, the users taken in order into an
// empty table: the index the host BBS has after adding each user in turn.
// Users with an empty name are left out (the host BBS would store the empty
// name in a slot that stays free). User numbers stop at 65534, the last a
// lookup can tell from an absent name; names beyond a full table are told.
Image placedNames(const IndexKind& kind, const UserNames& names, Progress& progress) {
  Image image(static_cast<std::size_t>(E::slotCount) * E::size, 0);
  std::int32_t placed = 0;
  std::size_t leftOut = 0;
  const std::size_t users = std::min<std::size_t>(names.users(), datafiles::noUser - 1);
  // The last names of a nearly full table take the longest to place.
  const std::string step = std::string("placing the names of ") + kind.fileName;
  progress.setStep(step.c_str(), static_cast<std::int64_t>(users));
  for (std::size_t u = 1; u <= users; ++u) {
    if (u % 1024 == 0) Progress::advance(&progress, static_cast<std::int32_t>(u));
    const std::string& name = names.of(kind, u);
    if (name.empty()) continue;
    if (placed == E::slotCount) {
      ++leftOut;
      continue;
    }
    std::int32_t s = datafiles::homeSlot(datafiles::nameHash(name.c_str()));
    while (slotOf(image, s)[0] != 0) s = datafiles::nextSlot(s);
    datafiles::setText(slotOf(image, s), E::indexName, name);
    datafiles::setU16(slotOf(image, s), E::indexUser, static_cast<std::uint16_t>(u));
    ++placed;
  }
  progress.clear();
  if (leftOut > 0)
    report("%s: full after %ld names; %zu more are left out", kind.fileName,
           static_cast<long>(E::slotCount), leftOut);
  return image;
}

Entries entriesOf(const Image& image) {
  Entries entries;
  for (std::size_t at = 0; at + E::size <= image.size(); at += E::size) {
    const std::uint8_t* entry = image.data() + at;
    if (entry[0] != 0)
      entries.emplace(datafiles::getText(entry, E::indexName),
                      datafiles::getU16(entry, E::indexUser));
  }
  return entries;
}

Entries without(const Entries& from, const Entries& taken) {
  Entries rest;
  std::set_difference(from.begin(), from.end(), taken.begin(), taken.end(),
                      std::inserter(rest, rest.end()));
  return rest;
}

// The whole old file, read while the caller holds its exclusive lock: a
// locked read of our own would trade that lock for a shared one. Nothing,
// with why set, when it cannot be read.
std::optional<Image> readHeld(sysio::Stream* stream, sysio::Error& why) {
  const std::int64_t length = sysio::length(stream);
  if (length < 0) {
    why = sysio::streamError(stream, sysio::Operation::Stat);
    return std::nullopt;
  }
  Image bytes(static_cast<std::size_t>(length));
  if (!sysio::seek(stream, 0) || sysio::read(stream, bytes.data(), bytes.size()) != bytes.size()) {
    why = sysio::streamError(stream, sysio::Operation::Read);
    return std::nullopt;
  }
  return bytes;
}

bool replaceWith(const char* path, const Image& image) {
  // The temporary is ours alone until it is renamed: no node reads it.
  const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
  const sysio::WholeReplacement replaced = sysio::replaceWhole(path, "wb", bytes);
  if (!replaced.error) return true;
  report("%s: not rebuilt (%s)%s", shown(path).c_str(), described(replaced.error).c_str(),
         replaced.opened ? "; the old index is as it was" : "");
  return false;
}

struct Change {
  Entries added, removed;
  std::size_t names = 0;
};

// An index held from the read of its old entries until the new one is in
// place, so that no node's insert between the two is lost unseen: its add
// lock first, as every add takes it (no add is between its search and its
// insert meanwhile, and none starts on the old file afterwards), then the
// whole file. A missing index is held by nothing and has no entries.
struct HeldIndex {
  explicit HeldIndex(const IndexKind& k) : kind(k) { datafiles::cataloguePath(path, kind.kind); }

  IndexKind kind;
  char path[datafiles::pathBufferSize];
  std::optional<datafiles::IndexAddLock> adding;
  std::optional<filestreams::WholeFileLock> lock;
  Entries before;
};

bool hold(HeldIndex& held) {
  if (datafiles::fileExists(held.path) != 1) return true;
  openIndex(held.kind);
  if (held.kind.file.open != 1) return false;
  held.adding.emplace(held.kind.file);
  if (!held.adding->granted()) {
    report("%s: not rebuilt (%s); the old index is as it was", shown(held.path).c_str(),
           described(held.adding->refusal()).c_str());
    return false;
  }
  sysio::Stream* const stream = held.kind.file.stream;
  held.lock.emplace(stream, sysio::LockKind::Exclusive);
  sysio::Error why;
  std::optional<Image> old;
  if (!held.lock->granted())
    // Refused throughout the wait, or the file could not be measured for it.
    why = sysio::failed(stream) ? sysio::streamError(stream, sysio::Operation::Stat)
                                : sysio::lockRefusal(stream);
  else
    old = readHeld(stream, why);
  if (!old) {
    report("%s: not rebuilt (%s); the old index is as it was", shown(held.path).c_str(),
           described(why).c_str());
    return false;
  }
  held.before = entriesOf(*old);
  return true;
}

std::optional<Change> rebuild(const HeldIndex& held, const UserNames& names, Progress& progress) {
  const Image image = placedNames(held.kind, names, progress);
  if (!replaceWith(held.path, image)) return std::nullopt;
  const Entries after = entriesOf(image);
  return Change{without(after, held.before), without(held.before, after), after.size()};
}

Json jsonEntries(const Entries& entries) {
  Json list = Json::array();
  for (const auto& [name, user] : entries)
    list.push_back({{"name", jsonText(name)}, {"user", user}});
  return list;
}

void printChange(const IndexKind& kind, const Change& change, bool quiet) {
  for (const auto& [what, entries] :
       {std::pair{"added", &change.added}, std::pair{"removed", &change.removed}})
    for (const auto& [name, user] : quiet ? Entries{} : *entries)
      printLine(std::string(kind.fileName) + ": " + what + " " + escapedText(name) + " (user " +
                std::to_string(user) + ")");
  std::printf("%s: %zu names, %zu added, %zu removed\n", kind.fileName, change.names,
              change.added.size(), change.removed.size());
}

}  // namespace

Json jsonChange(const IndexKind& kind, const Change& change, bool quiet) {
  Json index = {{"index", kind.fileName},
                {"names", change.names},
                {"addedCount", change.added.size()},
                {"removedCount", change.removed.size()}};
  if (!quiet) {
    index["added"] = jsonEntries(change.added);
    index["removed"] = jsonEntries(change.removed);
  }
  return index;
}

int rebuildIndexes(const GlobalOptions& options, bool quiet) {
  // The users are only read: read permission on USERS.DAT is enough.
  datafiles::usersFile.access = datafiles::Access::ReadOnly;
  if (!openExistingUsers()) return exitUnusable;
  // A name changes in USERS.DAT first and in an index after. The users are
  // read once both indexes are held: a change whose index step came before
  // is in what is read, and one after it waits and goes into the new file.
  HeldIndex held[] = {HeldIndex{realNames()}, HeldIndex{aliases()}};
  for (HeldIndex& index : held)
    if (!hold(index)) return exitUnusable;
  Progress progress("index rebuild");
  const UserNames names = readUserNames(&progress);
  if (names.users() >= datafiles::noUser)
    report("users from %u on are left out: a lookup cannot tell their numbers from none",
           static_cast<unsigned>(datafiles::noUser));
  Json document = Json::array();
  for (const HeldIndex& index : held) {
    const std::optional<Change> change = rebuild(index, names, progress);
    if (!change) return exitUnusable;
    if (options.json)
      document.push_back(jsonChange(index.kind, *change, quiet));
    else
      printChange(index.kind, *change, quiet);
  }
  if (options.json) printJson(document);
  return exitSuccess;
}

}  // namespace cli
