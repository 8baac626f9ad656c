/*
 * Finds the first word on a command line that should name a subcommand but does not, and builds
 * the message for it. unknownCommand walks the arguments and the command tree together, going down
 * one level for each word that matches. At a mismatch, message ranks the names of that level by
 * distance, which takes a prefix at once and otherwise relies on editDistance, and offers the
 * nearest names or, when none is near, the whole level.
 */
#include "cli/command_suggestion.h"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "cli/diagnostics.h"
#include "cli/text_output.h"

namespace cli {
namespace {

// Levenshtein distance in a single row: after round i, row[j] is the cost of turning the first i
// letters of a into the first j of b. "lokup" and "lookup" give 1.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, since the next column needs the previous round's value as
      // its diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// How far the word is from the name: 0 for the start of the name, else the
// letters to change; nothing beyond a slip of a letter or two.
std::optional<std::size_t> distance(std::string_view word, std::string_view name) {
  if (word.size() >= 2 && name.substr(0, word.size()) == word) return 0;
  const std::size_t d = editDistance(word, name);
  // Two swapped letters cost 2, so "sned" still finds "send"; a word of one or two letters is
  // allowed a single change.
  if (d > (word.size() < 3 ? 1u : 2u)) return std::nullopt;
  return d;
}

// Climbs through the parents, so an option of the whole program is also recognised after a
// subcommand.
const CLI::Option* optionOf(const CLI::App* at, const std::string& name) {
  for (; at != nullptr; at = at->get_parent())
    if (const CLI::Option* option = at->get_option_no_throw(name)) return option;
  return nullptr;
}

std::string message(CLI::App& at, const std::string& word) {
  std::vector<std::string> names, nearest;
  std::size_t best = word.size() + 1;
  for (const CLI::App* command : at.get_subcommands({})) {
    const std::string& name = command->get_name();
    names.push_back(name);
    const std::optional<std::size_t> d = distance(word, name);
    // Names that tie with the best are kept together; a strictly nearer one empties the list
    // first.
    if (!d || *d > best) continue;
    if (*d < best) nearest.clear();
    best = *d;
    nearest.push_back(name);
  }
  std::string text = std::string(programName) + ": ";
  if (at.get_parent() != nullptr) text += at.get_name() + ": ";
  text += "unknown command '" + escapedText(word) + "'; ";
  const std::vector<std::string>& listed = nearest.empty() ? names : nearest;
  text += nearest.empty() ? "the commands are " : "did you mean ";
  for (std::size_t k = 0; k < listed.size(); ++k) {
    if (k > 0) text += k + 1 == listed.size() ? (nearest.empty() ? " and " : " or ") : ", ";
    text += "'" + listed[k] + "'";
  }
  return text + (nearest.empty() ? "\n" : "?\n") + "Run with --help for more information.\n";
}

}  // namespace

std::optional<std::string> unknownCommand(CLI::App& app, const std::vector<std::string>& args) {
  CLI::App* at = &app;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return std::nullopt;
    if (arg.size() > 1 && arg[0] == '-') {
      const CLI::Option* option = optionOf(at, arg);
      // Without this step the value in "--node-dir node1" would be taken for a command word.
      if (option != nullptr && arg.find('=') == std::string::npos &&
          option->get_items_expected_min() > 0)
        ++i;  // its value
      continue;
    }
    const std::vector<CLI::App*> commands = at->get_subcommands({});
    if (commands.empty()) return std::nullopt;  // the command's own arguments
    const auto chosen = std::find_if(commands.begin(), commands.end(),
                                     [&](const CLI::App* c) { return c->check_name(arg); });
    if (chosen == commands.end()) return message(*at, arg);
    at = *chosen;
  }
  return std::nullopt;
}

}  // namespace cli
