#pragma once
// Per-user, per-conference counters in MWORK\USERS.SPM and the activity stamp
// in MWORK\USERS.DAT, changed by user name (found with lookupUserNumber).
//
// Every change is one read-modify-write under one exclusive lock of its
// record, so changes that other nodes make at the same moment are never lost.
// The host BBS sizes both files: a record beyond the end of its file is left
// alone, never appended. The operations rely on the catalogue's usersFile,
// usersSpmFile and both indexes being open and on conferenceCount, as
// startDataFiles leaves them; on a closed handle they change nothing.

#include <cstdint>

namespace datafiles {

// r(u, c) = conferenceCount * (u - 1) + c: each user owns a run of
// conferenceCount consecutive USERS.SPM records. 0 (no record) when c lies
// outside 1..conferenceCount, u is 0, or the number leaves 32 bits.
std::int32_t confUserRecordNumber(std::uint32_t user, std::int16_t conference);

// The clamped addition: count + delta taken as an exact integer, stored as 0
// when negative and as 32767 when it does not fit pendingCount.
std::int16_t clampedAdd(std::int16_t count, std::int16_t delta);

// The user stamp on a UserRecord: activityCount + 1 (32-bit), userFlags bits
// 10..79 cleared, userTail zeroed.
void applyUserStamp(std::uint8_t* userRecord);

// Stores pendingCount in a ConfUserRecord and clears the undefined confFlags
// bits 2..7, as every counter write does.
void setPendingCount(std::uint8_t* confUserRecord, std::int16_t count);

// Stamps the first user's record, then adds 1 to the second user's
// pendingCount in the conference (stopping at 32767). The halves are
// independent: an absent first name still lets the second half run, and the
// stamp does not depend on the conference.
void addActivityAndPending(const char* firstName, const char* secondName, std::int16_t conference);

// pendingCount of the named user in the conference <- clampedAdd(delta).
// An absent name reads and writes nothing.
void addPending(const char* name, std::int16_t conference, std::int16_t delta);

// pendingCount <- clampedAdd(delta) for every user of USERS.DAT in turn (32-bit
// user numbers, so a file of more than 65536 users is covered), also when
// delta is 0. No lock spans the walk: other nodes may change records between
// its steps. Stops at the first record beyond the end of USERS.SPM.
void addPendingForAll(std::int16_t conference, std::int16_t delta);

}  // namespace datafiles
