#include "cli/command_registry.h"

namespace cli {

CLI::Option* CommandRegistry::textArgument(CLI::App* command, const char* label, std::string& value,
                                           const char* what, TextKind kind) {
  CLI::Option* option = command->add_option(label, value, what)->required();
  texts_.add(option, value, kind);
  return option;
}

const Action* CommandRegistry::chosen(const CLI::App& app) const {
  const CLI::App* at = &app;
  while (!at->get_subcommands().empty()) at = at->get_subcommands().front();
  const auto it = actions_.find(at);
  return it == actions_.end() ? nullptr : &it->second;
}

}  // namespace cli
