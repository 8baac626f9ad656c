// Replacing a file whole on POSIX hosts: the host's steps of
// replacement_steps.h, which replacement.cpp takes in their order.
//
// A rename over the target is what makes the bulletin appear whole: a node
// that opens it sees the old text or the new, never half of one. But a rename
// puts a new inode under the name, and everything the old inode carried that
// a plain open for writing would have kept must be carried over or avoided:
//
// - A symlink at the path would itself be replaced, leaving the file it named
//   with the old text for good. So the path is walked by hand, every
//   component of it, as the kernel would (target_walk.h), and the temporary
//   is made beside the file at the end, in the directory the walk opened.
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
// The temporaries are made, held by a lock and found stale as on every host
// (replacement_temporaries.cpp); here the lock is an open-file-description
// lock, which dies with the process however it ends, and a writer renames its
// temporary before closing it, so the lock is held for as long as the name
// exists.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "sysio/internal/pending_temporaries.h"
#include "sysio/internal/replacement_steps.h"
#include "sysio/internal/temporary_name.h"
#include "sysio/path_map.h"
#include "sysio/posix/directory_scan.h"
#include "sysio/posix/host_call.h"
#include "sysio/posix/stream_impl.h"
#include "sysio/posix/target_walk.h"
#include "sysio/replacement.h"

namespace sysio {
namespace replacement_steps {
namespace {

// Kept as the bytes unlink takes, for the signal handler.
constinit PendingTemporaries<char> pendingTemps;

mode_t modeForNewFile() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileIdentity identityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

// The host calls of this file, each through the seam; names are relative to
// the target's directory as the walk opened it (see target_walk.h). Each
// gives 0 or the reason.
int statOf(int fd, struct stat& st) {
  return hostCall(Call::Stat, [&] { return ::fstat(fd, &st); });
}

int statOfName(int dir, const std::string& name, struct stat& st) {
  return hostCall(Call::Stat,
                  [&] { return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW); });
}

int release(int fd) {
  return hostRelease([&] { return ::close(fd); });
}

int setMode(int fd, mode_t bits) {
  return hostCall(Call::Stat, [&] { return ::fchmod(fd, bits); });
}

int setOwner(int fd, uid_t owner, gid_t group) {
  return hostCall(Call::Stat, [&] { return ::fchown(fd, owner, group); });
}

// The rename lives in the directory: until the directory is on disk, a power
// loss can bring the old file back under nodes that have already used the
// new one (an index rebuilt, then written to). Best effort, where the host
// lets the run open the directory and sync it: once the rename is made the
// new file is what everyone sees, so a failure here cannot be undone by
// reporting the replacement as failed, which would tell the caller the old
// file stayed.
void syncDirectory(int dir) {
  int fd = -1;
  if (hostCall(Call::Open, fd,
               [&] { return ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }) != 0)
    return;
  hostCall(Call::Sync, [&] { return ::fsync(fd); });
  release(fd);
}

}  // namespace

bool isSeparator(char c) { return c == '/'; }
std::size_t drivePrefixLength(const std::string&) { return 0; }

int inspectTarget(Replacement& out, TargetFacts& facts, Operation& step) {
  WalkedTarget walked;
  step = Operation::Stat;
  if (const int e = walkToTarget(out.targetPath, walked)) {
    // A directory missing on the way is what a create would meet.
    if (isNotFoundError(e)) step = Operation::Create;
    return e;
  }
  out.hostDirectory = walked.directory;
  out.targetPath = walked.directoryPath + walked.name;
  facts.exists = walked.exists;
  step = Operation::Create;
  if (!facts.exists) return 0;
  if (S_ISDIR(walked.st.st_mode)) return EISDIR;
  if (!S_ISREG(walked.st.st_mode)) return EPERM;
  step = Operation::Write;
  if (const int e = hostCall(Call::Stat, [&] {
        return ::faccessat(walked.directory, walked.name.c_str(), W_OK, AT_EACCESS);
      }))
    return e;
  facts.keepsIdentityOnlyInPlace = walked.st.st_nlink > 1;
  return 0;
}

int identityOfOpen(Stream* s, FileIdentity& identity) {
  struct stat st {};
  if (const int e = statOf(s->fd, st)) return e;
  identity = identityOf(st);
  return 0;
}

int identityOfName(const Replacement& out, const std::string& name, FileIdentity& identity) {
  struct stat st {};
  if (const int e = statOfName(out.hostDirectory, name, st)) return e;
  identity = identityOf(st);
  return 0;
}

// A name that is gone is gone at once: unlink keeps no pending state.
bool removalPending(Stream*, int) { return false; }

// The directory the walk reached, not the path again.
void forEachEntryBeside(const Replacement& out, const std::function<void(const char*)>& visit) {
  forEachDirectoryEntryAt(out.hostDirectory, visit);
}

std::string randomSuffix() {
  static_assert(temporarySuffixLength == 6, "six letters or digits");
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Seeded anew in each process, so that copies of one process (fork) do
  // not all try the same names in the same order.
  static std::mt19937 pick;
  static pid_t seededFor = 0;
  if (seededFor != ::getpid()) {
    seededFor = ::getpid();
    pick.seed(std::random_device{}() ^ static_cast<unsigned>(seededFor));
  }
  std::uniform_int_distribution<std::size_t> letter(0, sizeof letters - 2);
  std::string suffix(temporarySuffixLength, ' ');
  for (char& c : suffix) c = letters[letter(pick)];
  return suffix;
}

// Relative to the directory's descriptor, where mkostemp would take a path.
int createNewFile(const Replacement& out, const std::string& name, bool text, Stream*& s) {
  int fd = -1;
  if (const int e = hostCall(Call::Open, fd, [&] {
        return ::openat(out.hostDirectory, name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      }))
    return e;
  s = adoptDescriptor(fd, directoryPrefix(out.targetPath) + name, false, true, text);
  return 0;
}

// Only a regular file is even opened, so that a node planted under such a
// name is never touched, and only one of the running user's own: a name that
// merely looks like a temporary may be another user's file, or a hard link to
// one, which a root run must not remove where the sticky rule would let
// nobody else. What was opened must be what was looked at.
int openIfRemovable(const Replacement& out, const std::string& name, Stream*& s) {
  const int dir = out.hostDirectory;
  struct stat named {
  }, opened{};
  if (const int e = statOfName(dir, name, named)) return e;
  if (!S_ISREG(named.st_mode) || named.st_uid != ::geteuid()) return EPERM;
  int fd = -1;
  if (const int e = hostCall(Call::Open, fd, [&] {
        return ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      }))
    return e;
  s = adoptDescriptor(fd, directoryPrefix(out.targetPath) + name, true, false, false);
  if (statOf(fd, opened) == 0 && sameFile(opened, named)) return 0;
  closeStream(s);
  s = nullptr;
  return ENOENT;
}

int removeName(const Replacement& out, const std::string& name) {
  return hostCall(Call::Remove, [&] { return ::unlinkat(out.hostDirectory, name.c_str(), 0); });
}

int rememberTemporary(const std::string& path) { return pendingTemps.remember(path); }
void forgetTemporary(const std::string& path) { pendingTemps.forget(path); }
bool isPendingTemporary(const std::string& path) { return pendingTemps.isPending(path); }

// The old file's owner, group and permission bits for the temporary.
int takeOverIdentity(const Replacement& pending, Stream* s) {
  const int fd = s->fd;
  struct stat old {};
  if (const int e = statOfName(pending.hostDirectory, baseName(pending.targetPath), old)) {
    if (!isNotFoundError(e)) return e;
    return setMode(fd, modeForNewFile());
  }
  if (S_ISDIR(old.st_mode)) return EISDIR;
  if (!S_ISREG(old.st_mode)) return EPERM;
  // Owner first: a change of owner may clear permission bits set before it.
  if (const int e = setOwner(fd, old.st_uid, old.st_gid)) {
    if (e != EPERM) return e;
    // An unprivileged run may still hand on the group when it belongs to it.
    const int group = setOwner(fd, static_cast<uid_t>(-1), old.st_gid);
    if (group != 0 && group != EPERM) return group;
  }
  return setMode(fd, old.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID));
}

// Renamed within the walk's directory, which is then synced.
int moveIntoPlace(const Replacement& pending, Stream*) {
  const int dir = pending.hostDirectory;
  const std::string temp = baseName(pending.tempPath), target = baseName(pending.targetPath);
  if (const int e = hostCall(Call::Rename,
                             [&] { return ::renameat(dir, temp.c_str(), dir, target.c_str()); }))
    return e;
  syncDirectory(dir);
  return 0;
}

// The target itself, for writing, not emptied (see the top of this file).
// Opened without blocking, so that a FIFO put there since it was looked at
// cannot stop the run, and checked to be a regular file once open.
int openInPlace(Replacement& out, bool text) {
  const std::string name = baseName(out.targetPath);
  int fd = -1;
  if (const int e = hostCall(Call::Open, fd, [&] {
        return ::openat(out.hostDirectory, name.c_str(),
                        O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      }))
    return e;
  struct stat st {};
  // What cannot be seen to be a regular file is refused as one that is not.
  if (statOf(fd, st) != 0 || !S_ISREG(st.st_mode)) {
    release(fd);
    return EPERM;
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
  return hostCall(Call::Sync, [&] { return ::fsync(s->fd); });
}

// Cuts the file where the writing ended. A cut stamps the file with the
// time of day, which would undo a time the caller set (a copy keeps its
// source's), so the time from before the cut is put back where the host lets
// the run. 0 or the errno-style reason.
int cutToWrittenLength(Stream* s) {
  struct stat st {};
  if (const int e = statOf(s->fd, st)) return e;
  if (st.st_size <= s->position) return 0;
  const auto cut = static_cast<off_t>(s->position);
  if (const int e = hostCall(Call::Write, [&] { return ::ftruncate(s->fd, cut); })) return e;
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  hostCall(Call::Time, [&] { return ::futimens(s->fd, times); });
  return 0;
}

void releaseTarget(Replacement& out) {
  // Released as the walk's lookup it was (see target_walk.cpp).
  if (out.hostDirectory >= 0) hostRelease([&] { return ::close(out.hostDirectory); }, Call::Stat);
  out.hostDirectory = -1;
}

}  // namespace replacement_steps

void removePendingTemporariesNow() noexcept {
  // No hook: not safe in a handler.
  replacement_steps::pendingTemps.removeAll([](const char* temp) noexcept { ::unlink(temp); });
}

}  // namespace sysio
