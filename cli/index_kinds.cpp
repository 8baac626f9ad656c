#include "cli/index_kinds.h"

#include "cli/data_session.h"
#include "cli/progress.h"
#include "datafiles/catalogue.h"
#include "datafiles/record_walk.h"
#include "datafiles/user_record.h"

namespace cli {

namespace U = datafiles::UserRecord;

namespace {

IndexKind indexOf(datafiles::FileKind kind, datafiles::Field field, const char* fieldName) {
  const datafiles::CatalogueEntry& entry = datafiles::catalogueEntry(kind);
  return {kind, *entry.handle, datafiles::catalogueFileName(kind), field, fieldName};
}

}  // namespace

IndexKind realNames() { return indexOf(datafiles::FileKind::usersIndex, U::realName, "real name"); }
IndexKind aliases() { return indexOf(datafiles::FileKind::aliasIndex, U::alias, "alias"); }

void openIndex(const IndexKind& kind) { datafiles::catalogueEntry(kind.kind).open(kind.file); }

bool openExistingUsers() {
  if (!requireFile(datafiles::FileKind::users)) return false;
  datafiles::openUsersFile(datafiles::usersFile);
  return datafiles::usersFile.open == 1;
}

UserNames readUserNames(Progress* progress) {
  UserNames names;
  const std::int32_t count = datafiles::recordCount(datafiles::usersFile);
  if (progress != nullptr) progress->setStep("reading USERS.DAT", count);
  datafiles::forEachRecord(datafiles::usersFile, count,
                           [&](std::int32_t n, const std::uint8_t* user) {
                             names.realName.emplace_back(datafiles::getText(user, U::realName));
                             names.alias.emplace_back(datafiles::getText(user, U::alias));
                             if (progress != nullptr && n % 4096 == 0)
                               Progress::advance(progress, n);
                             return true;
                           });
  if (progress != nullptr) progress->clear();
  return names;
}

}  // namespace cli
