/*
 * Formats a failure message into a bounded buffer, prints it and ends the process; vsnprintf cuts
 * text beyond 1023 characters.
 */
#include "bbsdata/fatal_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "sysio/console.h"

namespace bbsdata {

void defaultFatalError(const char* format, ...) {
  constexpr std::size_t capacity = 1024;
  auto message = std::make_unique<char[]>(capacity);
  va_list args;
  va_start(args, format);
  std::vsnprintf(message.get(), capacity, format, args);
  va_end(args);
  sysio::writeStandardOutput(message.get());
  // exit does not unwind this frame, so the buffer is released by hand.
  message.reset();
  std::exit(1);
}

}  // namespace bbsdata
