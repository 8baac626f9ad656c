#include "datafiles/conf_counters.h"

#include <cstdint>

#include "datafiles/bit_range.h"
#include "datafiles/catalogue.h"
#include "datafiles/conf_user_record.h"
#include "datafiles/name_index.h"
#include "datafiles/user_record.h"

namespace datafiles {
namespace {

namespace C = ConfUserRecord;
namespace U = UserRecord;
static_assert(C::size == recordSize::usersSpm);
static_assert(U::size == recordSize::users);

// userFlags defines bits 0..9; the rest are cleared by the stamp.
constexpr unsigned firstUndefinedUserFlag = 10;

constexpr std::int32_t pendingMax = 32767;

std::int16_t pendingOf(const std::uint8_t* record) {
  return static_cast<std::int16_t>(getU16(record, C::pendingCount));
}

std::int16_t incremented(std::int16_t count) {
  return count == pendingMax ? count : static_cast<std::int16_t>(count + 1);
}

// One locked read-modify-write of USERS.SPM record n; a record that is not in
// the file (or n 0) is not written.
template <typename NewCount>
RecordStatus changePending(std::int32_t n, NewCount newCount) {
  if (n == 0) return RecordStatus::Absent;
  return updateRecord(usersSpmFile, n, [&](std::uint8_t* record, bool present) {
    if (present) setPendingCount(record, newCount(pendingOf(record)));
    return present;
  });
}

RecordStatus addClamped(std::uint32_t user, std::int16_t conference, std::int16_t delta) {
  return changePending(confUserRecordNumber(user, conference),
                       [delta](std::int16_t count) { return clampedAdd(count, delta); });
}

}  // namespace

std::int32_t confUserRecordNumber(std::uint32_t user, std::int16_t conference) {
  if (conference < 1 || conference > conferenceCount || user < 1) return 0;
  const std::int64_t n = static_cast<std::int64_t>(conferenceCount) * (user - 1) + conference;
  return n > INT32_MAX ? 0 : static_cast<std::int32_t>(n);
}

std::int16_t clampedAdd(std::int16_t count, std::int16_t delta) {
  const std::int32_t sum = static_cast<std::int32_t>(count) + delta;
  if (sum < 0) return 0;
  return static_cast<std::int16_t>(sum > pendingMax ? pendingMax : sum);
}

void applyUserStamp(std::uint8_t* userRecord) {
  setU32(userRecord, U::activityCount, getU32(userRecord, U::activityCount) + 1);
  clearBitRange(userRecord + U::userFlags.offset, firstUndefinedUserFlag, U::userFlags.width);
  zeroField(userRecord, U::userTail);
}

void setPendingCount(std::uint8_t* confUserRecord, std::int16_t count) {
  setU16(confUserRecord, C::pendingCount, static_cast<std::uint16_t>(count));
  clearBitRange(confUserRecord + C::confFlags.offset, C::firstUndefinedFlag, C::confFlags.width);
}

void addActivityAndPending(const char* firstName, const char* secondName, std::int16_t conference) {
  const std::uint16_t u = lookupUserNumber(firstName);
  if (u != noUser) {
    updateRecord(usersFile, u, [](std::uint8_t* record, bool present) {
      if (present) applyUserStamp(record);
      return present;
    });
  }
  const std::uint16_t v = lookupUserNumber(secondName);
  if (v == noUser) return;
  changePending(confUserRecordNumber(v, conference), incremented);
}

void addPending(const char* name, std::int16_t conference, std::int16_t delta) {
  const std::uint16_t v = lookupUserNumber(name);
  if (v != noUser) addClamped(v, conference, delta);
}

void addPendingForAll(std::int16_t conference, std::int16_t delta) {
  if (confUserRecordNumber(1, conference) == 0) return;
  const std::int32_t users = recordCount(usersFile);
  for (std::int32_t i = 0; i < users; ++i) {
    const RecordStatus status = addClamped(static_cast<std::uint32_t>(i) + 1, conference, delta);
    // Records grow with the user number: past the end of USERS.SPM every later
    // one is beyond it too. A closed handle transfers nothing.
    if (status != RecordStatus::Done) return;
  }
}

}  // namespace datafiles
