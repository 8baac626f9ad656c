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
//   child that ends with 127; childFailure says which step failed and the
//   host's error. Under Wine a start or a wait can be refused while the host
//   is short of memory or the session is busy: a start refused for such a
//   passing reason is tried again a few times before it counts as failed.

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <string>

#include "sysio/testing/child_process.h"
#include "sysio/testing/windows/process_start.h"
#include "sysio/windows/handle_table.h"
#include "sysio/windows/wide_path.h"

namespace sysio::test {
namespace {

constexpr DWORD killedStatus = 128 + 9;

thread_local std::string lastFailure;

// -1, with the step and the host's last error kept for childFailure.
int failed(const std::string& step, DWORD error = GetLastError()) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string words = n > 0 ? std::string(text, n) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
    words.pop_back();
  lastFailure = step + ": Windows error " + std::to_string(error) +
                (words.empty() ? std::string() : " (" + words + ")");
  return -1;
}

// What a busy host refuses for a moment; every other refusal (no such
// program, no directory, no access, a bad image) stays as it is. Wine refuses
// a start with an internal error now and then while its server is busy (seen
// with 26 test programs at once under a load average over 20); the program
// never ran, so starting it again repeats nothing.
bool passing(DWORD error) {
  switch (error) {
    case ERROR_INTERNAL_ERROR:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_TOO_MANY_OPEN_FILES:
      return true;
    default:
      return false;
  }
}

struct Child {
  HANDLE process = nullptr;
  DWORD id = 0;
};

HandleTable<Child>& children() {
  static HandleTable<Child> table;
  return table;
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

namespace {

std::string childName(int child) { return "child " + std::to_string(child); }

// The exit code of a process known to have ended, and the child forgotten.
// A wait that failed leaves no code to read (GetExitCodeProcess would say
// STILL_ACTIVE, 259, as if that were the program's), so it is -1 with why.
int reap(int child, const Child& c, DWORD waited) {
  const DWORD waitError = waited == WAIT_OBJECT_0 ? ERROR_SUCCESS : GetLastError();
  DWORD code = 0;
  const bool known = waited == WAIT_OBJECT_0 && GetExitCodeProcess(c.process, &code) != 0;
  const DWORD codeError = known ? ERROR_SUCCESS : GetLastError();
  children().take(child);
  CloseHandle(c.process);
  if (waited != WAIT_OBJECT_0) return failed("waiting for " + childName(child), waitError);
  return known ? static_cast<int>(code)
               : failed("reading the exit code of " + childName(child), codeError);
}

}  // namespace

int waitChild(int child) {
  lastFailure.clear();
  const std::optional<Child> c = children().find(child);
  if (!c) return failed(childName(child) + " is not waiting to be reaped", ERROR_INVALID_HANDLE);
  return reap(child, *c, WaitForSingleObject(c->process, INFINITE));
}

int waitChildFor(int child, int milliseconds) {
  lastFailure.clear();
  const std::optional<Child> c = children().find(child);
  if (!c) return failed(childName(child) + " is not waiting to be reaped", ERROR_INVALID_HANDLE);
  const DWORD patience = milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds);
  if (WaitForSingleObject(c->process, patience) == WAIT_TIMEOUT) killChild(child);
  return waitChild(child);
}

std::string childFailure() { return lastFailure; }

int startProgram(const std::vector<std::string>& argv, const std::string& workDir,
                 const std::string& outPath, const std::string& errPath,
                 const ProgramSetup& setup) {
  lastFailure.clear();
  if (argv.empty()) return failed("starting a program", ERROR_INVALID_PARAMETER);
  if (setup.fileSizeLimit != 0 || !setup.ignoredSignals.empty())
    return failed("a file-size limit or an ignored signal for " + argv[0], ERROR_NOT_SUPPORTED);
  const OwnedHandle in(emptyInput());
  if (!in.valid()) return failed("opening NUL for the standard input of " + argv[0]);
  const OwnedHandle out(capture(outPath));
  if (!out.valid()) return failed("creating " + outPath);
  const OwnedHandle err(capture(errPath));
  if (!err.valid()) return failed("creating " + errPath);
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
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
    return failed("preparing the handles of " + argv[0]);
  const bool listed =
      passed.empty() ||
      UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, passed.data(),
                                passed.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = standard[0];
  info.StartupInfo.hStdOutput = standard[1];
  info.StartupInfo.hStdError = standard[2];
  info.lpAttributeList = passed.empty() ? nullptr : list;
  PROCESS_INFORMATION started{};
  bool ok = false;
  DWORD error = listed ? ERROR_SUCCESS : GetLastError();
  for (int attempt = 0; listed && !ok; ++attempt) {
    // CreateProcessW may write into the command line, so each try has its own.
    std::wstring commandLine = commandLineOf(argv);
    ok = CreateProcessW(widePath(argv[0]).c_str(), commandLine.data(), nullptr, nullptr,
                        !passed.empty(), EXTENDED_STARTUPINFO_PRESENT | CREATE_NEW_PROCESS_GROUP,
                        nullptr, widePath(workDir).c_str(), &info.StartupInfo, &started) != 0;
    if (ok) break;
    error = GetLastError();
    if (!passing(error) || attempt == 4) break;
    Sleep(10u << attempt);
  }
  DeleteProcThreadAttributeList(list);
  if (!ok) return failed((listed ? "starting " : "listing the handles of ") + argv[0], error);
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
