// A lookup by path string checks a link and then lets the kernel resolve the
// path again: a directory on the way that another user owns can become a
// link in between, and with fs.protected_symlinks=0 the kernel follows it.
// So each directory is opened relative to the one before with O_NOFOLLOW,
// and what an open found is what the next step stands on. A link is read
// from the directory that holds it and its text walked in its place; only
// links in sticky world-writable directories are judged, there anyone may
// plant one, and sticky entries cannot be swapped by anyone but their owner,
// the directory's owner and root.

#include "sysio/posix/target_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "sysio/path_map.h"
#include "sysio/posix/host_call.h"

namespace sysio {
namespace {

// Links followed at most, as the kernel's own limit.
constexpr int maxLinkHops = 40;
// The longest link text read.
constexpr std::size_t maxLinkText = 4096;

// Pushes the components of path so that the first comes off the back first.
void pushComponents(std::vector<std::string>& todo, const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i <= path.size();) {
    std::size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    if (end > i) parts.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

// A directory on the way is looked up, not opened for its contents: both the
// open and its release are lookups (Stat) of the seam, as a listing is.
// 0 with fd set, or the reason.
int openDirectory(int at, const char* name, int& fd) {
  return hostCall(Call::Stat, fd, [&] {
    return ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  });
}

void release(int fd) {
  hostRelease([&] { return ::close(fd); }, Call::Stat);
}

// The kernel's protected-symlinks rule, for a link of owner in directory.
bool mayFollow(int directory, uid_t owner) {
  struct stat dir {};
  if (hostCall(Call::Stat, [&] { return ::fstat(directory, &dir); }) != 0) return false;
  const bool anyoneMayPlant = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  return !anyoneMayPlant || owner == ::geteuid() || owner == dir.st_uid;
}

// The walk's place: the directory open and its path as walked.
class Place {
 public:
  ~Place() {
    if (fd_ >= 0) release(fd_);
  }
  // 0 or the reason; the place stays where it was on failure.
  int enter(int at, const char* name, std::string path) {
    int next = -1;
    if (const int e = openDirectory(at, name, next)) return e;
    if (fd_ >= 0) release(fd_);
    fd_ = next;
    path_ = std::move(path);
    return 0;
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // The descriptor, now the caller's.
  int take() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
  std::string path_;
};

// path, "dir/" or "", without its last component: a real directory reached
// without links, so its parent by name is its parent on disk.
std::string parentOf(const std::string& path) {
  if (path.empty() || path.ends_with("../")) return path + "../";
  if (path == "/") return path;
  const std::size_t slash = path.rfind('/', path.size() - 2);
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

int walkToTarget(const std::string& path, WalkedTarget& out) {
  out = WalkedTarget{};
  const bool absolute = !path.empty() && path.front() == '/';
  Place place;
  if (const int e = place.enter(AT_FDCWD, absolute ? "/" : ".", absolute ? "/" : "")) return e;
  std::vector<std::string> todo;
  pushComponents(todo, path);
  if (todo.empty()) return EISDIR;
  for (int hops = 0; !todo.empty();) {
    const std::string part = todo.back();
    todo.pop_back();
    const bool last = todo.empty();
    if (part == "." || part == "..") {
      if (last) return EISDIR;
      if (part == "..") {
        if (const int e = place.enter(place.fd(), "..", parentOf(place.path()))) return e;
      }
      continue;
    }
    struct stat st {};
    if (const int e = hostCall(Call::Stat, [&] {
          return ::fstatat(place.fd(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW);
        })) {
      if (!last || !isNotFoundError(e)) return e;
      out.name = part;
      break;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++hops > maxLinkHops) return ELOOP;
      if (!mayFollow(place.fd(), st.st_uid)) return EACCES;
      char to[maxLinkText];
      ssize_t n = 0;
      if (const int e = hostCall(
              Call::Stat, n, [&] { return ::readlinkat(place.fd(), part.c_str(), to, sizeof to); }))
        return e;
      if (n == 0) return ENOENT;
      if (static_cast<std::size_t>(n) == sizeof to) return ENAMETOOLONG;
      const std::string text(to, static_cast<std::size_t>(n));
      if (last && text.back() == '/') return EISDIR;  // names a directory only
      pushComponents(todo, text);
      if (todo.empty()) return EISDIR;  // a link to "/"
      if (text.front() == '/') {
        if (const int e = place.enter(AT_FDCWD, "/", "/")) return e;
      }
      continue;
    }
    if (last) {
      out.name = part;
      out.exists = true;
      out.st = st;
      break;
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (const int e = place.enter(place.fd(), part.c_str(), place.path() + part + "/")) {
      // Made a link or something else since it was looked at: look again.
      if ((e != ENOTDIR && e != ELOOP) || ++hops > maxLinkHops) return e;
      todo.push_back(part);
    }
  }
  out.directoryPath = place.path();
  out.directory = place.take();
  return 0;
}

}  // namespace sysio
