#pragma once
// A command word the parser does not know, told as such with the names it
// is nearest to, rather than as a missing subcommand.

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace cli {

// The message for a command line (the arguments after the program's name) in
// which a word that must name a subcommand names none; nothing when every
// such word is known. Options are passed over with their values, wherever
// they stand.
std::optional<std::string> unknownCommand(CLI::App& app, const std::vector<std::string>& args);

}  // namespace cli
