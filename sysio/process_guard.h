#pragma once
// What a program of this system makes of the process it was started in,
// before it opens anything: a scheduled event or a careless shell may hand it
// closed standard descriptors, a file-size limit or a termination signal at
// any moment, and none of them may cost a data file or leave a temporary.
// Threads: call it once, from main, before any other thread exists; the
// handlers it installs are async-signal-safe.

namespace sysio {

// Call first thing in main, once.
//
// - Descriptors 0, 1 and 2 that are closed are opened on the null device, so
//   that no data file can become standard output or error and receive the
//   console's messages. When that is impossible the process ends at once
//   with status 1, before it has touched any file.
// - SIGXFSZ is ignored: a write past a file-size limit then fails with EFBIG
//   and is rolled back or reported like any failed write, instead of ending
//   the process between the two halves of a record.
// - SIGTERM, SIGINT and SIGHUP remove the temporaries of pending replacements
//   and end the process with status 1 (see setStopStatus). A signal the
//   process inherited as ignored (nohup, a background job) stays ignored.
//
// Not thread-safe; the programs are single-threaded.
void guardProcess();

// Whether guardProcess found standard output closed (on Windows: without a
// handle) and put the null device in its place. What is written there goes
// nowhere by the caller's choice, so a write of it that fails (as the
// Windows C runtime's stream does then) is nothing to report.
bool standardOutputWasClosed();

// The status a stop signal ends the process with from now on: 1 unless set,
// 0 for a program whose normal end is a stop signal (one that watches until
// it is stopped). Async-signal-safe to read.
void setStopStatus(int status);

// For a program that redraws a terminal until it is stopped: the codes a
// stop signal writes to standard output before the process ends (show the
// cursor, reset the attributes), so that the shell gets its terminal back as
// it was. Copied, at most 63 bytes (a longer text is refused: false); an
// empty text writes nothing, as before the first call.
bool setTerminalRestore(const char* codes);

// For the same program: a suspension (Ctrl-Z: SIGTSTP, and SIGTTIN and
// SIGTTOU, which stop a background job that uses the terminal) writes those
// codes before the process stops, so that the shell has its cursor back, and
// takeResumed() answers true once after the process was continued, for the
// program to draw again what the shell drew over. A stop signal or the
// suspension writes the codes as far as the terminal takes them within a
// second: one whose output is stopped (Ctrl-S, a stalled ssh session)
// delays neither. Windows has no suspension: there nothing is installed and
// takeResumed() stays false.
void restoreTerminalOnSuspend();
bool takeResumed();

}  // namespace sysio
