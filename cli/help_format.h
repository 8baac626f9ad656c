#pragma once
// How the option parser's help and errors read to a sysop: every line within
// 80 columns, each value named in words (DIR, SECONDS, always|never|auto)
// and none of the parser's own labels (TEXT, INT, REQUIRED, ranges), and a
// value error said as "DELTA must be between -32768 and 32767".

#include <CLI/CLI.hpp>

#include <string>

namespace cli {

class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override;
  std::string make_option_desc(const CLI::Option* option) const override;
  std::string make_subcommand(const CLI::App* command) const override;
  std::string make_description(const CLI::App* app) const override;
};

// The parser's message for an error on the command line.
std::string parserMessage(const CLI::Error& error);

}  // namespace cli
