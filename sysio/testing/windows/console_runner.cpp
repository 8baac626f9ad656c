// console_runner SCREEN DEADLINE_MS PROGRAM [ARG...]: the part of
// console_screen.h that runs on the console itself. A program started on a
// pseudo-console is not handed the console as its standard handles under
// Wine, and only a process attached to a console can read its screen; this
// runner is both. It opens the console it was started on, runs PROGRAM with
// the console as its standard input, output and error, kills it when it is
// still running after DEADLINE_MS, and writes the screen to SCREEN.
// console_runner SCREEN --show-code: writes "ESC[0m" with the
// virtual-terminal mode on instead of running a program, and the screen.
// Exit status: the program's (128 + 9 when killed, 0 for --show-code);
// 120 when the console, SCREEN or the program could not be had.

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sysio/testing/windows/process_start.h"

namespace {

using sysio::test::OwnedHandle;

constexpr int cannotRun = 120;
constexpr DWORD killedStatus = 128 + 9;

std::string utf8(const wchar_t* wide, int length) {
  if (length == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), n, nullptr, nullptr);
  return text;
}

HANDLE openConsole(const wchar_t* name) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inheritable, OPEN_EXISTING, 0, nullptr);
}

// The rows from the top down to the cursor's, each cut after its last
// character that is not a blank.
bool writeScreen(HANDLE screen, const wchar_t* path) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen, &info)) return false;
  std::ofstream out(std::filesystem::path(path), std::ios::binary);
  std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), {0, y},
                                     &read))
      return false;
    const std::size_t end = row.find_last_not_of(L' ', read == 0 ? 0 : read - 1);
    const int kept = end == std::wstring::npos ? 0 : static_cast<int>(end + 1);
    out << utf8(row.data(), kept) << '\n';
  }
  return static_cast<bool>(out.flush());
}

int showCode(HANDLE screen) {
  DWORD mode = 0;
  GetConsoleMode(screen, &mode);
  SetConsoleMode(screen, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  DWORD written = 0;
  WriteFile(screen, "\x1b[0m", 4, &written, nullptr);
  return 0;
}

int runProgram(HANDLE input, HANDLE screen, int argc, wchar_t** argv, DWORD deadlineMs) {
  std::vector<std::string> program;
  for (int i = 3; i < argc; ++i) program.push_back(utf8(argv[i], lstrlenW(argv[i])));
  std::wstring commandLine = sysio::test::commandLineOf(program);
  STARTUPINFOW info{};
  info.cb = sizeof info;
  info.dwFlags = STARTF_USESTDHANDLES;
  info.hStdInput = input;
  info.hStdOutput = screen;
  info.hStdError = screen;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(argv[3], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &info, &started))
    return cannotRun;
  CloseHandle(started.hThread);
  const OwnedHandle process(started.hProcess);
  if (WaitForSingleObject(process.get(), deadlineMs) == WAIT_TIMEOUT) {
    TerminateProcess(process.get(), killedStatus);
    WaitForSingleObject(process.get(), INFINITE);
  }
  DWORD status = cannotRun;
  GetExitCodeProcess(process.get(), &status);
  return static_cast<int>(status);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return cannotRun;
  const bool show = argc == 3 && lstrcmpW(argv[2], L"--show-code") == 0;
  if (argc < 4 && !show) return cannotRun;
  const OwnedHandle input(openConsole(L"CONIN$"));
  const OwnedHandle screen(openConsole(L"CONOUT$"));
  if (!input.valid() || !screen.valid()) return cannotRun;
  const int status = show ? showCode(screen.get())
                          : runProgram(input.get(), screen.get(), argc, argv,
                                       static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  return writeScreen(screen.get(), argv[1]) ? status : cannotRun;
}
