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
    const int reason = lastError(pending.stream);
    result.error = {Operation::Write, pending.dosTarget, reason != 0 ? reason : EIO};
    abandonReplacement(pending);
    return result;
  }
  result.error = commitReplacement(pending);
  return result;
}

}  // namespace sysio
