#pragma once
// The two name indexes as the index commands meet them, and the names every
// user record carries, which the indexes must lead to.

#include <cstdint>
#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/record_layout.h"

namespace cli {

struct IndexKind {
  datafiles::FileKind kind;
  datafiles::RecordFile& file;
  const char* fileName;    // for messages
  datafiles::Field field;  // the user record's field the index names
  const char* fieldName;   // in messages
};

IndexKind realNames();
IndexKind aliases();
// Opens the kind's index, creating it when missing.
void openIndex(const IndexKind& kind);

// The names every user record carries, read once.
struct UserNames {
  std::vector<std::string> realName, alias;  // index u - 1
  const std::string& of(const IndexKind& kind, std::size_t user) const {
    return (kind.kind == datafiles::FileKind::usersIndex ? realName : alias)[user - 1];
  }
  std::size_t users() const { return realName.size(); }
};

// Opens MWORK\USERS.DAT when it exists; otherwise says so and gives false.
bool openExistingUsers();

class Progress;

// Every record of the open usersFile; progress, when given, hears how far
// the read has come.
UserNames readUserNames(Progress* progress = nullptr);

}  // namespace cli
