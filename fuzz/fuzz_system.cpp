#include "fuzz/fuzz_system.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "datafiles/byte_locks.h"
#include "datafiles/catalogue.h"
#include "datafiles/fatal_error.h"
#include "sysio/retry_policy.h"
#include "sysio/stream.h"
#include "testsupport/temp_dir.h"

namespace fuzz {
namespace {

int fatalErrors = 0;

void countFatalError(const char* /*format*/, ...) { ++fatalErrors; }

std::string makeScratch() {
  static testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "MWORK");
  std::snprintf(datafiles::systemDir, sizeof datafiles::systemDir, "%s", dir.str().c_str());
  datafiles::shareActive = 1;
  datafiles::fatalError = countFatalError;
  // Nothing else runs in the scratch directory: a refused attempt is a fault.
  sysio::setRetryPolicy({1, 0});
  return dir.str();
}

}  // namespace

const std::string& scratchDir() {
  // Initialised once; later inputs reuse the directory and overwrite its files.
  static const std::string dir = makeScratch();
  return dir;
}

std::string scratchPath(const std::string& relative) {
  return (std::filesystem::path(scratchDir()) / relative).string();
}

int fatalErrorCount() { return fatalErrors; }
void clearFatalErrors() { fatalErrors = 0; }

void closeCatalogue() {
  datafiles::closeDataFiles();
  sysio::closeAllStreams();
}

void propertyFailed(const char* what) {
  // stderr is unbuffered, so the message is out before abort, which need not flush streams.
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace fuzz
