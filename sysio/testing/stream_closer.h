#pragma once
// For tests: a stream closed when the scope ends, so that a failed assertion
// leaves no handle open for the next case (on Windows an open handle keeps
// the file from being removed with the test's directory). Threads: as the
// stream it holds.

#include "sysio/stream.h"

namespace sysio::test {

struct StreamCloser {
  Stream* s;
  ~StreamCloser() {
    if (s != nullptr) closeStream(s);
  }
};

}  // namespace sysio::test
