#pragma once
// The host BBS's hashed name indexes, MWORK\USERS.IDX and MWORK\ALIAS.IDX:
// open addressing with linear probing over 65521 slots of IndexEntry records.
//
// A probe reads the name's home slot on its own (most searches end there),
// then runs of 4, 16 and 64 contiguous slots (64 from then on), each in one
// read under one shared lock of exactly its bytes; a run stops at slot 65521
// and the next begins at slot 1. A run's lock is held for that one read (a
// few microseconds for the 4160 bytes of a long run) and released before any
// entry is compared. A node that inserts or renames into the range meanwhile
// is refused its exclusive lock and waits for the next attempt of its retry
// policy: a millisecond for this system's processes, a second for the host
// BBS's own nodes, as after a collision with a one-slot read. A run of which
// another node holds a part is read slot by slot instead, so that a probe
// waits only for an entry it needs. Nothing is cached between calls, because
// other nodes insert and rename while this process reads. An index file
// shorter than 65521 slots (a new, empty one included) is a valid index: a
// slot beyond its end is free.

#include <cstdint>

#include "datafiles/record_file.h"

namespace datafiles {

// lookupUserNumber's answer for a name that neither index holds (-1 in 16
// bits); a user number of 65535 cannot be told apart from it.
inline constexpr std::uint16_t noUser = 0xFFFF;

// h <- (256 h + v) mod 65521 over the name's bytes, in signed 32-bit
// arithmetic with truncating division. v is the byte with a-z folded onto
// A-Z, except 0xFF, which enters as -1 (the host BBS reads it as a signed
// char). The result lies in 0..65520 unless a 0xFF arrives while h is 0; then
// it can end in -65520..-1.
std::int32_t nameHash(const char* name);

// The first slot of the probe sequence: hash + 1. A negative hash is first
// taken into 0..65520 by adding 65521 (its remainder that is not negative),
// so that every name has its home in 1..65521 and insertion and search agree.
std::int32_t homeSlot(std::int32_t hash);
// The slot after s: s + 1, and 1 after 65521.
std::int32_t nextSlot(std::int32_t s);

// The slot whose entry holds the name (a-z folded, bytes from 0x80 up as
// themselves), or 0 when it is absent. The search ends at the first free
// slot, after a whole cycle of 65521 slots, at once on a closed handle, and
// without reading for a name over 60 bytes. The handle's record buffer then
// holds the entry found, or the last entry read.
std::int32_t findName(RecordFile& index, const char* name);

// Stores the name and user number in the first free slot of the name's probe
// sequence and returns that slot. A slot is taken only if it is still free
// under an exclusive lock of that entry, so two processes inserting at once
// never share a slot. Names are not compared: a name already present is
// stored again further along. Refuses (0, nothing written) a name over 60
// bytes, a full table and a closed handle. The empty name is stored in a slot
// that stays free, as the host BBS does.
std::int32_t insertName(RecordFile& index, const char* name, std::uint16_t user);

// What addName did: slot is the slot taken, or with found the slot where the
// name was already (the handle's buffer holds that entry), or 0 with found
// false when the name was refused as insertName refuses it, or the add lock
// could not be had (fatalError was told).
struct AddResult {
  std::int32_t slot = 0;
  bool found = false;
};

// Stores the name as insertName does unless the index holds it already (a-z
// folded), as one step: under the index's add lock (index_add_lock.h), which
// every addName and every rebuild take, the search and the insert are one
// probe, so two adds of one name at once store it once. A file replaced
// while the add waited is reopened and the step made on the new one.
AddResult addName(RecordFile& index, const char* name, std::uint16_t user);

// Moves the user number of oldName to newName: empties oldName's entry, moves
// up the entries after it in the same run that could no longer be reached
// from their home slots, then inserts newName, unless the probe meets
// newName with that user first (a rebuild between the two steps made it). Returns the new name's
// slot, or 0 when oldName is absent or newName is over 60 bytes (nothing written). Other nodes'
// renames inside the same run at the same moment are not excluded: no lock spans a run.
std::int32_t renameName(RecordFile& index, const char* oldName, const char* newName);

// Empties the entry of the name and moves up the later entries of its run
// as renameName does, so every other name stays findable. Returns the slot
// the name held, with its user number in *user when user is given, or 0
// when the name is absent or nothing could be written. Concurrent changes
// inside the run are as unguarded as renameName's.
std::int32_t removeName(RecordFile& index, const char* name, std::uint16_t* user = nullptr);

// The user number of the name in usersIndexFile, else in aliasIndexFile,
// else noUser.
std::uint16_t lookupUserNumber(const char* name);

}  // namespace datafiles
