// tarvelin: writes the who's-online bulletin of a multi-node BBS.
// Settings come from TARVELIN.CFG in the current directory. --help and
// --version answer and touch no file; --watch keeps the bulletin current
// until it is stopped. Any other argument is refused: a mistyped --watch
// that ran once and ended with status 0 would leave a service that looks
// well and a bulletin that stops changing.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bulletin/bulletin_watch.h"
#include "bulletin/bulletin_writer.h"
#include "bulletin/configuration.h"
#include "sysio/console.h"
#include "sysio/path_map.h"
#include "sysio/process_guard.h"
#include "sysio/standard_output.h"
#include "sysio/stop_notice.h"

namespace {

constexpr const char* helpText =
    "Usage: tarvelin [--watch]\n"
    "Writes the who's-online bulletin of a multi-node BBS. Everything comes from\n"
    "TARVELIN.CFG in the current directory: lines 1 and 2 are ignored, line 3 is\n"
    "the system directory, line 4 the bulletin path, line 5 ALIAS or NOALIAS.\n"
    "Exit status 0 when the bulletin was written whole, 1 otherwise.\n"
    "  --watch    keep the bulletin current: write it again whenever WHOSON.DAT,\n"
    "             USERS.DAT or TARVELIN.CFG change, until SIGTERM, SIGINT or\n"
    "             SIGHUP ends it (status 0)\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

enum class Request { Run, Watch, Help, Version, Unknown };

struct Command {
  Request request = Request::Run;
  const char* unknown = nullptr;  // the first argument not understood
};

// --help and --version win wherever they stand, as they always have.
Command parseCommand(int argc, char** argv) {
  Command command;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return {Request::Help, nullptr};
    if (std::strcmp(argv[i], "--version") == 0) return {Request::Version, nullptr};
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--watch") == 0) {
      command.request = Request::Watch;
    } else {
      command.unknown = argv[i];
      command.request = Request::Unknown;
      return command;
    }
  }
  return command;
}

// A failed write is told by the exit hook of checkStandardOutputAtExit.
int answer(const char* text) {
  std::fputs(text, stdout);
  return 0;
}

// The polling the tests and a share the host cannot tell apart from a local
// disk ask for: TARVELIN_WATCH=poll.
sysio::WatchMethod watchMethod() {
  const char* asked = std::getenv("TARVELIN_WATCH");
  return asked != nullptr && std::strcmp(asked, "poll") == 0 ? sysio::WatchMethod::Polling
                                                             : sysio::WatchMethod::Best;
}

int run(int argc, char** argv) {
  sysio::guardProcess();
  sysio::checkStandardOutputAtExit("tarvelin", 1);
  sysio::setStopNoticeProgram("tarvelin");
  const Command command = parseCommand(argc, argv);
  switch (command.request) {
    case Request::Help:
      return answer(helpText);
    case Request::Version:
      return answer("tarvelin " TARVELIN_VERSION "\n");
    case Request::Unknown:
      std::fprintf(stderr, "tarvelin: unknown argument %s; tarvelin --help lists the options\n",
                   command.unknown);
      return 1;
    case Request::Watch:
      return bulletin::watchBulletin(watchMethod());
    case Request::Run:
      break;
  }
  // Every data file lies in the same few directories: each is looked up once.
  const sysio::DirectoryMemo directories;
  bulletin::readConfiguration();
  bulletin::writeBulletin();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A large system under a tight memory limit: told as the other errors are,
  // and ended with status 1 once the unwinding has released what the run
  // held; the old bulletin stays.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    sysio::consoleError("ERROR: Out of memory!\r\n");
    return 1;
  }
}
