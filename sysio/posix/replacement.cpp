// Replacing a file whole on POSIX hosts: the host's steps of
// replacement_steps.h, which replacement.cpp takes in their order.
//
// A rename over the target is what makes the bulletin appear whole: a node
// that opens it sees the old text or the new, never half of one. But a rename
// puts a new inode under the name, and everything the old inode carried that
// a plain open for writing would have kept must be carried over or avoided:
//
// - A symlink at the path would itself be replaced, leaving the file it named
//   with the old text for good. So the last component is followed by hand, as
//   the kernel would, and the temporary is made beside the file at the end.
//   The kernel's protected-symlinks rule is applied on the way: in a sticky
//   world-writable directory (/tmp) anyone may plant a link, and a root run
//   that followed it would write wherever its planter chose.
// - Owner and group are given back with fchown: root's scheduled run must not
//   leave the BBS's user a bulletin it can no longer read. Setuid and setgid
//   never carry over: the new bytes are not the program someone made setuid.
// - A second hard link cannot follow a rename, and a directory the run may
//   not write takes no temporary although the file itself may be writable:
//   there the file is rewritten in place, as a plain open would do. It is cut
//   to its new length only at the end, so that a copy of a file onto itself
//   under another name reads each block before writing it back unchanged.
// - Only a regular file is replaced: a rename over a FIFO, a socket or a
//   device node (a sysop's `bbsdata copy X /dev/full` as root) would remove
//   a node the rest of the machine relies on.
//
// Each writer holds an exclusive lock on one byte of its temporary for as
// long as the temporary exists (an open-file-description lock, which dies
// with the process however it ends). A temporary of the same target whose
// lock another open can take belongs to a run that was killed, and the next
// run removes it. The lock is taken just after the temporary is created, so
// a scan can find a new temporary unlocked for that moment: the writer
// therefore checks, once it holds the lock, that the name still leads to its
// file, and starts over with a new one if a scan removed it. A scan in turn
// removes a name only while it holds the lock and the name still leads to
// the file it locked; a writer renames its temporary before closing it, so
// the lock is held for as long as the name exists.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sysio/lock.h"
#include "sysio/path_map.h"
#include "sysio/pending_temporaries.h"
#include "sysio/posix/directory_scan.h"
#include "sysio/posix/host_call.h"
#include "sysio/posix/stop_hold.h"
#include "sysio/posix/stream_impl.h"
#include "sysio/replacement.h"
#include "sysio/replacement_steps.h"
#include "sysio/temporary_name.h"

namespace sysio {
namespace replacement_steps {
namespace {

// Kept as the bytes unlink takes, for the signal handler.
constinit PendingTemporaries<char> pendingTemps;

// The byte a writer holds its temporary by: one just below 4 GiB, which no
// transfer reaches (lengths are 31-bit) and a lock of the whole file from
// byte 0 with a 32-bit length still covers. A lock on data bytes would not
// do: a writer that locks and unlocks its own blocks (a copy does) would drop
// it with the first unlock, since locks of one open file merge, and its live
// temporary would pass for a killed run's.
constexpr std::uint32_t tempLockOffset = 0xFFFFFFFE;
constexpr std::uint32_t tempLockLength = 1;
// Links followed at most, as the kernel's own limit.
constexpr int maxLinkHops = 40;
// The longest link text read.
constexpr std::size_t maxLinkText = 4096;

mode_t modeForNewFile() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// "dir/" of "dir/name", "" of "name".
std::string directoryPrefix(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string baseName(const std::string& path) {
  return path.substr(directoryPrefix(path).size());
}

// The directory to stat, opendir or create in: "." for a bare name.
std::string directoryOf(const std::string& path) {
  const std::string prefix = directoryPrefix(path);
  return prefix.empty() ? "." : prefix;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The host calls of this file, each through the seam.
int statOf(int fd, struct stat& st) {
  return hostCall(Call::Stat, [&] { return ::fstat(fd, &st); });
}

int statOfName(const std::string& path, struct stat& st) {
  return hostCall(Call::Stat, [&] { return ::lstat(path.c_str(), &st); });
}

int removeName(const std::string& path) {
  return hostCall(Call::Remove, [&] { return ::unlink(path.c_str()); });
}

int release(int fd) {
  return hostRelease([&] { return ::close(fd); });
}

enum class Named { Yes, No, Unknown };

// Whether path still names the file open on fd. Unknown, with errno set, when
// the host could not tell.
Named stillNamed(int fd, const std::string& path) {
  struct stat opened {}, named {};
  if (statOf(fd, opened) != 0) return Named::Unknown;
  if (statOfName(path, named) != 0) return isNotFoundError(errno) ? Named::No : Named::Unknown;
  return sameFile(opened, named) ? Named::Yes : Named::No;
}

// The kernel's protected-symlinks rule, for the link at path.
bool mayFollow(const std::string& path, const struct stat& link) {
  struct stat dir {};
  const std::string directory = directoryOf(path);
  if (hostCall(Call::Stat, [&] { return ::stat(directory.c_str(), &dir); }) != 0) return false;
  const bool anyoneMayPlant = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  return !anyoneMayPlant || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// Follows the symlinks at the end of path. Afterwards path names what a
// write would reach, exists tells whether something is there (st describes
// it); 0 or the errno-style reason for stopping.
int followLinks(std::string& path, struct stat& st, bool& exists) {
  exists = false;
  for (int hops = 0;; ++hops) {
    if (statOfName(path, st) != 0) return isNotFoundError(errno) ? 0 : errno;
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return 0;
    }
    if (hops == maxLinkHops) return ELOOP;
    if (!mayFollow(path, st)) return EACCES;
    char to[maxLinkText];
    const ssize_t n = hostCall(Call::Stat, [&] { return ::readlink(path.c_str(), to, sizeof to); });
    if (n < 0) return errno;
    if (n == 0) return ENOENT;
    if (static_cast<std::size_t>(n) == sizeof to) return ENAMETOOLONG;
    const std::string next(to, static_cast<std::size_t>(n));
    path = next.front() == '/' ? next : directoryPrefix(path) + next;
  }
}

// A temporary no live writer holds: its lock is free. Only a regular file is
// even opened, so that a node planted under such a name is never touched,
// and only one of the running user's own: a name that merely looks like a
// temporary may be another user's file, or a hard link to one, which a root
// run must not remove where the sticky rule would let nobody else.
void removeIfStale(const std::string& path) {
  struct stat named {}, opened {};
  if (statOfName(path, named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid())
    return;
  const int fd = hostCall(Call::Open, [&] {
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  });
  if (fd < 0) return;
  Stream* s = adoptDescriptor(fd, path, true, false, false);
  if (statOf(fd, opened) == 0 && sameFile(opened, named) &&
      tryLock(s, tempLockOffset, tempLockLength, LockKind::Shared) &&
      stillNamed(fd, path) == Named::Yes)
    removeName(path);
  closeStream(s);
}

// 0 or the reason.
int setMode(int fd, mode_t bits) {
  return hostCall(Call::Stat, [&] { return ::fchmod(fd, bits); }) == 0 ? 0 : errno;
}

// 0, or -1 with errno set.
int setOwner(int fd, uid_t owner, gid_t group) {
  return hostCall(Call::Stat, [&] { return ::fchown(fd, owner, group); });
}

// The old file's owner, group and permission bits for the temporary.
int takeOverIdentity(int fd, const std::string& target) {
  struct stat old {};
  if (statOfName(target, old) != 0) {
    if (!isNotFoundError(errno)) return errno;
    return setMode(fd, modeForNewFile());
  }
  if (S_ISDIR(old.st_mode)) return EISDIR;
  if (!S_ISREG(old.st_mode)) return EPERM;
  // Owner first: a change of owner may clear permission bits set before it.
  if (setOwner(fd, old.st_uid, old.st_gid) != 0) {
    if (errno != EPERM) return errno;
    // An unprivileged run may still hand on the group when it belongs to it.
    if (setOwner(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM) return errno;
  }
  return setMode(fd, old.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID));
}

// The rename lives in the directory: until the directory is on disk, a power
// loss can bring the old file back under nodes that have already used the
// new one (an index rebuilt, then written to). Best effort, where the host
// lets the run open the directory and sync it: once the rename is made the
// new file is what everyone sees, so a failure here cannot be undone by
// reporting the replacement as failed, which would tell the caller the old
// file stayed.
void syncDirectoryOf(const std::string& path) {
  const std::string directory = directoryOf(path);
  const int fd = hostCall(Call::Open, [&] {
    return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (fd < 0) return;
  hostCall(Call::Sync, [&] { return ::fsync(fd); });
  release(fd);
}

}  // namespace

bool namesDirectory(const std::string& hostPath) { return hostPath.back() == '/'; }

int inspectTarget(Replacement& out, TargetFacts& facts, Operation& step) {
  struct stat st {};
  step = Operation::Stat;
  if (const int e = followLinks(out.targetPath, st, facts.exists)) return e;
  step = Operation::Create;
  if (namesDirectory(out.targetPath)) return EISDIR;  // a link to "dir/"
  if (!facts.exists) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EPERM;
  step = Operation::Write;
  if (hostCall(Call::Stat, [&] {
        return ::faccessat(AT_FDCWD, out.targetPath.c_str(), W_OK, AT_EACCESS);
      }) != 0)
    return errno;
  facts.keepsIdentityOnlyInPlace = st.st_nlink > 1;
  return 0;
}

// Best effort: a temporary that cannot be opened or removed stays.
void removeStaleTemporaries(const std::string& target) {
  const std::string prefix = directoryPrefix(target), base = baseName(target);
  std::vector<std::string> candidates;
  const std::string directory = directoryOf(target);
  forEachDirectoryEntry(directory, [&](const char* entry) {
    if (isTemporaryName(entry, base)) candidates.push_back(prefix + entry);
  });
  for (const std::string& temp : candidates)
    if (!pendingTemps.isPending(temp)) removeIfStale(temp);
}

// A new temporary beside the target, locked and still under its name.
// 0, or the reason none could be made.
int createTemporary(Replacement& out, bool text) {
  static_assert(temporarySuffixLength == 6, "mkostemp fills in six");
  const std::string pattern =
      directoryPrefix(out.targetPath) + temporaryStem(baseName(out.targetPath)) + "XXXXXX";
  // A scan of another run can take a new temporary for stale in the moment
  // before its lock; a few fresh names are enough to get past one.
  int error = EAGAIN;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string temp = pattern;
    // Stop signals wait while the temporary exists on disk but is not yet in
    // the handler's table, so that none can fall between the two.
    const StopHold held;
    const int fd = hostCall(Call::Open, [&] { return ::mkostemp(temp.data(), O_CLOEXEC); });
    if (fd < 0) return errno;
    if (const int e = pendingTemps.remember(temp)) {
      removeName(temp);
      release(fd);
      return e;
    }
    Stream* s = adoptDescriptor(fd, temp, false, true, text);
    const LockAttempt locked = tryLock(s, tempLockOffset, tempLockLength, LockKind::Exclusive);
    const Named named = stillNamed(fd, temp);
    if (locked && named == Named::Yes) {
      s->givenPath = out.dosTarget;
      out.stream = s;
      out.tempPath = temp;
      return 0;
    }
    error = !locked ? locked.refusal.reason : named == Named::Unknown ? errno : ENOENT;
    // A scan removes a name only under its lock, so while this attempt holds
    // the lock a name the host could not check is still its own.
    if (named == Named::Yes || (locked && named == Named::Unknown)) removeName(temp);
    pendingTemps.forget(temp);
    closeStream(s);
  }
  return error;
}

// The target itself, for writing, not emptied (see the top of this file).
// Opened without blocking, so that a FIFO put there since it was looked at
// cannot stop the run, and checked to be a regular file once open.
int openInPlace(Replacement& out, bool text) {
  const int fd = hostCall(Call::Open, [&] {
    return ::open(out.targetPath.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  });
  if (fd < 0) return errno;
  struct stat st {};
  if (statOf(fd, st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = S_ISREG(st.st_mode) ? errno : EPERM;
    release(fd);
    return e;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  out.stream = adoptDescriptor(fd, out.targetPath, false, true, text);
  out.stream->givenPath = out.dosTarget;
  out.inPlace = true;
  return 0;
}

// Where the temporary cannot be created though the target exists.
bool directoryRefusesNewFiles(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

int syncToDisk(Stream* s) {
  return hostCall(Call::Sync, [&] { return ::fsync(s->fd); }) == 0 ? 0 : errno;
}

// Cuts the file where the writing ended. A cut stamps the file with the
// time of day, which would undo a time the caller set (a copy keeps its
// source's), so the time from before the cut is put back where the host lets
// the run. 0 or the errno-style reason.
int cutToWrittenLength(Stream* s) {
  struct stat st {};
  if (statOf(s->fd, st) != 0) return errno;
  if (st.st_size <= s->position) return 0;
  const auto cut = static_cast<off_t>(s->position);
  if (hostCall(Call::Write, [&] { return ::ftruncate(s->fd, cut); }) != 0) return errno;
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  hostCall(Call::Time, [&] { return ::futimens(s->fd, times); });
  return 0;
}

Error commitTemporary(Replacement& pending, Stream* s, Error error) {
  if (!error) error = {Operation::Stat, error.path, takeOverIdentity(s->fd, pending.targetPath)};
  // The new file must be whole on disk before its name replaces the old one.
  if (!error) error = {Operation::Sync, error.path, syncToDisk(s)};
  if (!error && hostCall(Call::Rename, [&] {
                  return ::rename(pending.tempPath.c_str(), pending.targetPath.c_str());
                }) != 0)
    error = {Operation::Rename, error.path, errno};
  if (!error) syncDirectoryOf(pending.targetPath);
  if (error) removeName(pending.tempPath);
  pendingTemps.forget(pending.tempPath);
  // Closed only now, so that the lock lasts as long as the temporary's name.
  // The bytes are on disk already: a failing close can lose nothing more.
  closeStream(s);
  return error;
}

void discardTemporary(const std::string& tempPath) {
  removeName(tempPath);
  pendingTemps.forget(tempPath);
}

}  // namespace replacement_steps

void removePendingTemporariesNow() noexcept {
  // No hook: not safe in a handler.
  replacement_steps::pendingTemps.removeAll([](const char* temp) noexcept { ::unlink(temp); });
}

}  // namespace sysio
