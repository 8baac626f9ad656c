#include "cli/index_kinds.h"

#include "bbsdata/catalogue.h"
#include "bbsdata/record_walk.h"
#include "bbsdata/user_record.h"
#include "cli/data_session.h"

namespace cli {

namespace U = bbsdata::UserRecord;

IndexKind realNames() {
  return {bbsdata::usersIndexFile, 0, "USERS.IDX", U::realName, "real name"};
}

IndexKind aliases() { return {bbsdata::aliasIndexFile, 1, "ALIAS.IDX", U::alias, "alias"}; }

bool openExistingUsers() {
  if (!requireFile(bbsdata::systemDir, "MWORK\\USERS.DAT")) return false;
  bbsdata::openUsersFile(bbsdata::usersFile);
  return bbsdata::usersFile.open == 1;
}

UserNames readUserNames() {
  UserNames names;
  const std::int32_t count = bbsdata::recordCount(bbsdata::usersFile);
  bbsdata::forEachRecord(bbsdata::usersFile, count, [&](std::int32_t, const std::uint8_t* user) {
    names.realName.emplace_back(bbsdata::getText(user, U::realName));
    names.alias.emplace_back(bbsdata::getText(user, U::alias));
    return true;
  });
  return names;
}

}  // namespace cli
