// init-system and new-node: the system and node settings files with their
// default records.

#include <cstdio>
#include <string>

#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "cli/json_output.h"
#include "datafiles/catalogue.h"
#include "datafiles/file_paths.h"
#include "datafiles/node_dat_record.h"
#include "datafiles/system_defaults.h"

namespace cli {
namespace {

std::string pathOf(datafiles::FileKind kind) {
  char path[datafiles::pathBufferSize];
  return datafiles::cataloguePath(path, kind);
}

// Every other failure of a create ends the run with its own message and the
// host's reason; what is left is a close the host refused, after which the
// new file's bytes may not have reached the disk.
int notCreated(const datafiles::RecordFile& file) {
  report("%s; its defaults may not be on disk", described(datafiles::closeError(file)).c_str());
  return exitUnusable;
}

int initSystem() {
  const std::string path = pathOf(datafiles::FileKind::sysdat1);
  switch (datafiles::createSysdat1File(datafiles::sysdat1File)) {
    case 0:
      return exitSuccess;
    case 1:
      report("%s: already exists", shown(path.c_str()).c_str());
      return exitRefused;
    default:
      return notCreated(datafiles::sysdat1File);
  }
}

int newNode(const GlobalOptions& options) {
  if (options.nodeDir.empty()) {
    report("new-node needs the node directory: --node-dir DIR");
    return exitUsage;
  }
  const std::string node = pathOf(datafiles::FileKind::node);
  // A command that fails leaves no file it made: refuse what would fail
  // only after SYSDAT2.DAT had been created.
  if (datafiles::fileExists(datafiles::systemDir) != 1) {
    report("%s: no such directory (the system directory, where SYSDAT1.DAT lies)",
           shown(datafiles::systemDir).c_str());
    return exitUnusable;
  }
  if (datafiles::fileExists(node.c_str()) == 1) {
    report("%s: already exists; no node number given", shown(node.c_str()).c_str());
    return exitRefused;
  }
  const std::int16_t sysdat2Status = datafiles::createSysdat2File(datafiles::sysdat2File);
  if (sysdat2Status < 0) return notCreated(datafiles::sysdat2File);
  switch (datafiles::createNodeFile(datafiles::nodeFile)) {
    case 0: {
      const unsigned number =
          datafiles::getU16(datafiles::nodeFile.record, datafiles::NodeDatRecord::nodeNumber);
      if (options.json)
        printJson({{"node", number}});
      else
        std::printf("%u\n", number);
      return exitSuccess;
    }
    case 1:
      // Another process made NODE.DAT since the test above. An existing node
      // keeps its number; a new SYSDAT2.DAT beside it is kept.
      report("%s: already exists; no node number given%s", shown(node.c_str()).c_str(),
             sysdat2Status == 0 ? " (SYSDAT2.DAT was created)" : "");
      return exitRefused;
    default:
      return notCreated(datafiles::nodeFile);
  }
}

}  // namespace

void addDefaultsCommands(CLI::App& app, CommandRegistry& registry) {
  GlobalOptions& options = registry.options();
  CLI::App* init = app.add_subcommand(
      "init-system", "Create a missing SYSDAT1.DAT in the system directory with its defaults");
  registry.file(init, [] { return initSystem(); });
  CLI::App* node = app.add_subcommand(
      "new-node",
      "Create the node directory's missing SYSDAT2.DAT and NODE.DAT (needs --node-dir); "
      "prints the node number it received");
  registry.file(node, [&options] { return newNode(options); });
}

}  // namespace cli
