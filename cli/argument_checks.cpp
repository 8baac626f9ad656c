/*
 * Rejects bad command-line values in two ways: the name validator hands its error text to the
 * option parser, while the record check prints its own message and returns false.
 */
#include "cli/argument_checks.h"

#include "bbsdata/index_entry.h"
#include "cli/diagnostics.h"

namespace cli {

CLI::Validator nameCheck() {
  return CLI::Validator(
      [](std::string& name) -> std::string {
        if (name.empty()) return "the name is empty";
        constexpr std::size_t longest = bbsdata::IndexEntry::maxNameLength;
        if (name.size() <= longest) return {};
        return "name longer than " + std::to_string(longest) + " characters: " + name;
      },
      "NAME");
}

bool recordInFile(bbsdata::RecordFile& file, std::int32_t n, const char* what) {
  const std::int32_t count = bbsdata::recordCount(file);
  // Records count from 1, so with 5 records both 0 and 6 are refused.
  if (n >= 1 && n <= count) return true;
  report("%s %ld is beyond %s (%ld records)", what, static_cast<long>(n), shown(file).c_str(),
         static_cast<long>(count));
  return false;
}

}  // namespace cli
