// bbsdata: every operation of the host BBS's data-file library from the shell
// and from event scripts, one subcommand each. Results go to standard output,
// errors to standard error; the exit statuses are in cli/exit_status.h.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>

#include "cli/command_registry.h"
#include "cli/command_suggestion.h"
#include "cli/data_session.h"
#include "cli/diagnostics.h"
#include "cli/help_format.h"
#include "sysio/process_guard.h"
#include "sysio/program_arguments.h"
#include "sysio/standard_output.h"
#include "sysio/stop_notice.h"

namespace {

int runCommand(int hostArgc, char** hostArgv) {
  sysio::guardProcess();
  sysio::checkStandardOutputAtExit(cli::programName, cli::exitUnusable);
  sysio::setStopNoticeProgram(cli::programName);
  sysio::ProgramArguments arguments(hostArgc, hostArgv);
  const int argc = arguments.count();
  char** const argv = arguments.values();
  cli::GlobalOptions options;
  cli::CommandRegistry registry(options);

  CLI::App app(
      "Reads and changes the host BBS's data files: users, nodes, indexes, node "
      "rings, counters, message headers and display files.",
      cli::programName);
  app.set_version_flag("--version", std::string(cli::programName) + " " TARVELIN_VERSION);
  app.require_subcommand(1);
  app.fallthrough();  // global options may follow the subcommand
  app.formatter(std::make_shared<cli::HelpFormatter>());  // the subcommands inherit it
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string(cli::programName) + ": " + cli::parserMessage(e) +
           "\nRun with --help for more information.\n";
  });
  registry.texts().add(
      app.add_option("--system", options.systemDir,
                     "The system directory (default: line 3 of TARVELIN.CFG in the current "
                     "directory, else the current directory)")
          ->type_name("DIR"),
      options.systemDir, cli::TextKind::Path);
  registry.texts().add(app.add_option("--node-dir", options.nodeDir,
                                      "The node directory, for the commands that use it "
                                      "(new-node)")
                           ->type_name("DIR"),
                       options.nodeDir, cli::TextKind::Path);
  app.add_option("--drive", options.drives,
                 "Maps a DOS drive letter to a host directory (C=/srv/dos/c), over "
                 "TARVELIN_DRIVES for that letter; may be given more than once")
      ->type_name("LETTER=DIR")
      ->allow_extra_args(false);
  app.add_flag("--json", options.json,
               "Print one JSON document on standard output (commands that list or find)");
  app.add_flag("--raw", options.raw,
               "Take names and texts as the bytes given, without translating them from "
               "UTF-8 to code page 437");
  app.footer(
      "Exit status: 0 done; 1 the data says no (a name or record that is absent, a full\n"
      "ring, an index check that found problems); 2 usage error; 3 the files could not\n"
      "be used (missing, unreadable or unwritable, an I/O error, a lock or share mode\n"
      "that outlived the wait).\n"
      "The global options --system DIR, --node-dir DIR, --drive LETTER=DIR, --json and\n"
      "--raw go before or after any command; bbsdata --help describes them.\n"
      "See bbsdata(1).");

  cli::addRecordCommands(app, registry);
  cli::addWhosonCommand(app, registry);
  cli::addIndexCommands(app, registry);
  cli::addRingCommands(app, registry);
  cli::addDefaultsCommands(app, registry);
  cli::addCounterCommands(app, registry);
  cli::addHeaderCommands(app, registry);
  cli::addCopyCommand(app, registry);
  cli::addPreviewCommand(app, registry);
  cli::addCheckCommand(app, registry);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A command that needs one of its own and got none shows them all.
    const CLI::App* chosen = &app;
    while (!chosen->get_subcommands().empty()) chosen = chosen->get_subcommands().front();
    if (e.get_exit_code() != 0 && chosen->get_require_subcommand_min() > 0 &&
        dynamic_cast<const CLI::RequiredError*>(&e) != nullptr &&
        !cli::unknownCommand(app, {argv + 1, argv + argc})) {
      std::cerr << chosen->help();
      return cli::exitUsage;
    }
    // A mistyped command would otherwise be told as a missing one.
    if (e.get_exit_code() != 0) {
      if (const auto unknown = cli::unknownCommand(app, {argv + 1, argv + argc})) {
        std::cerr << *unknown;
        return cli::exitUsage;
      }
    }
    // Help and version are "errors" to the parser with exit code 0. Their
    // text goes out as every result does, so that a failed write is told.
    std::ostringstream answer;
    const int parserCode = app.exit(e, answer, std::cerr);
    sysio::putStandardOutput(answer.str());
    return parserCode == 0 ? cli::exitSuccess : cli::exitUsage;
  }
  if (!registry.texts().convert(options.raw)) return cli::exitUsage;
  const cli::Action* action = registry.chosen(app);
  if (action == nullptr) {
    std::cerr << app.help();
    return cli::exitUsage;
  }
  if (const int status = cli::startSession(options); status != cli::exitSuccess) return status;
  return (*action)();
}

}  // namespace

int main(int hostArgc, char** hostArgv) {
  // A large system under a tight memory limit: told, and ended as a failure
  // once the unwinding has closed what the command held and removed the
  // temporary of a replacement it had begun. The message takes no memory.
  try {
    return runCommand(hostArgc, hostArgv);
  } catch (const std::bad_alloc&) {
    std::fputs("bbsdata: out of memory\n", stderr);
    return 1;
  }
}
