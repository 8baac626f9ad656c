// pending show|add|add-all and stamp: the per-conference counters in
// MWORK\USERS.SPM and the activity stamp in MWORK\USERS.DAT.

#include <cstdio>
#include <memory>
#include <string>

#include "cli/argument_checks.h"
#include "cli/command_registry.h"
#include "cli/data_session.h"
#include "cli/diagnostics.h"
#include "cli/index_files.h"
#include "cli/json_output.h"
#include "cli/text_output.h"
#include "datafiles/catalogue.h"
#include "datafiles/conf_counters.h"
#include "datafiles/conf_user_record.h"
#include "datafiles/name_index.h"

namespace cli {
namespace {

using datafiles::conferenceCount;
using datafiles::usersSpmFile;

// One object serves all four subcommands: name is NAME for the pending commands and FIRST for
// stamp, secondName belongs to stamp, and delta to add and add-all.
struct CounterOptions {
  std::string name;
  std::string secondName;
  int conference = 0;
  std::int16_t delta = 0;
};

// Whether the command looks users up by name and so needs the index files as well.
enum class Names { Used, NotUsed };

// What startDataFiles leaves open for the counters, without creating the
// files the counters do not use (SYSDAT1.DAT above all, whose absence
// init-system relies on): every file must already be there.
bool openCounterFiles(Names names) {
  using datafiles::FileKind;
  for (const FileKind kind : {FileKind::mconf, FileKind::users, FileKind::usersSpm})
    if (!requireFile(kind)) return false;
  if (names == Names::Used && !openPresentIndexes()) return false;
  datafiles::countConferences();
  datafiles::openUsersFile(datafiles::usersFile);
  datafiles::openUsersSpmFile(usersSpmFile);
  return true;
}

bool conferenceKnown(int conference) {
  if (conference <= conferenceCount) return true;
  char path[datafiles::pathBufferSize];
  report("conference %d is beyond %s (%d conferences)", conference,
         shown(datafiles::cataloguePath(path, datafiles::FileKind::mconf)).c_str(),
         static_cast<int>(conferenceCount));
  return false;
}

// The user's number, or noUser after saying so.
std::uint16_t knownUser(const std::string& name) {
  const std::uint16_t user = datafiles::lookupUserNumber(name.c_str());
  if (user == datafiles::noUser)
    report("%s: not in USERS.IDX or ALIAS.IDX", shownText(name).c_str());
  return user;
}

// The user's counter record lies in USERS.SPM; the counters leave a record
// beyond its end alone, so say so instead of succeeding silently.
bool counterPresent(std::uint16_t user, int conference, const std::string& name) {
  const std::int32_t r =
      datafiles::confUserRecordNumber(user, static_cast<std::int16_t>(conference));
  if (r >= 1 && r <= datafiles::recordCount(usersSpmFile)) return true;
  report("%s: user %u has no record for conference %d in %s", shownText(name).c_str(),
         static_cast<unsigned>(user), conference, shown(usersSpmFile).c_str());
  return false;
}

// The stamp leaves a user beyond the end of USERS.DAT alone; an index entry
// may still name one, so say so before anything changes.
bool userPresent(std::uint16_t user, const std::string& name) {
  const std::int32_t users = datafiles::recordCount(datafiles::usersFile);
  if (user >= 1 && user <= users) return true;
  report("%s: user %u is beyond %s (%ld users)", shownText(name).c_str(),
         static_cast<unsigned>(user), shown(datafiles::usersFile).c_str(),
         static_cast<long>(users));
  return false;
}

int pendingShow(const GlobalOptions& options, const CounterOptions& o) {
  if (!openCounterFiles(Names::Used)) return exitUnusable;
  if (!conferenceKnown(o.conference)) return exitRefused;
  const std::uint16_t user = knownUser(o.name);
  if (user == datafiles::noUser || !counterPresent(user, o.conference, o.name)) return exitRefused;
  datafiles::readRecord(
      usersSpmFile, datafiles::confUserRecordNumber(user, static_cast<std::int16_t>(o.conference)));
  const auto count = static_cast<std::int16_t>(
      datafiles::getU16(usersSpmFile.record, datafiles::ConfUserRecord::pendingCount));
  if (options.json)
    printJson({{"name", jsonText(o.name)},
               {"user", user},
               {"conference", o.conference},
               {"pending", count}});
  else
    std::printf("%d\n", count);
  return exitSuccess;
}

int pendingAdd(const CounterOptions& o) {
  if (!openCounterFiles(Names::Used)) return exitUnusable;
  if (!conferenceKnown(o.conference)) return exitRefused;
  const std::uint16_t user = knownUser(o.name);
  if (user == datafiles::noUser || !counterPresent(user, o.conference, o.name)) return exitRefused;
  datafiles::addPending(o.name.c_str(), static_cast<std::int16_t>(o.conference), o.delta);
  return exitSuccess;
}

int pendingAddAll(const CounterOptions& o) {
  if (!openCounterFiles(Names::NotUsed)) return exitUnusable;
  if (!conferenceKnown(o.conference)) return exitRefused;
  const auto conference = static_cast<std::int16_t>(o.conference);
  datafiles::addPendingForAll(conference, o.delta);
  // The walk stops at the end of USERS.SPM; name the users it could not reach.
  const std::int32_t users = datafiles::recordCount(datafiles::usersFile);
  const std::int32_t records = datafiles::recordCount(usersSpmFile);
  if (users > 0 &&
      datafiles::confUserRecordNumber(static_cast<std::uint32_t>(users), conference) > records) {
    // The last user u with conferenceCount * (u - 1) + conference <= records.
    const std::int32_t reached =
        records < o.conference ? 0 : (records - o.conference) / conferenceCount + 1;
    report("%s ends after user %ld: users %ld to %ld have no record for conference %d",
           shown(usersSpmFile).c_str(), static_cast<long>(reached), static_cast<long>(reached + 1),
           static_cast<long>(users), o.conference);
    return exitRefused;
  }
  return exitSuccess;
}

int stamp(const CounterOptions& o) {
  if (!openCounterFiles(Names::Used)) return exitUnusable;
  if (!conferenceKnown(o.conference)) return exitRefused;
  // All or nothing: both names must be known before either record changes.
  const std::uint16_t first = knownUser(o.name);
  const std::uint16_t second = knownUser(o.secondName);
  if (first == datafiles::noUser || second == datafiles::noUser || !userPresent(first, o.name) ||
      !counterPresent(second, o.conference, o.secondName))
    return exitRefused;
  datafiles::addActivityAndPending(o.name.c_str(), o.secondName.c_str(),
                                   static_cast<std::int16_t>(o.conference));
  return exitSuccess;
}

void addConference(CLI::App* command, CounterOptions& o) {
  command->add_option("CONF", o.conference, "Conference number, 1 to the records of MCONF.DAT")
      ->required()
      ->check(within(1, 32767));
}

void addDelta(CLI::App* command, CounterOptions& o) {
  command
      ->add_option("DELTA", o.delta,
                   "The amount to add, -32768 to 32767; the count never goes below 0")
      ->required()
      ->check(within(-32768, 32767));
}

}  // namespace

void addCounterCommands(CLI::App& app, CommandRegistry& registry) {
  GlobalOptions& options = registry.options();
  auto o = std::make_shared<CounterOptions>();

  CLI::App* pending = app.add_subcommand("pending", "Pending counts in MWORK\\USERS.SPM");
  pending->require_subcommand(1);
  CLI::App* show = pending->add_subcommand("show", "Print NAME's pending count in CONF");
  registry.textArgument(show, "NAME", o->name, "A user's real name or alias", TextKind::Name);
  addConference(show, *o);
  registry.file(show, readingOnly([&options, o] { return pendingShow(options, *o); }));

  CLI::App* add = pending->add_subcommand("add", "Add DELTA to NAME's pending count in CONF");
  registry.textArgument(add, "NAME", o->name, "A user's real name or alias", TextKind::Name);
  addConference(add, *o);
  addDelta(add, *o);
  registry.file(add, [o] { return pendingAdd(*o); });

  CLI::App* addAll =
      pending->add_subcommand("add-all", "Add DELTA to every user's pending count in CONF");
  addConference(addAll, *o);
  addDelta(addAll, *o);
  registry.file(addAll, [o] { return pendingAddAll(*o); });

  CLI::App* stampCommand = app.add_subcommand(
      "stamp", "Stamp FIRST's activity and add 1 to SECOND's pending count in CONF");
  registry.textArgument(stampCommand, "FIRST", o->name, "The user whose activity is stamped",
                        TextKind::Name);
  registry.textArgument(stampCommand, "SECOND", o->secondName, "The user whose pending count grows",
                        TextKind::Name);
  addConference(stampCommand, *o);
  registry.file(stampCommand, [o] { return stamp(*o); });
}

}  // namespace cli
