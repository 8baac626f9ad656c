// headers find: a conference's message header file MWORK\M%04d.HDR searched
// by key.

#include <cstdio>
#include <memory>
#include <string>

#include "cli/argument_checks.h"
#include "cli/command_registry.h"
#include "cli/data_session.h"
#include "cli/diagnostics.h"
#include "cli/json_output.h"
#include "datafiles/catalogue.h"
#include "datafiles/file_paths.h"
#include "datafiles/header_lookup.h"
#include "datafiles/header_record.h"

namespace cli {
namespace {

namespace H = datafiles::HeaderRecord;
using datafiles::headerFile;

// The option parser fills these fields, except tagGiven, which the action sets just before the
// search.
struct HeaderOptions {
  int conference = 0;
  std::int32_t key = 0;
  bool atOrAfter = false;
  std::uint32_t tag = 0;
  bool tagGiven = false;
};

int findHeader(const GlobalOptions& options, const HeaderOptions& o) {
  char path[datafiles::pathBufferSize];
  datafiles::headerPath(path, static_cast<std::int16_t>(o.conference));
  if (!requireFile(path, datafiles::BaseDir::System)) return exitUnusable;
  datafiles::openHeaderFile(headerFile, static_cast<std::int16_t>(o.conference));
  const std::int32_t record = o.tagGiven    ? datafiles::findHeaderWithTag(headerFile, o.tag, o.key)
                              : o.atOrAfter ? datafiles::findHeaderAtOrAfter(headerFile, o.key)
                                            : datafiles::findHeader(headerFile, o.key);
  if (record < 0) {
    const std::string wanted =
        o.tagGiven    ? "with tag " + std::to_string(o.tag) + " from key " + std::to_string(o.key)
        : o.atOrAfter ? "with key " + std::to_string(o.key) + " or greater"
                      : "with key " + std::to_string(o.key);
    report("%s: not found: no header %s", shown(headerFile).c_str(), wanted.c_str());
    return exitRefused;
  }
  // The buffer holds the record found.
  if (options.json)
    printJson({{"conference", o.conference},
               {"record", record},
               {"headerKey", datafiles::getI32(headerFile.record, H::headerKey)},
               {"headerTag", datafiles::getU32(headerFile.record, H::headerTag)}});
  else
    std::printf("%ld\n", static_cast<long>(record));
  return exitSuccess;
}

}  // namespace

void addHeaderCommands(CLI::App& app, CommandRegistry& registry) {
  GlobalOptions& options = registry.options();
  auto o = std::make_shared<HeaderOptions>();
  CLI::App* headers = app.add_subcommand("headers", "Message headers of a conference");
  headers->require_subcommand(1);
  CLI::App* find = headers->add_subcommand(
      "find", "Print the record number of MWORK\\M<CONF>.HDR whose key is KEY");
  find->add_option("CONF", o->conference, "Conference number")->required()->check(within(0, 32767));
  find->add_option("KEY", o->key, "The key, a whole number of 32 bits with its sign")
      ->required()
      ->check(within(-2147483648LL, 2147483647LL));
  CLI::Option* after =
      find->add_flag("--at-or-after", o->atOrAfter,
                     "When no record has KEY, print the first record with a greater key");
  CLI::Option* tag =
      find->add_option("--tag", o->tag, "Print the first record from KEY on whose tag is TAG")
          ->type_name("TAG")
          ->check(within(0, 4294967295LL));
  after->excludes(tag);
  registry.file(find, readingOnly([&options, o, tag] {
                  o->tagGiven = tag->count() > 0;
                  return findHeader(options, *o);
                }));
}

}  // namespace cli
