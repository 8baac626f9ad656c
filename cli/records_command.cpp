// users and nodes: the records of USERS.DAT and WHOSON.DAT as lists.

#include <string>

#include "cli/command_registry.h"
#include "cli/data_session.h"
#include "cli/json_output.h"
#include "cli/text_output.h"
#include "cli/text_table.h"
#include "datafiles/catalogue.h"
#include "datafiles/node_record.h"
#include "datafiles/node_ring.h"
#include "datafiles/record_walk.h"
#include "datafiles/user_record.h"

namespace cli {
namespace {

namespace N = datafiles::NodeRecord;
namespace U = datafiles::UserRecord;
using datafiles::getText;

// A damaged queue (an index outside the ring) holds nothing a take would give.
std::size_t unreadBytes(const std::uint8_t* node) {
  const auto bytes = datafiles::ringUnreadBytes(node);
  return bytes ? bytes->size() : 0;
}

int listUsers(const GlobalOptions& options) {
  if (!requireFile(datafiles::FileKind::users)) return exitUnusable;
  datafiles::openUsersFile(datafiles::usersFile);
  const std::int32_t count = datafiles::recordCount(datafiles::usersFile);
  JsonListWriter list;
  TextTable table{{"USER", true}, {"REAL NAME"}, {"ALIAS"},
                  {"CITY"},       {"STATE"},     {"ACTIVITY", true}};
  datafiles::forEachRecord(datafiles::usersFile, count, [&](std::int32_t u, const std::uint8_t* r) {
    const std::uint32_t activity = datafiles::getU32(r, U::activityCount);
    if (options.json) {
      list.beginObject();
      list.member("activityCount", activity);
      list.member("alias", jsonText(getText(r, U::alias)));
      list.member("city", jsonText(getText(r, U::city)));
      list.member("realName", jsonText(getText(r, U::realName)));
      list.member("state", jsonText(getText(r, U::state)));
      list.member("user", u);
      list.endObject();
    } else {
      table.row({std::to_string(u), getText(r, U::realName), getText(r, U::alias),
                 getText(r, U::city), getText(r, U::state), std::to_string(activity)});
    }
    return true;
  });
  if (options.json) list.finish();
  return exitSuccess;
}

int listNodes(const GlobalOptions& options) {
  if (!requireFile(datafiles::FileKind::whoson)) return exitUnusable;
  datafiles::openWhosonFile(datafiles::whosonFile);
  const std::int32_t count = datafiles::recordCount(datafiles::whosonFile);
  JsonListWriter list;
  TextTable table{{"NODE", true}, {"USER NAME"}, {"UNREAD", true}};
  datafiles::forEachRecord(
      datafiles::whosonFile, count, [&](std::int32_t n, const std::uint8_t* r) {
        const std::size_t unread = unreadBytes(r);
        if (options.json) {
          list.beginObject();
          list.member("node", n);
          list.member("unreadBytes", static_cast<std::int64_t>(unread));
          list.member("userName", jsonText(getText(r, N::nodeUserName)));
          list.endObject();
        } else {
          table.row({std::to_string(n), getText(r, N::nodeUserName), std::to_string(unread)});
        }
        return true;
      });
  if (options.json) list.finish();
  return exitSuccess;
}

}  // namespace

void addRecordCommands(CLI::App& app, CommandRegistry& registry) {
  // A reference, not a copy: the callbacks below read the options when they run, so registry must
  // outlive them and values set after registration still count.
  GlobalOptions& options = registry.options();
  CLI::App* users = app.add_subcommand(
      "users", "List MWORK\\USERS.DAT: number, real name, alias, city, state, activity count");
  registry.file(users, readingOnly([&options] { return listUsers(options); }));
  CLI::App* nodes = app.add_subcommand(
      "nodes", "List MWORK\\WHOSON.DAT: node number, user name, unread bytes of its ring");
  registry.file(nodes, readingOnly([&options] { return listNodes(options); }));
}

}  // namespace cli
