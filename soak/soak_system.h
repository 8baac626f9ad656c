#pragma once
// The generated host-BBS system the soak runs on, and what its files must
// hold: names that never change (so the bulletin is known in advance), the
// byte ranges each kind of process owns, and the ring message format.

#include <cstdint>
#include <string>

#include "datafiles/record_layout.h"

namespace soak {

inline constexpr std::int32_t userCount = 200;
inline constexpr std::int32_t nodeCount = 16;
inline constexpr std::int16_t conferenceCount = 4;

// Bytes of a user record that no operation of the library names: the record
// writers stamp them, and every other change must carry them through.
inline constexpr datafiles::Field writerStamp{122, 98};
// Node record bytes 1085..1088, between the ring and its indices, which the
// ring never touches: the node writers count up there.
inline constexpr datafiles::Field nodeCounter{1085, 4};

// Every pending count starts here, far from both clamps (0 and 32767).
inline constexpr std::int16_t pendingStart = 16000;

std::string realNameOf(std::int32_t user);
std::string nodeNameOf(std::int32_t node);  // some match a user, some nobody
// The names the index inserters add (never a user's real name).
std::string insertedName(int inserter, long sequence);

// Writes the system beneath dir: USERS.DAT, WHOSON.DAT, MCONF.DAT, USERS.SPM
// (every user's records for every conference, all counts pendingStart),
// SYSDAT1.DAT, FAREA.DAT, USERS.IDX holding every user's real name, an empty
// ALIAS.IDX, and TARVELIN.CFG naming dir with the bulletin at dir/ONLINE.TXT.
void writeSystem(const std::string& dir);

// The bulletin the program must write for that system (file bytes).
std::string expectedBulletin();

}  // namespace soak
