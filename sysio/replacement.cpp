// The host-independent part of replacement.h, built on its three steps.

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
    result.error = streamError(pending.stream, Operation::Write);
    result.error.path = pending.dosTarget;  // not the temporary's name
    abandonReplacement(pending);
    return result;
  }
  result.error = commitReplacement(pending);
  return result;
}

void abandonAllReplacements() { removePendingTemporariesNow(); }

}  // namespace sysio
