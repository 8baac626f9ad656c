#include "soak/soak_names.h"

#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/index_entry.h"
#include "datafiles/name_index.h"
#include "datafiles/text_field.h"
#include "datafiles/user_record.h"
#include "sysio/testing/child_process.h"
#include "testsupport/file_bytes.h"
#include "testsupport/records.h"

namespace soak {
namespace {

namespace fs = std::filesystem;
namespace E = datafiles::IndexEntry;
namespace U = datafiles::UserRecord;

constexpr std::int32_t firstToggled = renamedUsers + 1;
constexpr std::int32_t firstTwin = renamedUsers + toggledUsers + 1;
// How long a twin waits for the other at the end of a pass, and a changer
// for the last rebuild to end, before it counts the other as gone.
constexpr int partnerWaitMs = 120000;

// The rebuilder's flag once its last rebuild has ended.
std::string rebuildsOver(const RoleContext& c) { return resultPath(c, "rebuilds-over", 0); }

// After the deadline every changer waits for the last rebuild and then makes
// one more round of changes through the handles it has used all along: a
// change that went into a replaced index would otherwise be put right by a
// later rebuild from USERS.DAT, unseen.
bool awaitLastRebuild(const RoleContext& c, Tally& t) {
  if (sysio::test::awaitFlag(rebuildsOver(c), partnerWaitMs)) return true;
  ++t["violation.names-rebuilder-gone"];
  return false;
}

std::string aliasOf(std::int32_t user, long generation) {
  return "Alias " + std::to_string(user) + "." + std::to_string(generation);
}
std::string keptNameOf(std::int32_t user) { return "Kept " + std::to_string(user); }
// The k-th name the twins add; it belongs to user firstTwin + k % twinUsers.
// The system starts with the names of k = 0 .. twinUsers - 1.
std::string twinNameOf(long k) { return "Twin " + std::to_string(k); }
std::int32_t twinUserOf(long k) { return firstTwin + static_cast<std::int32_t>(k % twinUsers); }

// A user's names as the system is written.
testsupport::UserFields fieldsOf(std::int32_t u) {
  std::string real = "Name User " + std::to_string(u);
  if (u >= firstTwin)
    real = twinNameOf(u - firstTwin);
  else if (u >= firstToggled)
    real = keptNameOf(u);
  return {real, aliasOf(u, 0), "City", "ST"};
}

// The user's field set to name, a sysop's change that comes before the
// index's; with expected, only while the field holds expected or name.
bool setName(datafiles::RecordFile& users, std::int32_t u, datafiles::Field field,
             const std::string& name, const std::string* expected = nullptr) {
  bool agreed = true;
  const auto status = datafiles::updateRecord(users, u, [&](std::uint8_t* r, bool present) {
    const std::string_view now = datafiles::getText(r, field);
    agreed = present && (expected == nullptr || now == *expected || now == name);
    if (agreed) datafiles::setText(r, field, name);
    return agreed;
  });
  return status == datafiles::RecordStatus::Done && agreed;
}

struct NameFiles {
  datafiles::RecordFile users{datafiles::recordSize::users};
  datafiles::RecordFile realNames{datafiles::recordSize::index};
  datafiles::RecordFile aliases{datafiles::recordSize::index};
  explicit NameFiles(const RoleContext& c) {
    enterSystem(c);
    datafiles::openUsersFile(users);
    datafiles::openIndexFile(realNames, 0);
    datafiles::openIndexFile(aliases, 1);
  }
};

void countAdd(const datafiles::AddResult& added, Tally& t) {
  if (added.slot == 0)
    ++t["violation.names-add-refused"];
  else
    ++t[added.found ? "names.add-found-there" : "names.add-stored"];
  ++t["op.names-add"];
}

// The end of a twin's pass p: each twin raises its flag and waits for the
// other's, so that the two are never a pass apart; twin 0 decides whether
// another pass follows. False when the twins stop.
bool meetAtPassEnd(const RoleContext& c, int id, long pass, Tally& t) {
  const auto flag = [&](const std::string& what, long p) {
    return resultPath(c, "twin-" + what, static_cast<int>(p));
  };
  const std::string stop = flag("stop", pass);
  if (id == 0 && !running(c)) sysio::test::raiseFlag(stop);
  sysio::test::raiseFlag(flag(std::to_string(id), pass));
  if (!sysio::test::awaitFlag(flag(std::to_string(1 - id), pass), partnerWaitMs)) {
    ++t["violation.names-twin-gone"];
    return false;
  }
  // The other twin has seen this one's flag of the pass before: it is gone.
  std::error_code ignored;
  fs::remove(flag(std::to_string(id), pass - 1), ignored);
  return !fs::exists(stop);
}

}  // namespace

void writeNameSystem(const std::string& dir) {
  const fs::path mwork = fs::path(dir) / "MWORK";
  fs::create_directories(mwork);
  std::vector<testsupport::Bytes> users;
  for (std::int32_t u = 1; u <= nameUserCount; ++u)
    users.push_back(testsupport::userRecord(fieldsOf(u)));
  testsupport::writeRecords((mwork / "USERS.DAT").string(), users);
  // Whole tables, as a rebuild writes them: a slot beyond the end of a short
  // one is taken under no lock that a rebuild holds.
  for (const bool alias : {false, true}) {
    const std::string path = (mwork / (alias ? "ALIAS.IDX" : "USERS.IDX")).string();
    testsupport::writeBytes(path,
                            testsupport::Bytes(static_cast<std::size_t>(E::slotCount) * E::size));
    datafiles::RecordFile index(datafiles::recordSize::index);
    datafiles::openRecordFile(index, path.c_str());
    for (std::int32_t u = 1; u <= nameUserCount; ++u) {
      const testsupport::UserFields f = fieldsOf(u);
      datafiles::insertName(index, (alias ? f.alias : f.realName).c_str(),
                            static_cast<std::uint16_t>(u));
    }
    datafiles::closeRecordFile(index);
  }
}

int runRenamer(const RoleContext& c, int id) {
  NameFiles files(c);
  std::mt19937 random(c.seed * 500 + static_cast<unsigned>(id));
  std::map<std::int32_t, long> generation;
  Tally t;
  const auto rename = [&](std::int32_t u) {
    long& g = generation[u];
    if (!setName(files.users, u, U::alias, aliasOf(u, g + 1))) ++t["violation.names-user-record"];
    // Not found: a rebuild since the record's change made the new entry.
    if (datafiles::renameName(files.aliases, aliasOf(u, g).c_str(), aliasOf(u, g + 1).c_str()) == 0)
      ++t["names.rename-found-done"];
    ++g;
    ++t["op.names-rename"];
  };
  constexpr std::int32_t owned = renamedUsers / renamerCount;
  const auto userOf = [id](std::int32_t k) { return id + 1 + renamerCount * k; };
  while (running(c)) rename(userOf(static_cast<std::int32_t>(random() % owned)));
  if (awaitLastRebuild(c, t))
    for (std::int32_t k = 0; k < owned; ++k) rename(userOf(k));
  writeTally(resultPath(c, "renamer", id), t);
  return 0;
}

int runRemover(const RoleContext& c, int id) {
  NameFiles files(c);
  std::mt19937 random(c.seed * 600 + static_cast<unsigned>(id));
  std::vector<bool> named(toggledUsers, true);
  Tally t;
  const auto toggle = [&](std::size_t k) {
    const std::int32_t u = firstToggled + static_cast<std::int32_t>(k);
    const std::string name = keptNameOf(u);
    if (named[k]) {
      if (!setName(files.users, u, U::realName, "")) ++t["violation.names-user-record"];
      if (datafiles::removeName(files.realNames, name.c_str()) == 0) ++t["names.remove-found-done"];
      ++t["op.names-remove"];
    } else {
      if (!setName(files.users, u, U::realName, name)) ++t["violation.names-user-record"];
      countAdd(datafiles::addName(files.realNames, name.c_str(), static_cast<std::uint16_t>(u)), t);
    }
    named[k] = !named[k];
  };
  while (running(c)) toggle(random() % toggledUsers);
  if (awaitLastRebuild(c, t))
    for (std::size_t k = 0; k < toggledUsers; ++k) toggle(k);
  writeTally(resultPath(c, "remover", id), t);
  return 0;
}

int runTwinAdder(const RoleContext& c, int id) {
  NameFiles files(c);
  Tally t;
  const auto addPass = [&](long pass) {
    for (long k = pass * twinUsers; k < (pass + 1) * twinUsers; ++k) {
      const std::int32_t u = twinUserOf(k);
      const std::string previous = twinNameOf(k - twinUsers);
      const std::string name = twinNameOf(k);
      if (!setName(files.users, u, U::realName, name, &previous))
        ++t["violation.names-user-record"];
      countAdd(datafiles::addName(files.realNames, name.c_str(), static_cast<std::uint16_t>(u)), t);
      // The other twin, or a rebuild, may have taken the old name out first.
      datafiles::removeName(files.realNames, previous.c_str());
      ++t["op.names-remove"];
    }
  };
  long pass = 1;
  addPass(pass);
  while (meetAtPassEnd(c, id, pass, t)) addPass(++pass);
  // The twins stopped together: one more pass together after the rebuilds.
  if (t.count("violation.names-twin-gone") == 0 && awaitLastRebuild(c, t)) {
    addPass(++pass);
    meetAtPassEnd(c, id, pass, t);
  }
  writeTally(resultPath(c, "twin", id), t);
  return 0;
}

int runRebuilder(const RoleContext& c, const std::string& bbsdataProgram) {
  const std::string out = resultPath(c, "rebuild-out", 0), err = resultPath(c, "rebuild-err", 0);
  Tally t;
  while (running(c)) {
    const int child = sysio::test::startProgram(
        {bbsdataProgram, "--system", c.systemDir, "index", "rebuild"}, c.systemDir, out, err);
    if ((child < 0 ? -1 : sysio::test::waitChild(child)) != 0)
      ++t["violation.names-rebuild-failed"];
    ++t["op.names-rebuild"];
  }
  sysio::test::raiseFlag(rebuildsOver(c));
  writeTally(resultPath(c, "rebuilder", 0), t);
  return 0;
}

void checkNames(const std::string& dir, Tally& figures, Tally& violations) {
  const testsupport::Bytes users = testsupport::readBytes(dir + "/MWORK/USERS.DAT");
  const auto recordOf = [&](std::size_t u) { return users.data() + (u - 1) * U::size; };
  const std::size_t userCount = users.size() / U::size;
  for (const bool alias : {false, true}) {
    const datafiles::Field field = alias ? U::alias : U::realName;
    const std::string path = dir + (alias ? "/MWORK/ALIAS.IDX" : "/MWORK/USERS.IDX");
    datafiles::RecordFile index(datafiles::recordSize::index);
    datafiles::openRecordFile(index, path.c_str());
    for (std::size_t u = 1; u <= userCount; ++u) {
      const std::string name(datafiles::getText(recordOf(u), field));
      if (name.empty()) continue;
      ++figures["names.must-be-in"];
      if (datafiles::findName(index, name.c_str()) == 0)
        ++violations["names.missing"];
      else if (datafiles::getU16(index.record, E::indexUser) != u)
        ++violations["names.finds-another-user"];
    }
    datafiles::closeRecordFile(index);
    const testsupport::Bytes entries = testsupport::readBytes(path);
    std::map<std::string, int> seen;
    for (std::size_t at = 0; at + E::size <= entries.size(); at += E::size) {
      const std::uint8_t* entry = entries.data() + at;
      if (entry[0] == 0) continue;
      std::string folded(datafiles::getText(entry, E::indexName));
      for (char& ch : folded)
        ch = static_cast<char>(datafiles::foldAscii(static_cast<unsigned char>(ch)));
      if (++seen[folded] == 2) ++violations["names.found-twice"];
      const std::size_t u = datafiles::getU16(entry, E::indexUser);
      if (u < 1 || u > userCount ||
          !datafiles::equalFolded(datafiles::getText(entry, E::indexName),
                                  datafiles::getText(recordOf(u), field)))
        ++violations["names.entry-of-another-name"];
    }
  }
}

}  // namespace soak
