#include "cli/whoson_targets.h"

#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/whoson_feed.h"
#include "cli/whoson_page.h"
#include "sysio/replacement.h"
#include "sysio/standard_output.h"
#include "sysio/stream.h"

namespace cli {
namespace {

constexpr const char* standardOutput = "-";

int writeTarget(const std::string& path, const std::string& document, const char* what) {
  if (path == standardOutput) {
    // A failure is told at exit, as for every result on standard output.
    sysio::putStandardOutput(document);
    return sysio::flushStandardOutput() == 0 ? exitSuccess : exitUnusable;
  }
  const sysio::WholeReplacement replaced = sysio::replaceWhole(path.c_str(), "wb", document);
  if (!replaced.error) return exitSuccess;
  // Named as the error's text names it, as the host spells it.
  const std::string target = shown(path.c_str()), step = described(replaced.error);
  if (replaced.opened)
    report("%s: not written; the %s is as it was (%s)", target.c_str(), what, step.c_str());
  else
    report("%s: cannot be written (%s)", target.c_str(), step.c_str());
  return exitUnusable;
}

}  // namespace

int writeTargets(const WhosonTargets& targets, const WhosonSnapshot& snapshot) {
  int status = exitSuccess;
  if (!targets.html.empty() &&
      writeTarget(targets.html, whosonPage(snapshot, targets.onlineOnly), "page") != exitSuccess)
    status = exitUnusable;
  if (!targets.json.empty() &&
      writeTarget(targets.json, whosonFeed(snapshot, targets.onlineOnly), "feed") != exitSuccess)
    status = exitUnusable;
  return status;
}

}  // namespace cli
