#include "testsupport/lock_probe.h"

#include <filesystem>

#include "sysio/lock.h"
#include "sysio/stream.h"

namespace testsupport {

bool lockFree(const std::string& hostPath) {
  constexpr std::uint32_t wholeFile = 0xFFFFFFFFu;
  sysio::LockKind kind = sysio::LockKind::Exclusive;
  sysio::Stream* s = sysio::openStream(hostPath.c_str(), "r+b", sysio::Share::DenyNone).stream;
  if (s == nullptr) {
    s = sysio::openStream(hostPath.c_str(), "rb", sysio::Share::DenyNone).stream;
    kind = sysio::LockKind::Shared;
  }
  if (s == nullptr) return true;
  const bool granted = static_cast<bool>(sysio::tryLock(s, 0, wholeFile, kind));
  if (granted) sysio::unlock(s, 0, wholeFile);
  sysio::closeStream(s);
  return granted;
}

std::vector<std::string> lockedFiles(const std::string& dir) {
  std::vector<std::string> held;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && !lockFree(it->path().string()))
      held.push_back(it->path().string());
  }
  return held;
}

}  // namespace testsupport
