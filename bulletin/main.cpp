// tarvelin: writes the who's-online bulletin of a multi-node BBS.
// Settings come from TARVELIN.CFG in the current directory. --help and
// --version answer and touch no file; every other argument is ignored, as the
// BBS's event scripts may pass anything.

#include <cstdio>
#include <cstring>

#include "bulletin/bulletin_writer.h"
#include "bulletin/configuration.h"
#include "sysio/path_map.h"
#include "sysio/process_guard.h"
#include "sysio/standard_output.h"

namespace {

constexpr const char* helpText =
    "Usage: tarvelin\n"
    "Writes the who's-online bulletin of a multi-node BBS. Everything comes from\n"
    "TARVELIN.CFG in the current directory: lines 1 and 2 are ignored, line 3 is\n"
    "the system directory, line 4 the bulletin path, line 5 ALIAS or NOALIAS.\n"
    "Exit status 0 when the bulletin was written whole, 1 otherwise.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

// The first of --help and --version on the command line, or nullptr.
const char* requestedAnswer(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return helpText;
    if (std::strcmp(argv[i], "--version") == 0) return "tarvelin " TARVELIN_VERSION "\n";
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  sysio::guardProcess();
  sysio::checkStandardOutputAtExit("tarvelin", 1);
  if (const char* answer = requestedAnswer(argc, argv)) {
    std::fputs(answer, stdout);
    return 0;
  }
  // Every data file lies in the same few directories: each is looked up once.
  const sysio::DirectoryMemo directories;
  bulletin::readConfiguration();
  bulletin::writeBulletin();
  return 0;
}
