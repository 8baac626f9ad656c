#include "cli/argument_checks.h"

#include "cli/diagnostics.h"

namespace cli {

bool recordInFile(bbsdata::RecordFile& file, std::int32_t n, const char* what) {
  const std::int32_t count = bbsdata::recordCount(file);
  if (n >= 1 && n <= count) return true;
  report("%s %ld is beyond %s (%ld records)", what, static_cast<long>(n), shown(file).c_str(),
         static_cast<long>(count));
  return false;
}

}  // namespace cli
