// The host-independent part of replacement.h, built on its three steps.

#include <cerrno>

#include "sysio/replacement.h"

namespace sysio {

WholeReplacement replaceWhole(const char* dosTarget, const char* mode, std::string_view bytes) {
  WholeReplacement result;
  Replacement pending;
  const OpenResult begun = beginReplacement(dosTarget, mode, pending);
  if (begun.stream == nullptr) {
    result.error = begun.error;
    return result;
  }
  result.opened = true;
  if (write(pending.stream, bytes.data(), bytes.size()) != bytes.size()) {
    result.error = lastError(pending.stream) != 0 ? lastError(pending.stream) : EIO;
    abandonReplacement(pending);
    return result;
  }
  result.error = commitReplacement(pending);
  return result;
}

}  // namespace sysio
