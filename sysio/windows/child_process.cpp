// The Windows twin of posix/child_process.cpp, for the same tests of nodes
// that contend. What differs, and why:
// - Windows cannot copy a running process: spawnChild has no form here
//   (canCopyProcess is false) and a test plays another node by running a
//   built program instead (testsupport's lock_holder, say).
// - A child's number is an entry of a table of process handles, not its
//   process id. A kill is TerminateProcess with exit code 128 + 9, so that
//   waitChild reads a kill as on POSIX; the killed process's handles close
//   and its byte-range locks go with it, as a crashed node's do. A program
//   that ends itself otherwise gives its own exit code, an unhandled
//   exception's code (0xC0000005...) included, as a negative int.
// - Every program starts in a process group of its own, so that stopChild
//   can send it Ctrl-Break (GenerateConsoleCtrlEvent) and nothing else: a
//   new group starts with Ctrl-C ignored, and Windows has no event a program
//   could send for a hang-up, so every stop signal arrives as Ctrl-Break.
//   The event reaches only a child that shares the test's console. Wine 8
//   delivers none: GenerateConsoleCtrlEvent fails there whether or not the
//   test runs on a terminal, so the tests of stop signals have no form
//   under Wine. A lost event is not made a kill: a test of what a program
//   does when stopped must not pass on a program that was never asked.
// - waitChildUsage's times come from GetProcessTimes; Wine keeps no memory
//   counters of a process that has ended, so its peak is 0 there.
// - A file-size limit and inherited ignored signals have no Windows form:
//   startProgram refuses such a setup. A descriptor that setup closes is a
//   standard handle the child is not given (INVALID_HANDLE_VALUE).
// - A program that cannot be started (no such file, no working directory,
//   a capture that cannot be made) is -1 at once, where POSIX hands back a
//   child that ends with 127.

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <string>

#include "sysio/child_process.h"
#include "sysio/windows/handle_table.h"
#include "sysio/windows/wide_path.h"

namespace sysio::test {
namespace {

constexpr DWORD killedStatus = 128 + 9;

struct Child {
  HANDLE process = nullptr;
  DWORD id = 0;
};

HandleTable<Child>& children() {
  static HandleTable<Child> table;
  return table;
}

// Closes what it holds when it goes, so that an early return leaks nothing.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The argument as the child's C runtime splits its command line: quoted
// when it holds a space, a tab or a quote (or is empty), with the
// backslashes before a quote, and before the closing one, doubled.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    out.push_back(c);
    backslashes = 0;
  }
  out.append(2 * backslashes, L'\\');
  out.push_back(L'"');
  return out;
}

// Arguments are not paths this process opens but the text the child is to
// see: the programs take their command line as UTF-16 and make it UTF-8
// (program_arguments.h), so the arguments, UTF-8 here, are made wide from
// UTF-8 and come out as they went in. Bytes that are no UTF-8 cannot pass.
std::wstring commandLineOf(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const std::string& arg : argv) {
    std::wstring wide(arg.size(), L'\0');
    const int n = arg.empty() ? 0
                              : MultiByteToWideChar(CP_UTF8, 0, arg.data(),
                                                    static_cast<int>(arg.size()), wide.data(),
                                                    static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(n));
    if (!line.empty()) line.push_back(L' ');
    line += quoted(wide);
  }
  return line;
}

// Inheritable, so that the child can be given it; only the handles named in
// the start-up's list are inherited, so that two programs started at once
// never hold each other's captures open.
SECURITY_ATTRIBUTES inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

HANDLE capture(const std::string& path) {
  SECURITY_ATTRIBUTES attributes = inheritable();
  // Shared for reading, so that a test can read what the program has
  // written so far, and for removal once the program has ended.
  return CreateFileW(widePath(path).c_str(), GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE emptyInput() {
  SECURITY_ATTRIBUTES attributes = inheritable();
  return CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                     OPEN_EXISTING, 0, nullptr);
}

double secondsOf(const FILETIME& t) {
  const ULARGE_INTEGER ticks{{t.dwLowDateTime, t.dwHighDateTime}};
  return static_cast<double>(ticks.QuadPart) / 1e7;
}

}  // namespace

bool canCopyProcess() { return false; }

int spawnChild(const std::function<int()>&) { return -1; }

int waitChild(int child) {
  const std::optional<Child> c = children().find(child);
  if (!c) return -1;
  WaitForSingleObject(c->process, INFINITE);
  DWORD code = 0;
  const bool known = GetExitCodeProcess(c->process, &code) != 0;
  children().take(child);
  CloseHandle(c->process);
  return known ? static_cast<int>(code) : -1;
}

int waitChildFor(int child, int milliseconds) {
  const std::optional<Child> c = children().find(child);
  if (!c) return -1;
  const DWORD patience = milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds);
  if (WaitForSingleObject(c->process, patience) == WAIT_TIMEOUT)
    killChild(child);
  return waitChild(child);
}

int startProgram(const std::vector<std::string>& argv, const std::string& workDir,
                 const std::string& outPath, const std::string& errPath,
                 const ProgramSetup& setup) {
  if (argv.empty() || setup.fileSizeLimit != 0 || !setup.ignoredSignals.empty()) return -1;
  const OwnedHandle in(emptyInput()), out(capture(outPath)), err(capture(errPath));
  if (!in.valid() || !out.valid() || !err.valid()) return -1;
  HANDLE standard[3] = {in.get(), out.get(), err.get()};
  for (const int fd : setup.closedDescriptors)
    if (fd >= 0 && fd < 3) standard[fd] = INVALID_HANDLE_VALUE;
  std::vector<HANDLE> passed;
  for (const HANDLE h : standard)
    if (h != INVALID_HANDLE_VALUE) passed.push_back(h);

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return -1;
  const bool listed =
      passed.empty() || UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  passed.data(), passed.size() * sizeof(HANDLE),
                                                  nullptr, nullptr) != 0;
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = standard[0];
  info.StartupInfo.hStdOutput = standard[1];
  info.StartupInfo.hStdError = standard[2];
  info.lpAttributeList = passed.empty() ? nullptr : list;
  std::wstring commandLine = commandLineOf(argv);
  PROCESS_INFORMATION started{};
  const bool ok =
      listed && CreateProcessW(widePath(argv[0]).c_str(), commandLine.data(), nullptr, nullptr,
                               !passed.empty(), EXTENDED_STARTUPINFO_PRESENT |
                                                    CREATE_NEW_PROCESS_GROUP,
                               nullptr, widePath(workDir).c_str(), &info.StartupInfo,
                               &started) != 0;
  DeleteProcThreadAttributeList(list);
  if (!ok) return -1;
  CloseHandle(started.hThread);
  return children().add({started.hProcess, started.dwProcessId});
}

void killChild(int child) {
  if (const std::optional<Child> c = children().find(child))
    TerminateProcess(c->process, killedStatus);
}

void stopChild(int child, StopSignal) {
  if (const std::optional<Child> c = children().find(child))
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, c->id);
}

ChildUsage waitChildUsage(int child) {
  const std::optional<Child> c = children().find(child);
  if (!c) return {};
  WaitForSingleObject(c->process, INFINITE);
  FILETIME created{}, exited{}, kernel{}, user{};
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  ChildUsage usage;
  if (GetProcessTimes(c->process, &created, &exited, &kernel, &user) != 0) {
    usage.userSeconds = secondsOf(user);
    usage.systemSeconds = secondsOf(kernel);
  }
  if (GetProcessMemoryInfo(c->process, &memory, sizeof memory) != 0)
    usage.peakResidentKiB = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  usage.status = waitChild(child);
  return usage;
}

}  // namespace sysio::test
