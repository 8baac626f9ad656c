#include "testsupport/host_needs.h"

#include <array>
#include <filesystem>
#include <optional>

#include "sysio/console.h"
#include "sysio/path_map.h"
#include "sysio/program_arguments.h"
#include "sysio/stream.h"
#include "sysio/testing/child_process.h"
#include "sysio/testing/peer_locks.h"
#include "sysio/testing/pseudo_terminal.h"
#include "sysio/testing/test_files.h"
#include "sysio/testing/test_limits.h"
#include "testsupport/environment_change.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// A program that is not there: a host that can start programs with the setup
// asked for still hands back a child for it (which ends at once), one that
// cannot refuses the setup before it looks for the program.
bool startsWith(const sysio::test::ProgramSetup& setup) {
  const TempDir dir;
  const int child = sysio::test::startProgram({dir.at("missing")}, dir.str(), dir.at("out"),
                                              dir.at("err"), setup);
  if (child < 0) return false;
  sysio::test::waitChild(child);
  return true;
}

bool makesSpecialFiles() {
  const TempDir dir;
  return sysio::test::makeFifo(dir.at("fifo")) && sysio::test::makeSocket(dir.at("socket"));
}

bool keepsPermissionBits() {
  const TempDir dir;
  writeText(dir.at("probe"), "");
  const auto mode = fs::perms(0750);
  std::error_code failed;
  fs::permissions(dir.at("probe"), mode, failed);
  return !failed && (fs::status(dir.at("probe")).permissions() & fs::perms::mask) == mode;
}

// Where the test can copy itself, the copy can become a user whom
// permissions bind; elsewhere the test's own user must be one.
bool readOnlyBinds() {
  if (!sysio::test::canCopyProcess()) return sysio::test::dropPrivileges();
  const int child = sysio::test::spawnChild([] { return sysio::test::dropPrivileges() ? 0 : 1; });
  return sysio::test::waitChild(child) == 0;
}

// Two opens of one file in one process, each with a classic lock of the same
// byte: where such locks belong to the process, both are granted.
bool locksOfTheProcess() {
  const TempDir dir;
  writeText(dir.at("probe"), "x");
  const int first = sysio::test::openAsPeer(dir.at("probe"));
  const int second = sysio::test::openAsPeer(dir.at("probe"));
  const bool both = first >= 0 && second >= 0 &&
                    sysio::test::peerLock(first, sysio::test::PeerLock::Classic, 0, 1, true) &&
                    sysio::test::peerLock(second, sysio::test::PeerLock::Classic, 0, 1, true);
  for (const int fd : {first, second})
    if (fd >= 0) sysio::test::closeAsPeer(fd);
  return both;
}

// Whether a deny-write open shows to a node that looks at the marker's byte.
bool announcesDenyWrite() {
  const TempDir dir;
  writeText(dir.at("probe"), "x");
  sysio::Stream* held =
      sysio::openStream(dir.at("probe").c_str(), "rb", sysio::Share::DenyWrite).stream;
  if (held == nullptr) return false;
  const int peer = sysio::test::openAsPeer(dir.at("probe"));
  const bool seen = peer >= 0 && sysio::test::peerSeesLock(peer, sysio::test::shareMarkerOffset, 1);
  if (peer >= 0) sysio::test::closeAsPeer(peer);
  sysio::closeStream(held);
  return seen;
}

// A host that maps DOS paths turns their backslashes into its separator.
bool mapsDosPaths() { return sysio::hostPath("C:\\TARVELIN.PRB").find('\\') == std::string::npos; }

bool localeChoosesUtf8() {
  const EnvironmentChange utf8({"LC_ALL=C.UTF-8"});
  return sysio::localeIsUtf8();
}

// Windows keeps the name of an open file until its last handle closes, even
// one opened to share deletion: nothing can be renamed over it meanwhile.
bool replacesOpenFiles() {
  const TempDir dir;
  writeText(dir.at("open"), "old");
  writeText(dir.at("new"), "new");
  sysio::Stream* held =
      sysio::openStream(dir.at("open").c_str(), "rb", sysio::Share::DenyNone).stream;
  if (held == nullptr) return false;
  std::error_code failed;
  fs::rename(dir.at("new"), dir.at("open"), failed);
  sysio::closeStream(held);
  return !failed;
}

bool probe(HostNeed need) {
  switch (need) {
    case HostNeed::ProcessCopy:
      return sysio::test::canCopyProcess();
    case HostNeed::PseudoTerminal: {
      const TempDir dir;
      return sysio::test::TerminalSession({dir.at("missing")}, dir.str(), {}).started();
    }
    case HostNeed::SpecialFiles:
      return makesSpecialFiles();
    case HostNeed::FileSizeLimit: {
      sysio::test::ProgramSetup setup;
      setup.fileSizeLimit = std::uint64_t{1} << 20;
      return startsWith(setup);
    }
    case HostNeed::StopSignals: {
      sysio::test::ProgramSetup setup;
      setup.ignoredSignals = {sysio::test::StopSignal::Terminate};
      return startsWith(setup);
    }
    case HostNeed::Root:
      return sysio::test::runningAsRoot();
    case HostNeed::PermissionBits:
      return keepsPermissionBits();
    case HostNeed::ReadOnlyBinds:
      return readOnlyBinds();
    case HostNeed::LockKinds:
      return locksOfTheProcess();
    case HostNeed::ShareMarker:
      return announcesDenyWrite();
    case HostNeed::DosPathMapping:
      return mapsDosPaths();
    case HostNeed::LocaleVariables:
      return localeChoosesUtf8();
    case HostNeed::FullDevice:
      return fs::exists("/dev/full") && fs::exists("/bin/sh");
    case HostNeed::ByteArguments:
      return !sysio::pathArgumentsAreUtf8();
    case HostNeed::MemoryLimit:
      return fs::exists("/bin/sh");
    case HostNeed::ReplaceOpenFile:
      return replacesOpenFiles();
  }
  return false;
}

}  // namespace

bool hostHas(HostNeed need) {
  static std::array<std::optional<bool>, static_cast<std::size_t>(HostNeed::ReplaceOpenFile) + 1>
      known;
  std::optional<bool>& answer = known.at(static_cast<std::size_t>(need));
  if (!answer) answer = probe(need);
  return *answer;
}

const char* describeNeed(HostNeed need) {
  switch (need) {
    case HostNeed::ProcessCopy:
      return "copy of the test process (fork)";
    case HostNeed::PseudoTerminal:
      return "pseudo-terminal";
    case HostNeed::SpecialFiles:
      return "FIFOs or sockets";
    case HostNeed::FileSizeLimit:
      return "file-size limit (RLIMIT_FSIZE)";
    case HostNeed::StopSignals:
      return "POSIX stop signals";
    case HostNeed::Root:
      return "root user (to become nobody or to give files away)";
    case HostNeed::PermissionBits:
      return "POSIX permission bits";
    case HostNeed::ReadOnlyBinds:
      return "user whom a read-only file binds (Wine run by root writes through it)";
    case HostNeed::LockKinds:
      return "classic fcntl locks beside open-file locks";
    case HostNeed::ShareMarker:
      return "DOS emulator's share marker (it has real share modes)";
    case HostNeed::DosPathMapping:
      return "mapping of DOS paths onto its own (it keeps them as given)";
    case HostNeed::LocaleVariables:
      return "locale variables that choose UTF-8 (its console does)";
    case HostNeed::FullDevice:
      return "full device (/dev/full) with a shell to send output there";
    case HostNeed::ByteArguments:
      return "arguments passed as bytes (it passes characters, UTF-16)";
    case HostNeed::MemoryLimit:
      return "shell with an address-space limit (ulimit -v)";
    case HostNeed::ReplaceOpenFile:
      return "rename over a file that a program holds open (it keeps the name until closed)";
  }
  return "such facility";
}

}  // namespace testsupport
