/*
 * Claims a new directory under the system's temporary path and deletes it on destruction.
 */
#include "testsupport/temp_dir.h"

#include <atomic>
#include <chrono>
#include <random>

namespace testsupport {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("tarvelin-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    // False means the name already exists, so another is tried; other failures throw.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Restores the owner's access, without which removal could fail.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
