#include "cli/help_format.h"

#include <sstream>

namespace cli {
namespace {

constexpr std::size_t screenWidth = 80;
constexpr std::size_t nameColumn = 30;  // the parser's own, kept

// The text broken at blanks into lines of at most width characters; the
// parser indents every line after the first to the description column.
std::string wrapped(const std::string& text, std::size_t width) {
  std::istringstream words(text);
  std::string out, line, word;
  while (words >> word) {
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return out + line;
}

}  // namespace

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
  // A positional's name and a flag say all there is.
  if (option->get_positional() || option->get_type_size() == 0) return {};
  const std::string type = option->get_type_name();
  return " " + type.substr(0, type.find(':'));
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const {
  return wrapped(option->get_description(), screenWidth - nameColumn);
}

std::string HelpFormatter::make_subcommand(const CLI::App* command) const {
  std::stringstream out;
  CLI::detail::format_help(out, command->get_display_name(true),
                           wrapped(command->get_description(), screenWidth - nameColumn),
                           nameColumn);
  return out.str();
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
  const std::string description = app->get_description();
  return description.empty() ? std::string() : wrapped(description, screenWidth) + "\n";
}

std::string parserMessage(const CLI::Error& error) {
  // "DELTA: must be between ..." reads as "DELTA must be between ...".
  std::string message = error.what();
  if (const std::size_t at = message.find(": must be "); at != std::string::npos)
    message.erase(at, 1);
  return message;
}

}  // namespace cli
