#pragma once
// How the reasons of a failed open count, on every host: the host code hands
// errno-style reasons up (Windows' errors translated by host_reason), so one
// classifier serves both. Threads: pure functions.

#include <cerrno>

#include "sysio/error.h"

namespace sysio {

// Reasons another attempt will not mend, reported at once instead of after a
// minute of retries. Everything else (no free handle in the system, an
// interrupted call, a lease, a busy file, a sharing violation) is worth the
// retry policy.
inline bool isLastingOpenError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EEXIST:  // an exclusive create: waiting will not make the file go away
    case EMFILE:  // the process's own limit: nothing it waits for closes a file
    case ENXIO:   // a device without its driver, a FIFO without a reader
    case ENODEV:
    case notRegularFile:
      return true;
    default:
      return false;
  }
}

}  // namespace sysio
