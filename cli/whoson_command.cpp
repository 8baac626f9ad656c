// whoson: every node and who is on it, matched as the bulletin matches them;
// once on standard output, redrawn on a terminal (--watch), or as a web page
// (--html) and a JSON feed (--json-file), kept current with --follow.

#include <ctime>
#include <memory>
#include <string>

#include "bulletin/online_walk.h"
#include "cli/argument_checks.h"
#include "cli/command_registry.h"
#include "cli/data_session.h"
#include "cli/diagnostics.h"
#include "cli/output_target.h"
#include "cli/whoson_follow.h"
#include "cli/whoson_listing.h"
#include "cli/whoson_targets.h"
#include "cli/whoson_watch.h"
#include "datafiles/catalogue.h"
#include "datafiles/file_reopen.h"

namespace cli {
namespace {

struct WhosonOptions {
  std::string nameMode;
  bool watch = false;
  bool follow = false;
  WhosonTargets targets;
};

// Both files looked at and counted afresh on every walk: a redraw must see
// nodes added since, and a file another program put in place of the one
// opened.
std::vector<bulletin::NodeLine> walkEveryNode(bulletin::NameMode mode) {
  using namespace datafiles;
  reopenIfReplaced(whosonFile);
  reopenIfReplaced(usersFile);
  return bulletin::walkOnline(whosonFile, recordCount(whosonFile), usersFile,
                              recordCount(usersFile), mode, bulletin::Listed::EveryNode);
}

// What the command line asks that cannot go together; empty when it is sound.
const char* conflict(const GlobalOptions& options, const WhosonOptions& o) {
  if (options.json && (o.watch || o.targets.any()))
    return "--json lists once on standard output; it goes with none of --watch, --html and "
           "--json-file";
  if (o.follow && !o.targets.any()) return "--follow keeps --html or --json-file current";
  if (o.targets.html == "-" && o.targets.json == "-")
    return "--html and --json-file cannot both be standard output (-)";
  return nullptr;
}

int showWhoson(const GlobalOptions& options, const WhosonOptions& o) {
  if (const char* why = conflict(options, o)) {
    report("whoson: %s", why);
    return exitUsage;
  }
  const ConfigDefaults defaults = readConfigDefaults();
  // The bulletin's own setting, unless the command line names one.
  bulletin::NameMode mode = bulletin::parseNameMode(o.nameMode.c_str());
  if (o.nameMode.empty()) {
    if (refusedConfig(defaults)) return exitUnusable;
    // No TARVELIN.CFG: the real names, as on a system without aliases.
    mode = defaults.found ? defaults.nameMode : bulletin::NameMode::NoAlias;
  }
  for (const std::string* target : {&o.targets.html, &o.targets.json})
    if (!target->empty() && *target != "-" && !outputTargetAllowed(*target)) return exitUnusable;
  if (!requireFile(datafiles::FileKind::whoson) || !requireFile(datafiles::FileKind::users))
    return exitUnusable;
  datafiles::openWhosonFile(datafiles::whosonFile);
  datafiles::openUsersFile(datafiles::usersFile);

  const auto take = [mode, board = defaults.board] {
    WhosonSnapshot snapshot{board, walkEveryNode(mode), 0};
    snapshot.taken = std::time(nullptr);
    return snapshot;
  };
  const char* whoson = datafiles::whosonFile.spelling;
  const char* users = datafiles::usersFile.spelling;
  if (o.watch) return watchWhoson(whoson, users, o.targets.onlineOnly, take);
  if (o.follow) return followWhoson(whoson, users, o.targets, take);
  const WhosonSnapshot snapshot = take();
  if (o.targets.any()) return writeTargets(o.targets, snapshot);
  printWhoson(listedNodes(snapshot, o.targets.onlineOnly), options.json);
  return exitSuccess;
}

}  // namespace

void addWhosonCommand(CLI::App& app, CommandRegistry& registry) {
  GlobalOptions& options = registry.options();
  CLI::App* whoson = app.add_subcommand(
      "whoson",
      "Who is online: every node with its user's name, city and state, matched as the bulletin "
      "matches them, or waiting for caller, or unknown");
  auto o = std::make_shared<WhosonOptions>();
  whoson
      ->add_option("--name-mode", o->nameMode,
                   "Match node user names against aliases (ALIAS) or real names (NOALIAS); "
                   "default: line 5 of TARVELIN.CFG, else NOALIAS")
      ->type_name("ALIAS|NOALIAS")
      ->check(CLI::IsMember({"ALIAS", "NOALIAS"}));
  CLI::Option* watch = whoson->add_flag(
      "--watch", o->watch,
      "Redraw the listing on the terminal whenever MWORK\\WHOSON.DAT or USERS.DAT changes, "
      "until interrupted");
  CLI::Option* html =
      whoson
          ->add_option("--html", o->targets.html,
                       "Write the listing as a web page to FILE, replaced whole, instead of "
                       "printing it; - writes it to standard output")
          ->type_name("FILE")
          ->check(outputPathCheck())
          ->excludes(watch);
  registry.texts().add(html, o->targets.html, TextKind::Path);
  CLI::Option* json =
      whoson
          ->add_option("--json-file", o->targets.json,
                       "Write the listing as a JSON document (nodes, totals, time) to FILE, "
                       "replaced whole; - writes it to standard output")
          ->type_name("FILE")
          ->check(outputPathCheck())
          ->excludes(watch);
  registry.texts().add(json, o->targets.json, TextKind::Path);
  whoson
      ->add_flag("--follow", o->follow,
                 "Keep the --html and --json-file files current: write them again whenever "
                 "MWORK\\WHOSON.DAT or USERS.DAT changes who is listed, until interrupted")
      ->excludes(watch);
  whoson->add_flag("--online-only", o->targets.onlineOnly,
                   "List only the nodes in use (a caller on them, known or not); the totals "
                   "still count every node");
  registry.file(whoson, readingOnly([&options, o] { return showWhoson(options, *o); }));
}

}  // namespace cli
