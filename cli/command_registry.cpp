/*
 * Picks the action to run by following the parsed subcommands down to the deepest one.
 */
#include "cli/command_registry.h"

namespace cli {

const Action* CommandRegistry::chosen(const CLI::App& app) const {
  const CLI::App* at = &app;
  while (!at->get_subcommands().empty()) at = at->get_subcommands().front();
  const auto it = actions_.find(at);
  return it == actions_.end() ? nullptr : &it->second;
}

}  // namespace cli
