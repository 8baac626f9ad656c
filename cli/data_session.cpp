#include "cli/data_session.h"

#include <cstring>
#include <utility>

#include "cli/diagnostics.h"
#include "datafiles/catalogue.h"
#include "datafiles/fatal_error.h"
#include "datafiles/file_paths.h"
#include "datafiles/message_path.h"
#include "datafiles/text_field.h"
#include "sysio/drive_map.h"
#include "sysio/path_map.h"

namespace cli {
namespace {

// Neither --system nor TARVELIN.CFG named the system directory: the current
// directory stands in for it.
bool systemDirAssumed = false;

bool setDirectory(char (&field)[datafiles::pathCapacity], const std::string& value,
                  const char* option) {
  if (!datafiles::copyBounded(field, sizeof field, value)) {
    report("%s %s: longer than %zu characters", option, value.c_str(), datafiles::pathCapacity - 1);
    return false;
  }
  return true;
}

// TARVELIN_DRIVES with the --drive entries over it, as every path lookup of
// the run will use it; false (and said why) when either is malformed.
bool useDriveMap(const std::vector<std::string>& drives) {
  const sysio::DriveMapParse environment = sysio::driveMapFromEnvironment();
  if (!environment.ok()) {
    report("%s is malformed: %s", sysio::driveMapVariable, environment.error.c_str());
    return false;
  }
  std::string entries;
  // Each option gets its own ";", so that several options reach the parser as one text: a and b
  // become "a;b;".
  for (const std::string& drive : drives) entries += drive + ";";
  const sysio::DriveMapParse given = sysio::parseDriveMap(entries);
  if (!given.ok()) {
    report("--drive is malformed: %s", given.error.c_str());
    return false;
  }
  // Reached only once both texts have parsed, so a malformed one leaves the map in use unchanged.
  sysio::setDriveMap(sysio::overlaidDriveMap(environment.map, given.map));
  return true;
}

}  // namespace

ConfigDefaults readConfigDefaults() {
  bulletin::BulletinConfig config;
  ConfigDefaults defaults;
  const bulletin::ConfigStatus status = bulletin::loadConfiguration("TARVELIN.CFG", config);
  if (status == bulletin::ConfigStatus::NotOpened) return defaults;
  defaults.found = true;
  defaults.refused = status == bulletin::ConfigStatus::BadNameMode;
  defaults.board = config.lines[0];
  defaults.systemDir = config.lines[2];
  defaults.bulletinPath = config.outputPath;
  defaults.nameModeText = config.nameMode();
  defaults.nameMode = bulletin::parseNameMode(config.nameMode());
  return defaults;
}

bool refusedConfig(const ConfigDefaults& defaults) {
  if (!defaults.refused) return false;
  report("%s", bulletin::badNameModeReason);
  return true;
}

std::string chosenSystemDir(const GlobalOptions& options) {
  if (!options.systemDir.empty()) return options.systemDir;
  const ConfigDefaults defaults = readConfigDefaults();
  // An explicit --system returns above, so the flag stays false for it and reportMissing keeps to
  // its short message.
  systemDirAssumed = !defaults.found;
  return defaults.found ? defaults.systemDir : ".";
}

int startSession(const GlobalOptions& options) {
  datafiles::fatalError = reportFatalError;
  datafiles::messagePaths = datafiles::MessagePaths::Host;
  if (!useDriveMap(options.drives)) return exitUsage;
  if (options.systemDir.empty() && refusedConfig(readConfigDefaults())) return exitUnusable;
  if (!setDirectory(datafiles::systemDir, chosenSystemDir(options), "--system")) return exitUsage;
  if (!setDirectory(datafiles::nodeDir, options.nodeDir, "--node-dir")) return exitUsage;
  datafiles::prepareDataFiles();
  return exitSuccess;
}

Action readingOnly(Action action) {
  return [action = std::move(action)] {
    datafiles::setCatalogueAccess(datafiles::Access::ReadOnly);
    return action();
  };
}

bool requireFile(datafiles::FileKind kind) {
  char path[datafiles::pathBufferSize];
  datafiles::cataloguePath(path, kind);  // an over-long path ends in fatalError
  return requireFile(path, datafiles::catalogueEntry(kind).base);
}

bool requireFile(const char* path, datafiles::BaseDir base) {
  if (datafiles::fileExists(path) == 1) return true;
  reportMissing(base, path);
  return false;
}

void reportMissing(datafiles::BaseDir base, const char* path, const char* more) {
  const std::string note = sysio::unmappedDriveNote(path);
  if (systemDirAssumed && base == datafiles::BaseDir::System)
    report("no TARVELIN.CFG in the current directory and no --system DIR: %s: no such file%s%s",
           shown(path).c_str(), more, note.c_str());
  else
    report("%s: no such file%s%s", shown(path).c_str(), more, note.c_str());
}

}  // namespace cli
