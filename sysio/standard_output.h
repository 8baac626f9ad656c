#pragma once
// Standard output carries a program's results: a listing or a backup that a
// full disk cut short must not end as though it were written whole. As
// coreutils do, the program checks at its end that every write of standard
// output went through and that the close did too. Threads: set up once from
// main, before any other thread exists.

#include <string_view>

namespace sysio {

// Installs, once, an exit hook that flushes and closes standard output. When
// a write of it failed, or the close does, "<program>: write error: <reason>"
// goes to standard error and the process ends with failureStatus instead of
// the status it was ending with. Call it right after guardProcess, so that
// the hook runs after every exit hook installed later (those that close the
// data files among them). program must live for the whole run.
void checkStandardOutputAtExit(const char* program, int failureStatus);

// Writes bytes to standard output through the C library's stream, keeping
// the reason of a failure for the exit hook: a write larger than the
// stream's buffer goes out at once, and its bytes are not kept to be tried
// again at the close.
void putStandardOutput(std::string_view bytes);

// Flushes standard output, keeping the reason of a failure for the exit
// hook: a failed flush leaves the stream's error flag but not why. 0 when
// everything written so far went through, else the reason (EIO when none is
// known), for a caller that must know before it goes on.
int flushStandardOutput();

// For text written to standard output past the C library's stream (the
// fatal-error handler's): a failure it met, with its errno-style reason, told
// at exit as above.
void noteStandardOutputFailure(int reason);

}  // namespace sysio
