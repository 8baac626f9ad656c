#include "datafiles/name_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

#include "datafiles/catalogue.h"
#include "datafiles/fatal_error.h"
#include "datafiles/index_add_lock.h"
#include "datafiles/index_entry.h"
#include "datafiles/message_path.h"
#include "datafiles/text_field.h"
#include "sysio/file_identity.h"

namespace datafiles {
namespace {

namespace E = IndexEntry;
static_assert(E::size == recordSize::index);

using Entry = std::array<std::uint8_t, E::size>;

// The byte's value in the hash: its folded value, except 0xFF, which the
// host BBS reads as the signed char -1 (folding leaves -1 alone).
std::int32_t hashValue(unsigned char c) { return c == 0xFF ? -1 : foldAscii(c); }

std::int32_t hashText(std::string_view text) {
  std::int32_t h = 0;
  // |h| stays below 65521, so 256 h + v never leaves 32 bits; % truncates
  // toward zero as the host BBS's division does.
  for (const char c : text) h = (256 * h + hashValue(static_cast<unsigned char>(c))) % E::slotCount;
  return h;
}

// The name when it fits indexName with its NUL; nothing for a longer one.
std::optional<std::string_view> fittingName(const char* name) {
  std::size_t n = 0;
  while (name[n] != '\0') {
    if (n == E::maxNameLength) return std::nullopt;
    ++n;
  }
  return std::string_view(name, n);
}

std::string_view storedName(const std::uint8_t* entry) { return getText(entry, E::indexName); }

std::int32_t homeOf(const std::uint8_t* entry) { return homeSlot(hashText(storedName(entry))); }

Entry copyOf(const std::uint8_t* entry) {
  Entry e;
  std::memcpy(e.data(), entry, E::size);
  return e;
}

// Reads slot s into the buffer; false when it is free, which a slot beyond
// the end of a short index is, or when the handle cannot read.
bool readOccupied(RecordFile& index, std::int32_t s) {
  return readRecord(index, s) == RecordStatus::Done && index.record[0] != 0;
}

// An entry as it is written: indexSpare is 0 whatever the slot held.
Entry asWritten(Entry entry) {
  setU16(entry.data(), E::indexSpare, 0);
  return entry;
}

// The emptied form of an entry: name empty (its other bytes kept), user and
// spare 0.
Entry emptied(Entry entry) {
  entry[E::indexName.offset] = 0;
  setU16(entry.data(), E::indexUser, 0);
  return asWritten(entry);
}

bool isFree(const std::uint8_t* entry) { return entry[E::indexName.offset] == 0; }

// What a probe's visitor asks for after seeing a slot.
enum class Step {
  Next,    // the next slot of the sequence
  Stop,    // the probe is over
  Reread,  // the next slot, read afresh: the visitor wrote to the index
};

// The lengths of the probe's runs: the home slot alone (most searches end
// there), then longer runs, as long as the last from then on.
constexpr std::int32_t runLengths[] = {1, 4, 16, 64};
constexpr std::int32_t longestRun = runLengths[std::size(runLengths) - 1];

// Walks the probe sequence from home, once round the table at most, offering
// each slot to visit(s) with its entry in the handle's buffer. A run is read
// in one transfer under one shared lock of its bytes, and never crosses the
// wrap from the last slot to the first. Ends early when a read fails for good
// or the handle is closed.
template <typename Visit>
void probeSlots(RecordFile& index, std::int32_t home, Visit visit) {
  alignas(8) std::uint8_t run[static_cast<std::size_t>(longestRun) * E::size];
  std::int32_t s = home;
  std::int32_t left = E::slotCount;  // slots not yet offered
  for (std::size_t r = 0; left > 0; r = std::min(r + 1, std::size(runLengths) - 1)) {
    const std::int32_t length = std::min({runLengths[r], left, E::slotCount - s + 1});
    // The slots delivered by the run's one read; -1 when another node holds
    // a part of it: a lock asked for once, since a writer holds one entry
    // for a moment while a long run would wait for any of them.
    const std::int32_t got = length == 1 ? 0 : readRecords(index, s, length, run, RunWait::Once);
    for (std::int32_t k = 0; k < length; ++k) {
      if (k < got) {
        std::memcpy(index.record, run + static_cast<std::size_t>(k) * E::size, E::size);
      } else {
        // On its own, waited for as any read is: the home slot, a slot of a
        // run another node holds a part of, or one the run did not deliver
        // (beyond the end of the file, which reads as free).
        const RecordStatus status = readRecord(index, s);
        if (status == RecordStatus::NotOpen || status == RecordStatus::Failed) return;
      }
      const Step step = visit(s);
      s = nextSlot(s);
      if (--left == 0 || step == Step::Stop) return;
      if (step == Step::Reread) break;
    }
  }
}

std::int32_t findText(RecordFile& index, std::string_view name) {
  std::int32_t found = 0;
  probeSlots(index, homeSlot(hashText(name)), [&](std::int32_t s) {
    if (isFree(index.record)) return Step::Stop;
    // Most entries of a run differ in the first byte: that is told before
    // the stored name is measured.
    const unsigned char first = index.record[E::indexName.offset];
    if (foldAscii(first) != foldAscii(static_cast<unsigned char>(name[0]))) return Step::Next;
    if (!equalFolded(storedName(index.record), name)) return Step::Next;
    found = s;
    return Step::Stop;
  });
  return found;
}

enum class Claim { Taken, TakenByAnother, Reopened, Failed };

// Takes slot s for the name if the slot is still free under the entry's
// exclusive lock: between the probe's read and this lock another node may
// have taken it. Reopened: the handle has had another file under it since
// the probe began, when it had seen `replaced` replacements, so the slot was
// chosen from another table and nothing is written. Failed: the transfer failed for good
// (fatalError was told), and the next slots would only fail the same way.
Claim claimSlot(RecordFile& index, std::int32_t s, std::string_view name, std::uint16_t user,
                std::uint32_t replaced) {
  bool claimed = false;
  bool reopened = false;
  const RecordStatus status = updateRecord(index, s, [&](std::uint8_t* entry, bool) {
    reopened = index.replacements != replaced;
    claimed = !reopened && entry[E::indexName.offset] == 0;
    if (claimed) {
      // The name and its NUL; the free entry's bytes after them stay.
      std::memcpy(entry + E::indexName.offset, name.data(), name.size());
      entry[E::indexName.offset + name.size()] = 0;
      setU16(entry, E::indexUser, user);
      setU16(entry, E::indexSpare, 0);
    }
    return claimed;
  });
  if (status == RecordStatus::NotOpen || status == RecordStatus::Failed) return Claim::Failed;
  if (reopened) return Claim::Reopened;
  return claimed && status == RecordStatus::Done ? Claim::Taken : Claim::TakenByAnother;
}

// Where one probe put the name, or found it.
struct Placement {
  std::int32_t slot = 0;  // the slot taken or found; 0: neither
  bool found = false;     // the name was there already
  bool reopened = false;  // the probe met another file under the handle: probe again
};

// Which entry met on the way to a free slot ends an insert as done.
enum class Present {
  Ignored,    // none: the name is stored again
  SameName,   // the name, whoever's it is
  SameEntry,  // the name with the same user
};

bool endsInsert(const std::uint8_t* entry, std::string_view name, std::uint16_t user,
                Present present) {
  if (present == Present::Ignored || !equalFolded(storedName(entry), name)) return false;
  return present == Present::SameName || getU16(entry, E::indexUser) == user;
}

// One probe from the name's home on the file open now: the first free slot
// is claimed, unless an entry that `present` names comes first.
Placement placeOnce(RecordFile& index, std::string_view name, std::uint16_t user, Present present) {
  const std::uint32_t replaced = index.replacements;
  Placement placed;
  probeSlots(index, homeSlot(hashText(name)), [&](std::int32_t s) {
    if (!isFree(index.record)) {
      if (!endsInsert(index.record, name, user, present)) return Step::Next;
      placed.slot = s;
      placed.found = true;
      return Step::Stop;
    }
    switch (claimSlot(index, s, name, user, replaced)) {
      case Claim::Taken:
        placed.slot = s;
        return Step::Stop;
      case Claim::Reopened:
        placed.reopened = true;
        return Step::Stop;
      case Claim::Failed:
        return Step::Stop;
      case Claim::TakenByAnother:
        break;
    }
    // The rest of the run was read before the claim; read on afresh.
    return index.open == 0 ? Step::Stop : Step::Reread;
  });
  return placed;
}

std::int32_t insertText(RecordFile& index, std::string_view name, std::uint16_t user,
                        Present present = Present::Ignored) {
  for (;;) {
    const Placement placed = placeOnce(index, name, user, present);
    if (!placed.reopened) return placed.slot;
  }
}

// One check-then-insert under the add lock of the file open now.
Placement addOnce(RecordFile& index, std::string_view name, std::uint16_t user) {
  const IndexAddLock lock(index);
  if (!lock.granted()) {
    fatalError("Unable to lock: %s (%s)", shownPath(index.spelling, index.path).c_str(),
               sysio::reasonText(lock.refusal().reason));
    return {};
  }
  // The lock is of the file open when it was asked for; a rebuild may have
  // put another in place while this add waited for it.
  if (sysio::whereNameLeads(index.stream, index.spelling) == sysio::NameLeads::Elsewhere) {
    ++index.replacements;
    openRecordFile(index, index.path);
    Placement again;
    again.reopened = index.open == 1;
    return again;
  }
  return placeOnce(index, name, user, Present::SameName);
}

enum class Swap {
  Written,     // the slot held what was expected and now holds the replacement
  Changed,     // another node changed the slot since it was read: nothing written
  Reopened,    // the handle met a replacement of its file since `replaced` were seen
  NotWritten,  // the handle could not transfer
};

// Replaces slot s, under its exclusive lock, only if it still holds expected
// and the handle still has the file under it that was read.
Swap replaceEntry(RecordFile& index, std::int32_t s, const Entry& expected,
                  const Entry& replacement, std::uint32_t replaced) {
  bool same = false;
  bool reopened = false;
  const RecordStatus status = updateRecord(index, s, [&](std::uint8_t* entry, bool present) {
    reopened = index.replacements != replaced;
    same = !reopened && present && std::memcmp(entry, expected.data(), E::size) == 0;
    if (same) std::memcpy(entry, replacement.data(), E::size);
    return same;
  });
  if (status != RecordStatus::Done) return Swap::NotWritten;
  if (reopened) return Swap::Reopened;
  return same ? Swap::Written : Swap::Changed;
}

// True when an entry at slot j whose home is `home` is still reached by a
// search after slot `hole` is freed: its home lies in (hole, j], cyclically.
bool staysReachable(std::int32_t home, std::int32_t hole, std::int32_t j) {
  if (hole < j) return hole < home && home <= j;
  return hole < home || home <= j;  // the run wraps from 65521 to 1
}

// Removes the entry found at slot by deletion with backward shift: every
// later entry of the run that a search from its home slot would no longer
// reach moves up into the hole. Until the run's end the hole is overwritten,
// never left free, so no search meanwhile stops early there and no insert
// takes it. The result is that of the first write, the one that removes the
// entry: Changed means another node changed the slot since it was found.
// Reopened, whatever was written before, means the handle met another file
// under its name: the removal, planned on the old one, is to be made anew;
// removedFromOld tells whether the old one lost the entry.
Swap removeEntry(RecordFile& index, std::int32_t slot, const Entry& found, bool& removedFromOld) {
  const std::uint32_t replaced = index.replacements;
  std::int32_t hole = slot;
  Entry held = found;  // what the hole holds now
  bool holeFree = false;
  bool removed = false;  // a write went through: the entry is gone
  Swap last = Swap::Written;
  const auto put = [&](const Entry& replacement) {
    last = replaceEntry(index, hole, held, replacement, replaced);
    if (last != Swap::Written) return false;
    held = replacement;
    removed = true;
    return true;
  };
  // A write after the first that fails leaves at worst a duplicate of a
  // moved entry, which a search meets after the original.
  const auto outcome = [&] {
    removedFromOld = removed;
    if (last == Swap::Reopened) return last;
    return removed ? Swap::Written : last;
  };
  std::int32_t j = slot;
  for (std::int32_t visited = 1; visited < E::slotCount; ++visited) {
    j = nextSlot(j);
    if (!readOccupied(index, j)) {
      if (holeFree) return Swap::Written;
      if (!put(emptied(held))) return outcome();
      holeFree = true;
      // An insert may have taken slot j meanwhile, its probe having passed
      // the hole while it was occupied: that entry must be reachable too.
      if (!readOccupied(index, j)) return Swap::Written;
    }
    const Entry next = copyOf(index.record);
    if (staysReachable(homeOf(next.data()), hole, j)) continue;
    if (!put(asWritten(next))) return outcome();
    hole = j;
    held = next;  // slot j still holds the entry as it was read
    holeFree = false;
  }
  if (!holeFree) put(emptied(held));
  return outcome();
}

}  // namespace

std::int32_t nameHash(const char* name) { return hashText(name); }

std::int32_t homeSlot(std::int32_t hash) { return (hash < 0 ? hash + E::slotCount : hash) + 1; }

std::int32_t nextSlot(std::int32_t s) { return s >= E::slotCount ? 1 : s + 1; }

std::int32_t findName(RecordFile& index, const char* name) {
  const std::optional<std::string_view> text = fittingName(name);
  // No stored entry has an empty name, so the empty name is never found.
  if (!text || text->empty()) return 0;
  return findText(index, *text);
}

std::int32_t insertName(RecordFile& index, const char* name, std::uint16_t user) {
  const std::optional<std::string_view> text = fittingName(name);
  if (!text) return 0;
  return insertText(index, *text, user);
}

AddResult addName(RecordFile& index, const char* name, std::uint16_t user) {
  const std::optional<std::string_view> text = fittingName(name);
  // The empty name is never found: there is nothing to check it against.
  if (!text || text->empty()) return {text ? insertText(index, *text, user) : 0, false};
  for (;;) {
    if (index.open == 0) return {};
    const Placement placed = addOnce(index, *text, user);
    if (!placed.reopened) return {placed.slot, placed.found};
  }
}

std::int32_t renameName(RecordFile& index, const char* oldName, const char* newName) {
  const std::optional<std::string_view> newText = fittingName(newName);
  if (!newText) return 0;
  std::uint16_t user = 0;
  if (removeName(index, oldName, &user) == 0) return 0;
  // A rebuild between the two steps may have made the new entry already.
  return insertText(index, *newText, user, Present::SameEntry);
}

std::int32_t removeName(RecordFile& index, const char* name, std::uint16_t* user) {
  // The slot and user of an entry taken out of a file that was then replaced:
  // the answer when the new file holds the name no more.
  std::int32_t removedSlot = 0;
  std::uint16_t removedUser = 0;
  const auto answer = [&](std::int32_t s, std::uint16_t u) {
    if (s != 0 && user != nullptr) *user = u;
    return s;
  };
  for (;;) {
    const std::int32_t s = findName(index, name);
    if (s == 0) return answer(removedSlot, removedUser);
    const Entry found = copyOf(index.record);
    bool removedFromOld = false;
    const Swap removed = removeEntry(index, s, found, removedFromOld);
    if (removed == Swap::NotWritten) return 0;
    if (removed == Swap::Written) return answer(s, getU16(found.data(), E::indexUser));
    if (removed == Swap::Reopened && removedFromOld) {
      removedSlot = s;
      removedUser = getU16(found.data(), E::indexUser);
    }
    // Changed: another node moved or renamed the entry; Reopened: the file
    // was replaced. Search again.
  }
}

std::uint16_t lookupUserNumber(const char* name) {
  for (RecordFile* index : {&usersIndexFile, &aliasIndexFile})
    if (findName(*index, name) != 0) return getU16(index->record, E::indexUser);
  return noUser;
}

}  // namespace datafiles
