#pragma once
// What a stop signal says before the process ends when it came during a
// wait for a file: "tarvelin: stopped while waiting for PATH", so that the
// cron mail of a run that timeout ended says why, where it held only
// "Waiting: ...". The line sits in a fixed buffer whose length is stored
// only once its bytes are, as terminal_restore.h keeps its codes, so that a
// handler reading it at any moment finds the whole line or none.
// Threads: set from the program's one thread; read from any thread or handler.

#include <string>
#include <string_view>

namespace sysio {

// The program's name for the line; call once from main. Without it no line
// is kept.
void setStopNoticeProgram(const char* program);

// A wait for the file at path (as the host spells it) for as long as the
// object lives. Waits do not nest: a later one takes the line over.
class WaitingFor {
 public:
  explicit WaitingFor(const std::string& path);
  ~WaitingFor();
  WaitingFor(const WaitingFor&) = delete;
  WaitingFor& operator=(const WaitingFor&) = delete;
};

// The line with its line end while a wait runs, else empty.
std::string_view stopNotice() noexcept;

}  // namespace sysio
