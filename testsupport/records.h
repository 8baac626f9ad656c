#pragma once
// Data-file records built from field values, so that no test checks in an
// opaque binary.

#include <string>

#include "testsupport/file_bytes.h"

namespace testsupport {

struct UserFields {
  std::string realName;
  std::string alias;
  std::string city;
  std::string state;
  std::uint32_t activityCount = 0;
};

// Text fields are written with the bytes given, cut to their field only when
// longer than the field itself (a field may then carry no NUL).
Bytes userRecord(const UserFields& user);
Bytes nodeRecord(const std::string& nodeUserName);
// A record of MWORK\M%04d.HDR with its key and tag; every other byte holds
// the filler, so that a test can tell one record's bytes from another's.
Bytes headerRecord(std::int32_t key, std::uint32_t tag, std::uint8_t filler = 0);

}  // namespace testsupport
