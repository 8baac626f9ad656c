#include "sysio/testing/test_limits.h"

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace sysio::test {

bool limitFileSize(std::uint64_t bytes) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

bool dropPrivileges() {
  constexpr uid_t nobody = 65534;
  if (::geteuid() != 0) return true;
  // Root's supplementary groups could still grant access through group bits.
  if (::setgroups(0, nullptr) != 0) return false;
  return ::setgid(nobody) == 0 && ::setuid(nobody) == 0 && ::geteuid() == nobody;
}

bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace sysio::test
