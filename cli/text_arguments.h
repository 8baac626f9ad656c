#pragma once
// Names and texts typed on the command line, as the data files hold them:
// one conversion for every command, so that a name a listing shows can be
// given back to any command that takes a name, and the nodes see the bytes
// they would have stored. Where the arguments are UTF-8 (a UTF-8 locale, and
// always on Windows) a text becomes code page 437, and one the code page
// cannot hold is refused with its byte offset before any file is opened;
// with --raw, or in any other locale, the bytes are taken as given. A path is
// converted only where the host spells paths in code page 437 (Windows).

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace cli {

enum class TextKind {
  Name,  // of a user: not empty, and at most a name's length once stored
  Text,  // anything else a data file holds
  Path,  // a file the command opens
};

// The same conversion for a text that comes from elsewhere (send's standard
// input): its stored form, or nothing after saying why, naming it label.
std::optional<std::string> storedText(const std::string& label, const std::string& typed,
                                      bool bytesAsGiven);

class TextArguments {
 public:
  // The option's value is converted in place; both must outlive convert().
  void add(const CLI::Option* option, std::string& value, TextKind kind);
  // Every argument the command line gave, in its stored form. False, after
  // saying why, when one has none (a usage error).
  bool convert(bool bytesAsGiven) const;

 private:
  struct Argument {
    const CLI::Option* option;
    std::string* value;
    TextKind kind;
  };
  std::vector<Argument> arguments_;
};

}  // namespace cli
