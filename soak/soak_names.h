#pragma once
// The soak's name-index system: a second generated system of its own, where
// `bbsdata index rebuild` runs over and over while renamers, a remover and
// two twin adders change names in USERS.DAT and then in USERS.IDX or
// ALIAS.IDX, as a sysop's tools do. A rebuild makes both indexes anew from
// USERS.DAT, so they share no system with the inserters, whose names
// USERS.DAT does not carry.
//
// The users: 1..renamedUsers have their aliases renamed (renamer r owns the
// users of r modulo renamerCount); the next toggledUsers have their real
// names set and cleared by the remover; the last twinUsers have real names
// that both twins set and add at the same moment, one pass over them at a
// time. Every other name stays as written.

#include <cstdint>
#include <string>

#include "soak/soak_results.h"
#include "soak/soak_roles.h"

namespace soak {

inline constexpr std::int32_t renamedUsers = 200;
inline constexpr std::int32_t toggledUsers = 100;
inline constexpr std::int32_t twinUsers = 100;
inline constexpr std::int32_t nameUserCount = renamedUsers + toggledUsers + twinUsers;
inline constexpr int renamerCount = 2;
inline constexpr int twinCount = 2;

// Writes USERS.DAT and both indexes beneath dir, every name in its index.
void writeNameSystem(const std::string& dir);

// The roles; c.systemDir is the name system.
int runRenamer(const RoleContext& c, int id);
int runRemover(const RoleContext& c, int id);
int runTwinAdder(const RoleContext& c, int id);
int runRebuilder(const RoleContext& c, const std::string& bbsdataProgram);

// Every name USERS.DAT carries against its index: "names.must-be-in" counts
// the names looked for, and violations count each one missing or found as
// another user, each name an index holds twice, and each entry naming a user
// whose record carries another name.
void checkNames(const std::string& dir, Tally& figures, Tally& violations);

}  // namespace soak
