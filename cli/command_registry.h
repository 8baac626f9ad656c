#pragma once
// What a subcommand runs once the whole command line has been parsed, and the
// options every subcommand shares.

#include <CLI/CLI.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/text_arguments.h"

namespace cli {

struct GlobalOptions {
  std::string systemDir;  // empty: line 3 of TARVELIN.CFG, else the current directory
  std::string nodeDir;
  std::vector<std::string> drives;  // --drive LETTER=DIR, over the environment's drive map
  bool json = false;
  bool raw = false;  // names and texts taken as the bytes given
};

using Action = std::function<int()>;

// Each subcommand group adds its subcommands to the application and files
// the action of each here; main runs the one the command line chose.
class CommandRegistry {
 public:
  explicit CommandRegistry(GlobalOptions& options) : options_(options) {}
  GlobalOptions& options() { return options_; }
  // Every name, text and path argument, converted once the line is parsed.
  TextArguments& texts() { return texts_; }
  // A required argument of the command, filed there.
  CLI::Option* textArgument(CLI::App* command, const char* label, std::string& value,
                            const char* what, TextKind kind);
  void file(const CLI::App* command, Action action) { actions_[command] = std::move(action); }
  // The action of the deepest subcommand chosen, or nullptr.
  const Action* chosen(const CLI::App& app) const;

 private:
  GlobalOptions& options_;
  std::map<const CLI::App*, Action> actions_;
  TextArguments texts_;
};

// One per group, in the order the help lists them.
void addRecordCommands(CLI::App& app, CommandRegistry& registry);    // users, nodes
void addWhosonCommand(CLI::App& app, CommandRegistry& registry);     // whoson
void addIndexCommands(CLI::App& app, CommandRegistry& registry);     // lookup, index
void addRingCommands(CLI::App& app, CommandRegistry& registry);      // send, receive, peek
void addDefaultsCommands(CLI::App& app, CommandRegistry& registry);  // init-system, new-node
void addCounterCommands(CLI::App& app, CommandRegistry& registry);   // pending, stamp
void addHeaderCommands(CLI::App& app, CommandRegistry& registry);    // headers
void addCopyCommand(CLI::App& app, CommandRegistry& registry);       // copy
void addPreviewCommand(CLI::App& app, CommandRegistry& registry);    // preview
void addCheckCommand(CLI::App& app, CommandRegistry& registry);      // check

}  // namespace cli
