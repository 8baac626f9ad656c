#include "cli/argument_checks.h"

#include <stdexcept>

#include "cli/diagnostics.h"

namespace cli {

CLI::Validator within(long long lo, long long hi) {
  return CLI::Validator(
      [lo, hi](std::string& value) -> std::string {
        const std::string range = std::to_string(lo) + " and " + std::to_string(hi);
        std::size_t used = 0;
        long long n = 0;
        try {
          n = std::stoll(value, &used);
        } catch (const std::out_of_range&) {
          return "must be between " + range;
        } catch (const std::invalid_argument&) {
          return "must be a whole number between " + range;
        }
        if (used != value.size()) return "must be a whole number between " + range;
        if (n < lo || n > hi) return "must be between " + range;
        return {};
      },
      "");
}

CLI::Validator outputPathCheck() {
  return CLI::Validator(
      [](std::string& path) -> std::string {
        return path.empty() ? "an empty path names no file" : "";
      },
      "");
}

bool recordInFile(datafiles::RecordFile& file, std::int32_t n, const char* what) {
  const std::int32_t count = datafiles::recordCount(file);
  if (n >= 1 && n <= count) return true;
  report("%s %ld is beyond %s (%ld records)", what, static_cast<long>(n), shown(file).c_str(),
         static_cast<long>(count));
  return false;
}

}  // namespace cli
