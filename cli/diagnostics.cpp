#include "cli/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "cli/exit_status.h"
#include "datafiles/message_path.h"
#include "sysio/standard_output.h"

namespace cli {
namespace {

void vreport(const char* format, va_list args) {
  sysio::flushStandardOutput();  // keep results already printed ahead of the message
  std::fprintf(stderr, "%s: ", programName);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

}  // namespace

std::string shown(const char* path) { return datafiles::shownPath(path, path); }

std::string shown(const datafiles::RecordFile& file) {
  return datafiles::shownPath(file.spelling, file.path);
}

std::string described(const sysio::Error& error) {
  // The path is replaced in a copy, so the caller's error keeps the one it had.
  sysio::Error named = error;
  named.path = shown(error.path.c_str());
  return sysio::errorText(named);
}

void report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vreport(format, args);
  va_end(args);
}

void reportFatalError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vreport(format, args);
  va_end(args);
  std::exit(exitUnusable);
}

}  // namespace cli
