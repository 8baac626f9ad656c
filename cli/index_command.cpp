// lookup and index find|add|rename|remove|check|rebuild: the name indexes MWORK\USERS.IDX
// and MWORK\ALIAS.IDX.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/argument_checks.h"
#include "cli/command_registry.h"
#include "cli/data_session.h"
#include "cli/diagnostics.h"
#include "cli/index_check.h"
#include "cli/index_files.h"
#include "cli/index_kinds.h"
#include "cli/index_rebuild.h"
#include "cli/json_output.h"
#include "cli/text_output.h"
#include "cli/text_table.h"
#include "datafiles/catalogue.h"
#include "datafiles/index_entry.h"
#include "datafiles/name_index.h"
#include "datafiles/record_walk.h"
#include "datafiles/user_record.h"

namespace cli {
namespace {

namespace E = datafiles::IndexEntry;
namespace U = datafiles::UserRecord;
using datafiles::RecordFile;

struct IndexOptions {
  std::string name;
  std::string newName;
  int user = 0;
  bool alias = false;
  bool quiet = false;
};

IndexKind kindOf(const IndexOptions& o) { return o.alias ? aliases() : realNames(); }

// The file must be there before openIndex is called, because openIndex would create a missing one.
// A false result covers both a missing file and one that did not open.
bool openExistingIndex(const IndexKind& kind) {
  if (!requireFile(kind.kind)) return false;
  openIndex(kind);
  return kind.file.open == 1;
}

std::uint16_t entryUser(const RecordFile& index) {
  return datafiles::getU16(index.record, E::indexUser);
}
std::string_view entryName(const std::uint8_t* entry) {
  return datafiles::getText(entry, E::indexName);
}

int lookup(const GlobalOptions& options, const IndexOptions& o) {
  if (!openPresentIndexes()) return exitUnusable;
  const std::uint16_t user = datafiles::lookupUserNumber(o.name.c_str());
  if (user == datafiles::noUser) {
    report("%s: not in USERS.IDX or ALIAS.IDX", shownText(o.name).c_str());
    return exitRefused;
  }
  if (options.json)
    printJson({{"name", jsonText(o.name)}, {"user", user}});
  else
    std::printf("%u\n", static_cast<unsigned>(user));
  return exitSuccess;
}

int find(const GlobalOptions& options, const IndexOptions& o) {
  const IndexKind kind = kindOf(o);
  if (!openExistingIndex(kind)) return exitUnusable;
  const std::int32_t slot = datafiles::findName(kind.file, o.name.c_str());
  if (slot == 0) {
    report("%s: not in %s", shownText(o.name).c_str(), kind.fileName);
    return exitRefused;
  }
  const std::string stored(entryName(kind.file.record));
  const std::uint16_t user = entryUser(kind.file);
  if (options.json)
    printJson(
        {{"index", kind.fileName}, {"slot", slot}, {"user", user}, {"name", jsonText(stored)}});
  else
    TextTable{{"USER", true}, {"SLOT", true}, {"NAME"}}.row(
        {std::to_string(user), std::to_string(slot), stored});
  return exitSuccess;
}

int add(const IndexOptions& o) {
  const IndexKind kind = kindOf(o);
  if (!openExistingUsers()) return exitUnusable;
  if (!recordInFile(datafiles::usersFile, o.user, "user")) return exitRefused;
  openIndex(kind);  // a missing index is created, empty
  if (kind.file.open != 1) return exitUnusable;
  const datafiles::AddResult added =
      datafiles::addName(kind.file, o.name.c_str(), static_cast<std::uint16_t>(o.user));
  if (added.found) {
    report("%s: already in %s (slot %ld, user %u)", shownText(o.name).c_str(), kind.fileName,
           static_cast<long>(added.slot), static_cast<unsigned>(entryUser(kind.file)));
    return exitRefused;
  }
  if (added.slot == 0) {
    report("%s: not added: %s is full", shownText(o.name).c_str(), kind.fileName);
    return exitRefused;
  }
  return exitSuccess;
}

int rename(const IndexOptions& o) {
  const IndexKind kind = kindOf(o);
  if (!openExistingIndex(kind)) return exitUnusable;
  if (datafiles::renameName(kind.file, o.name.c_str(), o.newName.c_str()) == 0) {
    report("%s: not in %s", shownText(o.name).c_str(), kind.fileName);
    return exitRefused;
  }
  return exitSuccess;
}

int remove(const IndexOptions& o) {
  const IndexKind kind = kindOf(o);
  if (!openExistingIndex(kind)) return exitUnusable;
  if (datafiles::removeName(kind.file, o.name.c_str()) == 0) {
    report("%s: not in %s", shownText(o.name).c_str(), kind.fileName);
    return exitRefused;
  }
  return exitSuccess;
}

void addAliasFlag(CLI::App* command, IndexOptions& o) {
  command->add_flag("--alias", o.alias, "Use MWORK\\ALIAS.IDX instead of MWORK\\USERS.IDX");
}

}  // namespace

void addIndexCommands(CLI::App& app, CommandRegistry& registry) {
  GlobalOptions& options = registry.options();
  auto o = std::make_shared<IndexOptions>();

  CLI::App* lookupCommand = app.add_subcommand(
      "lookup", "Print the user number of NAME: from USERS.IDX, else from ALIAS.IDX");
  registry.textArgument(lookupCommand, "NAME", o->name, "A user's real name or alias",
                        TextKind::Name);
  registry.file(lookupCommand, readingOnly([&options, o] { return lookup(options, *o); }));

  CLI::App* index = app.add_subcommand("index", "The name indexes USERS.IDX and ALIAS.IDX");
  index->require_subcommand(1);

  CLI::App* findCommand =
      index->add_subcommand("find", "Print the user number, slot and stored name of NAME");
  registry.textArgument(findCommand, "NAME", o->name, "The name to find (letter case a-z ignored)",
                        TextKind::Name);
  addAliasFlag(findCommand, *o);
  registry.file(findCommand, readingOnly([&options, o] { return find(options, *o); }));

  CLI::App* addCommand = index->add_subcommand("add", "Add NAME for user USER");
  registry.textArgument(addCommand, "NAME", o->name, "The name to add", TextKind::Name);
  addCommand->add_option("USER", o->user, "User number (record of MWORK\\USERS.DAT)")
      ->required()
      ->check(within(1, 65534));
  addAliasFlag(addCommand, *o);
  registry.file(addCommand, [o] { return add(*o); });

  CLI::App* renameCommand =
      index->add_subcommand("rename", "Give the entry of OLD the name NEW, keeping its user");
  registry.textArgument(renameCommand, "OLD", o->name, "The name now in the index", TextKind::Name);
  registry.textArgument(renameCommand, "NEW", o->newName, "The new name", TextKind::Name);
  addAliasFlag(renameCommand, *o);
  registry.file(renameCommand, [o] { return rename(*o); });

  CLI::App* removeCommand = index->add_subcommand(
      "remove", "Take the entry of NAME out; every other name stays findable");
  registry.textArgument(removeCommand, "NAME", o->name,
                        "The name to remove (letter case a-z ignored)", TextKind::Name);
  addAliasFlag(removeCommand, *o);
  registry.file(removeCommand, [o] { return remove(*o); });

  CLI::App* checkCommand = index->add_subcommand(
      "check",
      "Report users the indexes do not find, and entries naming a user who carries another "
      "name (read-only)");
  registry.file(checkCommand, readingOnly([&options] { return indexCheckCommand(options); }));

  CLI::App* rebuildCommand = index->add_subcommand(
      "rebuild",
      "Make both indexes anew from USERS.DAT (users with an empty name left out) and print "
      "what changed");
  rebuildCommand->add_flag("--quiet", o->quiet,
                           "Print only each index's count of names, added and removed");
  registry.file(rebuildCommand, [&options, o] { return rebuildIndexes(options, o->quiet); });
}

}  // namespace cli
