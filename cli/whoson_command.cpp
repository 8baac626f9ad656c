// whoson: who is on which node, matched as the bulletin matches them.

#include <string>

#include "bbsdata/catalogue.h"
#include "bulletin/online_walk.h"
#include "cli/command_registry.h"
#include "cli/data_session.h"
#include "cli/diagnostics.h"
#include "cli/json_output.h"
#include "cli/text_output.h"

namespace cli {
namespace {

int showWhoson(const GlobalOptions& options, const std::string& modeOption) {
  // The bulletin's own setting, unless the command line names one.
  bulletin::NameMode mode = bulletin::parseNameMode(modeOption.c_str());
  if (modeOption.empty()) {
    mode = readConfigDefaults().nameMode;
    if (mode == bulletin::NameMode::Unknown) mode = bulletin::NameMode::NoAlias;
  }
  if (!requireFile(bbsdata::systemDir, "MWORK\\WHOSON.DAT") ||
      !requireFile(bbsdata::systemDir, "MWORK\\USERS.DAT"))
    return exitRefused;
  bbsdata::openWhosonFile(bbsdata::whosonFile);
  bbsdata::openUsersFile(bbsdata::usersFile);
  const std::int32_t nodes = bbsdata::recordCount(bbsdata::whosonFile);
  const std::int32_t users = bbsdata::recordCount(bbsdata::usersFile);
  const auto lines = bulletin::walkOnline(bbsdata::whosonFile, nodes, bbsdata::usersFile, users, mode);

  if (options.json) {
    JsonListWriter list;
    for (const bulletin::NodeLine& line : lines) {
      list.beginObject();
      list.member("city", jsonText(line.city));
      list.member("name", jsonText(line.name));
      list.member("node", line.node);
      list.member("state", jsonText(line.state));
      list.endObject();
    }
    list.finish();
    return exitSuccess;
  }
  for (const bulletin::NodeLine& line : lines)
    printFields({std::to_string(line.node), line.name, line.city, line.state});
  return exitSuccess;
}

}  // namespace

void addWhosonCommand(CLI::App& app, CommandRegistry& registry) {
  GlobalOptions& options = registry.options();
  CLI::App* whoson = app.add_subcommand(
      "whoson", "Who is online: node, name, city, state, matched as the bulletin matches them");
  auto mode = std::make_shared<std::string>();
  whoson
      ->add_option("--name-mode", *mode,
                   "Match node user names against aliases (ALIAS) or real names (NOALIAS); "
                   "default: line 5 of TARVELIN.CFG, else NOALIAS")
      ->check(CLI::IsMember({"ALIAS", "NOALIAS"}));
  registry.file(whoson, readingOnly([&options, mode] { return showWhoson(options, *mode); }));
}

}  // namespace cli
