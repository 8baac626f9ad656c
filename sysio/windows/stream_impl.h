#pragma once
// The Windows shape of a Stream, shared by the files of sysio/windows only.

#include <windows.h>

#include <cstdint>
#include <string>

#include "sysio/stream.h"

namespace sysio {

struct Stream {
  void* handle = INVALID_HANDLE_VALUE;  // a HANDLE
  std::int64_t position = 0;
  bool readable = false;
  bool writable = false;
  bool text = false;
  bool atEnd = false;      // a read met the end of the file (or a byte 26 in text)
  bool sawCtrlZ = false;   // text mode: a byte 26 ended the stream for good
  bool failed = false;
  int error = 0;
  int lockError = 0;  // errno-style reason of the last lock attempt's refusal
  std::string hostPath;
  std::string givenPath;  // the DOS path the stream was opened by, for its errors
};

// Wraps a handle that the caller opened into a registered stream.
Stream* adoptHandle(void* handle, const std::string& hostPath, bool readable, bool writable,
                    bool text);

}  // namespace sysio
