// copy SOURCE TARGET: a file copy under the data files' sharing rules,
// keeping the source's modification time.

#include <memory>
#include <string>

#include "bbsdata/file_paths.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "streamutil/copy_file.h"

namespace cli {
namespace {

struct CopyOptions {
  std::string source;
  std::string target;
};

int copy(const CopyOptions& o) {
  if (bbsdata::fileExists(o.source.c_str()) != 1) {
    report("%s: no such file", shown(o.source.c_str()).c_str());
    return exitUnusable;
  }
  if (const sysio::Error e = streamutil::copyFileStatus(o.source.c_str(), o.target.c_str())) {
    report("cannot copy %s to %s: %s", shown(o.source.c_str()).c_str(),
           shown(o.target.c_str()).c_str(), sysio::reasonText(e.reason));
    return exitUnusable;
  }
  return exitSuccess;
}

}  // namespace

void addCopyCommand(CLI::App& app, CommandRegistry& registry) {
  auto o = std::make_shared<CopyOptions>();
  CLI::App* command = app.add_subcommand(
      "copy", "Copy SOURCE to TARGET under locks, keeping its modification time");
  command->add_option("SOURCE", o->source, "The file to copy")->required();
  command->add_option("TARGET", o->target, "The copy (replaced whole when it exists)")->required();
  registry.file(command, [o] { return copy(*o); });
}

}  // namespace cli
