// check: what tarvelin would read and write on this system, and whether this
// user may, without changing anything: the configuration as tarvelin reads
// it, each data file its start-up opens (present, readable, writable, whole
// records), the bulletin's directory, and the index check's summary.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_registry.h"
#include "cli/data_session.h"
#include "cli/diagnostics.h"
#include "cli/index_check.h"
#include "cli/index_kinds.h"
#include "cli/json_output.h"
#include "datafiles/catalogue.h"
#include "datafiles/file_paths.h"
#include "sysio/path_map.h"
#include "sysio/stream.h"

namespace cli {
namespace {

using datafiles::FileKind;

// The files tarvelin's start-up and walk open, each "r+b", a missing one
// created: tarvelin needs to read and write every one that is there.
constexpr FileKind runFiles[] = {FileKind::sysdat1,    FileKind::mconf,      FileKind::farea,
                                 FileKind::users,      FileKind::usersSpm,   FileKind::usersSpf,
                                 FileKind::usersIndex, FileKind::aliasIndex, FileKind::whoson};

struct FileLook {
  std::string shownPath;
  bool present = false, readable = false, writable = false;
  std::int64_t length = 0;
  std::uint16_t recordSize = 1;
};

// Whether the open this user would be granted in mode; the length on the way.
bool opens(const char* path, const char* mode, std::int64_t* length = nullptr) {
  const sysio::OpenResult opened = sysio::openStream(path, mode, sysio::Share::DenyNone);
  if (opened.stream == nullptr) return false;
  if (length != nullptr) *length = sysio::length(opened.stream);
  sysio::closeStream(opened.stream);
  return true;
}

FileLook look(FileKind kind) {
  char path[datafiles::pathBufferSize];
  datafiles::cataloguePath(path, kind);
  FileLook f;
  f.shownPath = shown(path);
  f.recordSize = datafiles::catalogueEntry(kind).recordSize;
  f.present = datafiles::fileExists(path) == 1;
  if (!f.present) return f;
  f.readable = opens(path, "rb", &f.length);
  f.writable = opens(path, "r+b");
  return f;
}

// The directory part of a DOS or host path ("" for a bare name).
std::string directoryOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? "" : path.substr(0, cut == 0 ? 1 : cut);
}

struct Verdict {
  int status = exitSuccess;
  void unusable() { status = exitUnusable; }
  void refused() {
    if (status == exitSuccess) status = exitRefused;
  }
};

std::string describe(const FileLook& f) {
  if (!f.present) return "absent (tarvelin creates it)";
  std::string text = std::string("present, ") + (f.readable ? "readable" : "not readable") + ", " +
                     (f.writable ? "writable" : "not writable");
  if (!f.readable || f.length < 0) return text;
  const std::int64_t records = f.length / f.recordSize, rest = f.length % f.recordSize;
  text += ", " + std::to_string(records) + " record" + (records == 1 ? "" : "s") + " of " +
          std::to_string(f.recordSize) + " bytes";
  if (rest != 0)
    text +=
        " and " + std::to_string(rest) + " byte" + (rest == 1 ? "" : "s") + " of a partial record";
  return text;
}

int check(const GlobalOptions& options) {
  Verdict verdict;
  Json document = Json::object();
  const ConfigDefaults config = readConfigDefaults();
  if (!config.found) {
    report("%s", bulletin::notOpenedReason);
    verdict.unusable();
  }
  if (refusedConfig(config)) verdict.unusable();
  const std::string systemDir = datafiles::systemDir;
  const std::string bulletinDir = directoryOf(config.bulletinPath);
  const bool bulletinDirThere =
      config.found && (bulletinDir.empty() || sysio::pathExists(bulletinDir.c_str()));
  if (config.found && !bulletinDirThere) verdict.unusable();

  if (options.json) {
    document["configuration"] = {{"found", config.found},
                                 {"nameMode", jsonText(config.nameModeText)}};
    document["systemDirectory"] = jsonText(shown(systemDir.c_str()));
    if (config.found)
      document["bulletin"] = {{"path", jsonText(shown(config.bulletinPath.c_str()))},
                              {"directoryPresent", bulletinDirThere}};
  } else {
    if (config.found)
      std::printf("configuration: TARVELIN.CFG, name mode %s\n", config.nameModeText.c_str());
    std::printf("system directory: %s\n", shown(systemDir.c_str()).c_str());
    if (config.found)
      std::printf("bulletin: %s (written whole; its directory is %s)\n",
                  shown(config.bulletinPath.c_str()).c_str(),
                  bulletinDirThere ? "there" : "missing");
  }

  Json files = Json::array();
  bool usersReadable = false;
  for (const FileKind kind : runFiles) {
    const FileLook f = look(kind);
    if (f.present && (!f.readable || !f.writable)) verdict.unusable();
    if (f.present && f.readable && f.length % f.recordSize != 0) verdict.refused();
    if (kind == FileKind::users) usersReadable = f.present && f.readable;
    if (options.json)
      files.push_back({{"file", jsonText(f.shownPath)},
                       {"present", f.present},
                       {"readable", f.readable},
                       {"writable", f.writable},
                       {"records", f.readable ? f.length / f.recordSize : 0},
                       {"partialBytes", f.readable ? f.length % f.recordSize : 0}});
    else
      std::printf("%s: %s\n", f.shownPath.c_str(), describe(f).c_str());
  }

  if (usersReadable) {
    datafiles::openUsersFile(datafiles::usersFile);
    char path[datafiles::pathBufferSize];
    for (const IndexKind& kind : {realNames(), aliases()})
      if (datafiles::fileExists(datafiles::cataloguePath(path, kind.kind)) == 1) openIndex(kind);
    const UserNames names = readUserNames();
    const IndexCheck found = checkIndexes(
        names, [](Json, const std::string&) {}, nullptr);
    if (found.problems() != 0) verdict.refused();
    if (options.json) {
      Json indexes = Json::array();
      for (const IndexCheck::Index& index : found.indexes)
        indexes.push_back(
            {{"index", index.fileName}, {"names", index.entries}, {"problems", index.problems}});
      document["indexCheck"] = {{"indexes", indexes}, {"problems", found.problems()}};
    } else {
      std::string line = "index check:";
      for (const IndexCheck::Index& index : found.indexes)
        line += std::string(" ") + index.fileName + " " + std::to_string(index.entries) + " names,";
      line += " " + std::to_string(found.problems()) + " problems (bbsdata index check lists them)";
      std::printf("%s\n", line.c_str());
    }
  } else if (!options.json) {
    std::printf("index check: not made (USERS.DAT cannot be read)\n");
  }
  if (options.json) {
    document["files"] = files;
    printJson(document);
  }
  return verdict.status;
}

}  // namespace

void addCheckCommand(CLI::App& app, CommandRegistry& registry) {
  GlobalOptions& options = registry.options();
  CLI::App* command = app.add_subcommand(
      "check", "Say what tarvelin would read and write here, and if this user may (read-only)");
  registry.file(command, readingOnly([&options] { return check(options); }));
}

}  // namespace cli
