// What a program of this system makes of the process it was started in, on
// Windows (process_guard.h gives the POSIX terms).
//
// - A standard handle that is missing (a scheduled task or a parent that gave
//   none) is opened on NUL, in the C runtime's table and as the process's
//   standard handle at once, so that the console's messages go nowhere rather
//   than fail. A data file could not take its place, as a descriptor number
//   can on POSIX: Windows hands out no standard handle by number. When NUL
//   cannot be opened the process ends at once with status 1.
// - SIGXFSZ has no Windows form: no file-size limit ends a process here.
// - The stop signals are the console's events: Ctrl-C, Ctrl-Break, the
//   window closed, logoff and shutdown. Windows calls the handler on a thread
//   of its own while the program goes on, so the handler first waits for any
//   StopHold (stop_hold.h) to end, then removes the temporaries of pending
//   replacements, writes the terminal's restoring codes and ends the process
//   with status 1 (or as setStopStatus says), running nothing else (as _exit
//   does on POSIX). A process
//   started with Ctrl-C ignored (a parent's SetConsoleCtrlHandler(NULL, TRUE),
//   which children inherit, as nohup's SIGINT) keeps ignoring it: Windows
//   calls no handler for an ignored Ctrl-C. Ctrl-Break cannot be ignored so.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <mutex>
#include <string_view>

#include "sysio/internal/stop_hold.h"
#include "sysio/internal/terminal_restore.h"
#include "sysio/process_guard.h"
#include "sysio/replacement.h"
#include "sysio/stop_notice.h"

namespace sysio {
namespace {

std::atomic<UINT> stopStatus{1};

// Recursive: holds nest.
std::recursive_mutex& stopMutex() {
  static std::recursive_mutex held;
  return held;
}

bool outputWasMissing = false;

bool missing(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h == nullptr || h == INVALID_HANDLE_VALUE;
}

void fillMissingStandardHandles() {
  const DWORD handles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int fd = 0; fd <= 2; ++fd) {
    // The C runtime took its descriptors 0 to 2 from these handles at start.
    if (!missing(handles[fd])) continue;
    if (fd == 1) outputWasMissing = true;
    const int null = _open("NUL", _O_RDWR | _O_BINARY);
    // Nowhere safe to write a message to: end before anything was opened.
    if (null < 0 || (null != fd && _dup2(null, fd) != 0)) TerminateProcess(GetCurrentProcess(), 1);
    if (null != fd) _close(null);
    SetStdHandle(handles[fd], reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
  }
}

BOOL WINAPI stopOnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  // Taken for good: the process ends holding it, so nothing held back
  // starts again after the removal.
  stopMutex().lock();
  removePendingTemporariesNow();
  if (const std::string_view notice = stopNotice(); !notice.empty()) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), notice.data(), static_cast<DWORD>(notice.size()),
              &written, nullptr);
  }
  if (const std::string_view codes = terminalRestoreCodes(); !codes.empty()) {
    DWORD written = 0;  // a short write leaves the rest unsaid
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), codes.data(), static_cast<DWORD>(codes.size()),
              &written, nullptr);
  }
  TerminateProcess(GetCurrentProcess(), stopStatus.load());
  return TRUE;
}

}  // namespace

bool standardOutputWasClosed() { return outputWasMissing; }
void setStopStatus(int status) { stopStatus = static_cast<UINT>(status); }

StopHold::StopHold() { stopMutex().lock(); }
StopHold::~StopHold() { stopMutex().unlock(); }

void guardProcess() {
  fillMissingStandardHandles();
  SetConsoleCtrlHandler(stopOnConsoleEvent, TRUE);
}

// No job control: nothing suspends a console program.
void restoreTerminalOnSuspend() {}
bool takeResumed() { return false; }

}  // namespace sysio
