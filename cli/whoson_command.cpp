// whoson: every node and who is on it, matched as the bulletin matches them;
// once on standard output, redrawn on a terminal (--watch) or as a web page
// (--html).

#include <ctime>
#include <memory>
#include <string>

#include "bbsdata/catalogue.h"
#include "bulletin/online_walk.h"
#include "cli/argument_checks.h"
#include "cli/command_registry.h"
#include "cli/data_session.h"
#include "cli/diagnostics.h"
#include "cli/output_target.h"
#include "cli/whoson_listing.h"
#include "cli/whoson_page.h"
#include "cli/whoson_watch.h"
#include "sysio/replacement.h"
#include "sysio/stream.h"

namespace cli {
namespace {

struct WhosonOptions {
  std::string nameMode;
  bool watch = false;
  std::string html;  // the page's path; empty: no page
};

// Both files counted afresh on every walk: a redraw must see nodes added since.
std::vector<bulletin::NodeLine> walkEveryNode(bulletin::NameMode mode) {
  using namespace bbsdata;
  return bulletin::walkOnline(whosonFile, recordCount(whosonFile), usersFile,
                              recordCount(usersFile), mode, bulletin::Listed::EveryNode);
}

int writePage(const std::string& path, const std::vector<bulletin::NodeLine>& lines) {
  const std::string page = whosonPage(lines, localTimeText(std::time(nullptr)));
  const sysio::WholeReplacement replaced = sysio::replaceWhole(path.c_str(), "wb", page);
  if (!replaced.error) return exitSuccess;
  report("%s: %s (%s)", path.c_str(),
         replaced.opened ? "not written; the page is as it was" : "cannot be written",
         sysio::reasonText(replaced.error.reason));
  return exitUnusable;
}

int showWhoson(const GlobalOptions& options, const WhosonOptions& o) {
  if (options.json && (o.watch || !o.html.empty())) {
    report("whoson: --json lists once on standard output; it goes with neither --watch nor "
           "--html");
    return exitUsage;
  }
  // The bulletin's own setting, unless the command line names one.
  bulletin::NameMode mode = bulletin::parseNameMode(o.nameMode.c_str());
  if (o.nameMode.empty()) {
    const ConfigDefaults defaults = readConfigDefaults();
    if (refusedConfig(defaults)) return exitUnusable;
    // No TARVELIN.CFG: the real names, as on a system without aliases.
    mode = defaults.found ? defaults.nameMode : bulletin::NameMode::NoAlias;
  }
  if (!o.html.empty() && !outputTargetAllowed(o.html)) return exitUnusable;
  if (!requireFile(bbsdata::FileKind::whoson) || !requireFile(bbsdata::FileKind::users))
    return exitUnusable;
  bbsdata::openWhosonFile(bbsdata::whosonFile);
  bbsdata::openUsersFile(bbsdata::usersFile);

  if (o.watch)
    return watchWhoson(bbsdata::whosonFile.spelling, [mode] { return walkEveryNode(mode); });
  const auto lines = walkEveryNode(mode);
  if (!o.html.empty()) return writePage(o.html, lines);
  printWhoson(lines, options.json);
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
      "Redraw the listing on the terminal whenever MWORK\\WHOSON.DAT changes, until interrupted");
  CLI::Option* html =
      whoson
          ->add_option("--html", o->html,
                       "Write the listing as a web page to FILE, replaced whole, instead of "
                       "printing it")
          ->type_name("FILE")
          ->check(outputPathCheck())
          ->excludes(watch);
  registry.texts().add(html, o->html, TextKind::Path);
  registry.file(whoson, readingOnly([&options, o] { return showWhoson(options, *o); }));
}

}  // namespace cli
