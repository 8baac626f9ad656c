#include "datafiles/fatal_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "sysio/console.h"

namespace datafiles {

std::string fatalMessage(const char* format, va_list args) {
  constexpr std::size_t capacity = 1024;
  auto message = std::make_unique<char[]>(capacity);
  std::vsnprintf(message.get(), capacity, format, args);
  return message.get();
}

void defaultFatalError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = fatalMessage(format, args);
  va_end(args);
  sysio::writeStandardOutput(message.c_str());
  std::string().swap(message);  // freed before exit(), which unwinds nothing
  std::exit(1);
}

}  // namespace datafiles
