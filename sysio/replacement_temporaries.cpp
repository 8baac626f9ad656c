// A replacement's temporaries, the same on every host: how one is made, held,
// found stale and removed, and how a commit ends it. The host calls beneath
// are each host's (replacement_steps.h).
//
// Each writer holds an exclusive lock on one byte of its temporary for as
// long as the temporary's name exists: the lock dies with the process however
// it ends, and the temporary is closed only once its name has moved or gone.
// A temporary of the same target whose lock another open can take belongs to
// a run that was killed, and the next run removes it. The lock is taken just
// after the temporary is created, so a scan can find a new temporary unlocked
// for that moment: the writer therefore checks, once it holds the lock, that
// the name still leads to its file, and starts over with a new one if a scan
// removed it. A scan in turn removes a name only while it holds the lock and
// the name still leads to the file it locked.

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "sysio/internal/replacement_steps.h"
#include "sysio/internal/stop_hold.h"
#include "sysio/internal/stream_core.h"
#include "sysio/internal/temporary_name.h"
#include "sysio/lock.h"
#include "sysio/path_map.h"

namespace sysio::replacement_steps {
namespace {

// The byte a writer holds its temporary by: one just below 4 GiB, which no
// transfer reaches (lengths are 31-bit) and a lock of the whole file from
// byte 0 with a 32-bit length still covers. A lock on data bytes would not
// do on POSIX: a writer that locks and unlocks its own blocks (a copy does)
// would drop it with the first unlock, since the locks of one open file
// merge there, and its live temporary would pass for a killed run's.
constexpr std::uint32_t tempLockOffset = 0xFFFFFFFE;
constexpr std::uint32_t tempLockLength = 1;
// Names tried for one temporary before the directory counts as full of them.
constexpr int maxNameTries = 100;
// Temporaries made for one replacement while scans of other runs take each
// for stale in the moment before its lock: a few are enough to get past one.
constexpr int maxTemporaries = 3;

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.file == b.file;
}

enum class Named { Yes, No, Unknown };

// Whether name still names the file open on s. Unknown, with reason set, when
// the host could not tell. A refused look at the name is no answer by itself:
// the name may be going (a scan removed it), or the host may be refusing the
// look; only the file's own state tells the first from the second.
Named stillNamed(const Replacement& out, Stream* s, const std::string& name, int& reason) {
  FileIdentity opened, named;
  if ((reason = identityOfOpen(s, opened)) != 0) return Named::Unknown;
  if ((reason = identityOfName(out, name, named)) != 0) {
    if (isNotFoundError(reason)) return Named::No;
    return removalPending(s, reason) ? Named::No : Named::Unknown;
  }
  return sameFile(opened, named) ? Named::Yes : Named::No;
}

// A temporary no live writer holds: its lock is free. The host opens only a
// name it may remove, so that nothing planted under such a name is touched.
void removeIfStale(const Replacement& out, const std::string& name) {
  Stream* s = nullptr;
  if (openIfRemovable(out, name, s) != 0) return;
  int reason = 0;
  if (tryLock(s, tempLockOffset, tempLockLength, LockKind::Shared) &&
      stillNamed(out, s, name, reason) == Named::Yes)
    removeName(out, name);
  closeStream(s);
}

// A new file beside the target under stem and a suffix of its own, as
// mkostemp makes one. 0 with name and s set, or the reason none was made.
int createUniquely(const Replacement& out, const std::string& stem, bool text, std::string& name,
                   Stream*& s) {
  for (int tried = 0; tried < maxNameTries; ++tried) {
    name = stem + randomSuffix();
    if (const int e = createNewFile(out, name, text, s); e != EEXIST) return e;
  }
  return EEXIST;
}

}  // namespace

bool namesDirectory(const std::string& hostPath) { return isSeparator(hostPath.back()); }

std::string directoryPrefix(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && !isSeparator(path[end - 1])) --end;
  if (end == 0) end = drivePrefixLength(path);
  return path.substr(0, end);
}

std::string baseName(const std::string& path) { return path.substr(directoryPrefix(path).size()); }

std::string directoryOf(const std::string& path) {
  std::string prefix = directoryPrefix(path);
  if (prefix.empty()) return ".";
  if (isSeparator(prefix.back()) && prefix.size() > 1 && prefix[prefix.size() - 2] != ':')
    prefix.pop_back();
  return prefix;
}

// Best effort: a temporary that cannot be opened or removed stays.
void removeStaleTemporaries(const Replacement& out) {
  const std::string prefix = directoryPrefix(out.targetPath), base = baseName(out.targetPath);
  std::vector<std::string> candidates;
  forEachEntryBeside(out, [&](const char* entry) {
    if (isTemporaryName(entry, base)) candidates.push_back(entry);
  });
  for (const std::string& name : candidates)
    if (!isPendingTemporary(prefix + name)) removeIfStale(out, name);
}

// A new temporary beside the target, locked and still under its name.
// 0, or the reason none could be made.
int createTemporary(Replacement& out, bool text) {
  const std::string prefix = directoryPrefix(out.targetPath);
  const std::string stem = temporaryStem(baseName(out.targetPath));
  int error = EAGAIN;
  for (int attempt = 0; attempt < maxTemporaries; ++attempt) {
    std::string name;
    Stream* s = nullptr;
    // Stop events wait while the temporary exists on disk but is not yet in
    // the handler's table, so that none can fall between the two.
    const StopHold held;
    if (const int e = createUniquely(out, stem, text, name, s)) return e;
    const std::string temp = prefix + name;
    if (const int e = rememberTemporary(temp)) {
      removeName(out, name);
      closeStream(s);
      return e;
    }
    const LockAttempt locked = tryLock(s, tempLockOffset, tempLockLength, LockKind::Exclusive);
    int reason = 0;
    const Named named = stillNamed(out, s, name, reason);
    if (locked && named == Named::Yes) {
      coreOf(s).givenPath = out.dosTarget;
      out.stream = s;
      out.tempPath = temp;
      return 0;
    }
    error = !locked ? locked.refusal.reason : named == Named::Unknown ? reason : ENOENT;
    // A scan removes a name only under its lock, so while this attempt holds
    // the lock a name the host could not check is still its own.
    if (named == Named::Yes || (locked && named == Named::Unknown)) removeName(out, name);
    forgetTemporary(temp);
    closeStream(s);
  }
  return error;
}

Error commitTemporary(Replacement& pending, Stream* s, Error error) {
  if (!error) error = {Operation::Stat, error.path, takeOverIdentity(pending, s)};
  // The new file must be whole on disk before its name replaces the old one.
  if (!error) error = {Operation::Sync, error.path, syncToDisk(s)};
  if (!error) error = {Operation::Rename, error.path, moveIntoPlace(pending, s)};
  if (error) removeName(pending, baseName(pending.tempPath));
  forgetTemporary(pending.tempPath);
  // Closed only now, so that the lock lasts as long as the temporary's name.
  // The bytes are on disk already: a failing close can lose nothing more.
  closeStream(s);
  return error;
}

void discardTemporary(Replacement& pending) {
  removeName(pending, baseName(pending.tempPath));
  forgetTemporary(pending.tempPath);
}

}  // namespace sysio::replacement_steps
