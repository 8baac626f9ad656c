#include "cli/index_kinds.h"

#include "bbsdata/catalogue.h"
#include "bbsdata/record_walk.h"
#include "bbsdata/user_record.h"
#include "cli/data_session.h"
#include "cli/progress.h"

namespace cli {

namespace U = bbsdata::UserRecord;

namespace {

IndexKind indexOf(bbsdata::FileKind kind, bbsdata::Field field, const char* fieldName) {
  const bbsdata::CatalogueEntry& entry = bbsdata::catalogueEntry(kind);
  return {kind, *entry.handle, bbsdata::catalogueFileName(kind), field, fieldName};
}

}  // namespace

IndexKind realNames() { return indexOf(bbsdata::FileKind::usersIndex, U::realName, "real name"); }
IndexKind aliases() { return indexOf(bbsdata::FileKind::aliasIndex, U::alias, "alias"); }

void openIndex(const IndexKind& kind) { bbsdata::catalogueEntry(kind.kind).open(kind.file); }

bool openExistingUsers() {
  if (!requireFile(bbsdata::FileKind::users)) return false;
  bbsdata::openUsersFile(bbsdata::usersFile);
  return bbsdata::usersFile.open == 1;
}

UserNames readUserNames(Progress* progress) {
  UserNames names;
  const std::int32_t count = bbsdata::recordCount(bbsdata::usersFile);
  if (progress != nullptr) progress->setStep("reading USERS.DAT", count);
  bbsdata::forEachRecord(bbsdata::usersFile, count, [&](std::int32_t n, const std::uint8_t* user) {
    names.realName.emplace_back(bbsdata::getText(user, U::realName));
    names.alias.emplace_back(bbsdata::getText(user, U::alias));
    if (progress != nullptr && n % 4096 == 0) Progress::advance(progress, n);
    return true;
  });
  if (progress != nullptr) progress->clear();
  return names;
}

}  // namespace cli
