#pragma once
// Setting up the data-file layer for one command: the base directories, the
// fatal-error handler, the sharing probe and the exit hook, exactly as the
// bulletin program has them, without opening (and so creating) any file.

#include <string>

#include "bulletin/configuration.h"
#include "cli/command_registry.h"
#include "datafiles/catalogue.h"

namespace cli {

struct ConfigDefaults {
  bool found = false;    // TARVELIN.CFG could be read
  bool refused = false;  // and tarvelin would refuse it (its name mode), as bbsdata does
  std::string board;     // line 1, the title that tarvelin ignores (code page 437)
  std::string systemDir;
  std::string bulletinPath;  // line 4
  std::string nameModeText;  // line 5 as written
  bulletin::NameMode nameMode = bulletin::NameMode::Unknown;
};

// TARVELIN.CFG in the current directory, read as the bulletin program reads it.
ConfigDefaults readConfigDefaults();

// True, after saying why as tarvelin does, when the configuration was read
// and tarvelin would refuse it: a command that takes a setting from it stops
// there (status 3) rather than guess what the sysop meant.
bool refusedConfig(const ConfigDefaults& defaults);

// The system directory a command works in: --system, else line 3 of
// TARVELIN.CFG, else the current directory (which messages then explain).
std::string chosenSystemDir(const GlobalOptions& options);

// Sets the drive map (TARVELIN_DRIVES, then --drive), fills systemDir and
// nodeDir, has messages name files as the host spells them and readies the
// data-file layer. A malformed map or a directory longer than 80 characters
// is a usage error, refused before anything is opened.
int startSession(const GlobalOptions& options);

// The action of a command that only reads: every data file it opens is opened
// read-only, so that a user who may only read the files can run it, and
// nothing is ever created or written.
Action readingOnly(Action action);

// True when the file of the kind (or path, beneath the base directory)
// exists; otherwise reports "<path>: no such file" and gives false. Commands
// that only read check this first, so that a mistyped directory creates nothing.
bool requireFile(datafiles::FileKind kind);
bool requireFile(const char* path, datafiles::BaseDir base);

// "<path>: no such file" and what follows it (", nor ALIAS.IDX"), preceded,
// for a file of a system directory that neither --system nor TARVELIN.CFG
// named, by the reason the current directory was looked in.
void reportMissing(datafiles::BaseDir base, const char* path, const char* more = "");

}  // namespace cli
