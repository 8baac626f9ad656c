#include "sysio/internal/terminal_restore.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "sysio/process_guard.h"

namespace sysio {
namespace {

char restoreCodes[64];
std::atomic<std::size_t> restoreLength{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free, "read from a stop handler");

}  // namespace

bool setTerminalRestore(const char* codes) {
  const std::size_t n = std::strlen(codes);
  if (n >= sizeof restoreCodes) return false;
  restoreLength.store(0);
  std::memcpy(restoreCodes, codes, n);
  restoreLength.store(n);
  return true;
}

std::string_view terminalRestoreCodes() noexcept { return {restoreCodes, restoreLength.load()}; }

}  // namespace sysio
