// console_screen.h on Windows: a pseudo-console (CreatePseudoConsole) with
// the test's pipes at its other end, and console_runner started on it to run
// the program and read the screen back (see there why a runner).

// CreatePseudoConsole is declared from Windows 10 1809 on, which the
// toolchain's default target predates.
#define NTDDI_VERSION 0x0A000006

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sysio/testing/console_screen.h"
#include "sysio/testing/windows/process_start.h"
#include "sysio/windows/wide_path.h"

namespace sysio::test {
namespace {

// What the runner's own start and end may take beyond the program's
// deadline on a loaded machine.
constexpr DWORD runnerMarginMs = 30000;
constexpr int cannotRun = 120;

std::string failedTo(const std::string& step) {
  return "cannot " + step + " (error " + std::to_string(GetLastError()) + ")";
}

// A pseudo-console and the pipes at its other end. What the console sends
// its terminal is read for as long as it lives and thrown away: a console
// whose terminal does not read stops its programs' writes.
class PseudoConsole {
 public:
  PseudoConsole() {
    HANDLE keys = nullptr, keysIn = nullptr, shown = nullptr, shownOut = nullptr;
    if (!CreatePipe(&keysIn, &keys, nullptr, 0)) return;
    if (!CreatePipe(&shown, &shownOut, nullptr, 0)) {
      CloseHandle(keysIn);
      CloseHandle(keys);
      return;
    }
    if (FAILED(CreatePseudoConsole({80, 25}, keysIn, shownOut, 0, &console_))) console_ = nullptr;
    CloseHandle(keysIn);
    CloseHandle(shownOut);
    keys_ = keys;
    shown_ = shown;
    drain_ = std::thread([shown] {
      char buffer[4096];
      DWORD n = 0;
      while (ReadFile(shown, buffer, sizeof buffer, &n, nullptr) && n > 0) {
      }
    });
  }
  ~PseudoConsole() {
    if (console_ != nullptr) ClosePseudoConsole(console_);
    CloseHandle(keys_);
    if (drain_.joinable()) drain_.join();
    CloseHandle(shown_);
  }
  PseudoConsole(const PseudoConsole&) = delete;
  PseudoConsole& operator=(const PseudoConsole&) = delete;
  HPCON get() const { return console_; }

 private:
  HPCON console_ = nullptr;
  HANDLE keys_ = nullptr;
  HANDLE shown_ = nullptr;
  std::thread drain_;
};

// The runner on a new console with runnerArgs; its exit status, or -1 with
// failure set.
int runRunner(const std::vector<std::string>& runnerArgs, const std::string& workDir,
              DWORD deadlineMs, std::string& failure) {
  const PseudoConsole console;
  if (console.get() == nullptr) {
    failure = failedTo("make a pseudo-console");
    return -1;
  }
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
    failure = failedTo("prepare the runner's start");
    return -1;
  }
  HPCON handle = console.get();
  const bool attached = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE,
                                                  handle, sizeof handle, nullptr, nullptr) != 0;
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.lpAttributeList = list;
  std::vector<std::string> argv{CONSOLE_RUNNER_BINARY};
  argv.insert(argv.end(), runnerArgs.begin(), runnerArgs.end());
  std::wstring commandLine = commandLineOf(argv);
  PROCESS_INFORMATION started{};
  const bool ok =
      attached && CreateProcessW(widePath(argv[0]).c_str(), commandLine.data(), nullptr, nullptr,
                                 FALSE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                 widePath(workDir).c_str(), &info.StartupInfo, &started) != 0;
  if (!ok) failure = failedTo("start the console runner");
  DeleteProcThreadAttributeList(list);
  if (!ok) return -1;
  CloseHandle(started.hThread);
  const OwnedHandle runner(started.hProcess);
  if (WaitForSingleObject(runner.get(), deadlineMs + runnerMarginMs) == WAIT_TIMEOUT) {
    TerminateProcess(runner.get(), 128 + 9);
    WaitForSingleObject(runner.get(), INFINITE);
  }
  DWORD status = 0;
  GetExitCodeProcess(runner.get(), &status);
  if (status == cannotRun)
    failure = "the console runner could not run its program or read the screen";
  return static_cast<int>(status);
}

std::string screenOf(const std::string& path) {
  std::ifstream in(std::filesystem::path(widePath(path)), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ConsoleRun runOnConsole(const std::vector<std::string>& argv, const std::string& workDir,
                        const std::string& screenPath, int deadlineMs) {
  ConsoleRun run;
  std::vector<std::string> runnerArgs{screenPath, std::to_string(deadlineMs)};
  runnerArgs.insert(runnerArgs.end(), argv.begin(), argv.end());
  run.status = runRunner(runnerArgs, workDir, static_cast<DWORD>(deadlineMs), run.failure);
  if (run.failure.empty()) run.screen = screenOf(screenPath);
  return run;
}

bool consoleShowsCodesAsText(const std::string& screenPath, std::string& failure) {
  failure.clear();
  if (runRunner({screenPath, "--show-code"}, ".", 0, failure) != 0) return false;
  return screenOf(screenPath).find("\x1b[0m") != std::string::npos;
}

}  // namespace sysio::test
