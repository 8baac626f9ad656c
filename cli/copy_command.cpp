// copy SOURCE TARGET: a file copy under the data files' sharing rules,
// keeping the source's modification time.

#include <cerrno>
#include <memory>
#include <string>

#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "datafiles/file_paths.h"
#include "filestreams/copy_file.h"

namespace cli {
namespace {

struct CopyOptions {
  std::string source;
  std::string target;
};

int copy(const CopyOptions& o) {
  if (datafiles::fileExists(o.source.c_str()) != 1) {
    report("%s: no such file", shown(o.source.c_str()).c_str());
    return exitUnusable;
  }
  const sysio::Error e = filestreams::copyFileStatus(o.source.c_str(), o.target.c_str());
  if (!e) return exitSuccess;
  const std::string source = shown(o.source.c_str()), target = shown(o.target.c_str());
  const std::string step = described(e);
  // In place over another user's file the bytes are copied but the time
  // cannot be: said as what failed, since the target is not what was asked.
  if (e.operation == sysio::Operation::SetTime)
    report("cannot copy %s to %s: the modification time cannot be set (%s)", source.c_str(),
           target.c_str(), step.c_str());
  else if (e.reason == EFBIG && e.path == o.source)
    report(
        "cannot copy %s to %s: %s (4 GiB or more, past the byte-range locks' reach); %s is "
        "as it was",
        source.c_str(), target.c_str(), step.c_str(), target.c_str());
  else
    report("cannot copy %s to %s: %s", source.c_str(), target.c_str(), step.c_str());
  return exitUnusable;
}

}  // namespace

void addCopyCommand(CLI::App& app, CommandRegistry& registry) {
  auto o = std::make_shared<CopyOptions>();
  CLI::App* command = app.add_subcommand(
      "copy", "Copy SOURCE to TARGET under locks, keeping its modification time");
  registry.textArgument(command, "SOURCE", o->source, "The file to copy", TextKind::Path);
  registry.textArgument(command, "TARGET", o->target, "The copy (replaced whole when it exists)",
                        TextKind::Path);
  registry.file(command, [o] { return copy(*o); });
}

}  // namespace cli
