// The handshake by a file that appears (child_process.h): the same on every
// host, through the standard library.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "sysio/testing/child_process.h"

namespace sysio::test {

void raiseFlag(const std::string& path) {
  // Appending creates a missing file and leaves one that is there as it is.
  std::ofstream(path, std::ios::app);
}

bool awaitFlag(const std::string& path, int milliseconds) {
  std::error_code ignored;
  for (int waited = 0; !std::filesystem::exists(path, ignored); ++waited) {
    if (waited == milliseconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace sysio::test
