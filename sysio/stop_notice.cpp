#include "sysio/stop_notice.h"

#include <atomic>
#include <cstdio>

namespace sysio {
namespace {

char program[32];
char line[400];
std::atomic<std::size_t> lineLength{0};

}  // namespace

void setStopNoticeProgram(const char* name) { std::snprintf(program, sizeof program, "%s", name); }

WaitingFor::WaitingFor(const std::string& path) {
  lineLength.store(0, std::memory_order_release);
  if (program[0] == '\0') return;
  const int n =
      std::snprintf(line, sizeof line, "%s: stopped while waiting for %s\n", program, path.c_str());
  // A path too long for the line is cut; the line still ends.
  if (n < 0) return;
  const std::size_t length = static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1;
  line[length - 1] = '\n';
  lineLength.store(length, std::memory_order_release);
}

WaitingFor::~WaitingFor() { lineLength.store(0, std::memory_order_release); }

std::string_view stopNotice() noexcept {
  return {line, lineLength.load(std::memory_order_acquire)};
}

}  // namespace sysio
