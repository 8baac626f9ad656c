/*
 * Folds Win32 error codes into errno-style reasons through one stateless switch; several codes
 * share a result, so the original code cannot be recovered from it.
 */
#include "sysio/windows/host_reason.h"

#include <windows.h>

#include <cerrno>

#include "sysio/error.h"

namespace sysio {

int reasonOf(unsigned long winError) {
  switch (winError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    // Kept apart from EACCES, though heldOpenElsewhere in replacement.cpp retries a rename on
    // either.
    case ERROR_SHARING_VIOLATION:
      return sharingViolation;
    // tryLock rewrites ERROR_IO_PENDING to this code, since it has no case here and would become
    // EIO.
    case ERROR_LOCK_VIOLATION:
      return EAGAIN;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return EIO;
  }
}

}  // namespace sysio
