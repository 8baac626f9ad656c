// Replacing a file whole on Windows: the host's steps of replacement_steps.h,
// which replacement.cpp takes in their order.
//
// ReplaceFileW puts the temporary under the target's name, so that a node
// that opens the file sees the old text or the new, never half of one, and
// hands the new file what the old one carried: its attributes and its
// security descriptor, where the host keeps them (ReplaceFileW does on NTFS;
// attributes are handed on here as well, for hosts whose ReplaceFileW does
// not). A target that does not exist yet is reached by MoveFileExW with
// MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH instead, and gets what
// a new file in its directory gets. Against the POSIX twin:
//
// - A target that another program holds open without delete sharing cannot
//   be replaced until it closes it: a node reading the old bulletin, say. That
//   refusal (a sharing violation, access denied, or ReplaceFileW's "the
//   replaced file could not be removed") passes, so it is tried again under
//   the retry policy, and the operator is told when the wait begins, as of an
//   open's. Each attempt first opens the old file for deleting, as the move
//   must: Wine's ReplaceFileW leaves an empty rfXXXX.tmp beside the target at
//   every refusal, which a wait would pile up. Should ReplaceFileW have
//   removed the old file and failed to move the new one in, the temporary is
//   moved to the name all the same.
// - A reparse point at the target (a symbolic link, a junction's file) is not
//   followed by hand, as POSIX links are: the target is rewritten in place
//   through it, as a plain open would, and the link stays what it was. So is
//   a file with a second hard link, which a rename could not keep, and one in
//   a directory that takes no new file.
// - A target that is not a file on disk (a device such as NUL or COM1) is
//   refused, as is one marked read-only: a plain open could not write it.
// - Owners and permission bits have no Windows form; the security descriptor
//   stands for both.
//
// In place, the file is cut to its new length only at the end, so that a
// copy of a file onto itself under another name reads each block before
// writing it back unchanged.
//
// Each writer holds an exclusive lock on one byte of its temporary while it
// writes it; the lock dies with the handle, however the process ends. A
// temporary of the same target whose lock another handle can take belongs to
// a run that was killed, and the next run removes it. Every handle of a
// temporary shares reading, writing and deleting, so that a scan of another
// run meets no share mode. ReplaceFileW, though, refuses a replacement that
// any handle holds open, however it shares (Wine's does, and Windows promises
// nothing better): so the writer closes its handle, and its lock ends, a
// moment before the name moves. A scan of another run that falls into that
// moment and removes the temporary makes this commit fail with the old file
// in place (Rename, ENOENT): a lost run, never a half file. A scan that
// merely holds the temporary open then is a sharing violation, waited for as
// above. A scan can also find a new temporary
// unlocked for the moment before its lock is taken: the writer therefore
// checks, once it holds the lock, that the name still leads to its file, and
// starts over with a new one if a scan removed it. A scan in turn removes a
// name only while it holds the lock and the name still leads to the file it
// locked.

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sysio/console.h"
#include "sysio/lock.h"
#include "sysio/path_map.h"
#include "sysio/pending_temporaries.h"
#include "sysio/replacement.h"
#include "sysio/replacement_steps.h"
#include "sysio/retry_policy.h"
#include "sysio/temporary_name.h"
#include "sysio/windows/directory_scan.h"
#include "sysio/windows/host_call.h"
#include "sysio/windows/stop_hold.h"
#include "sysio/windows/stream_impl.h"
#include "sysio/windows/wide_path.h"

namespace sysio {
namespace replacement_steps {
namespace {

// Kept in the host's UTF-16, as DeleteFileW takes them, for the stop handler.
constinit PendingTemporaries<wchar_t> pendingTemps;

// The byte a writer holds its temporary by: one just below 4 GiB, which no
// transfer reaches (lengths are 31-bit). Windows keeps each locked region of
// a handle apart, so a writer that locks and unlocks its own blocks (a copy
// does) leaves this one held.
constexpr std::uint32_t tempLockOffset = 0xFFFFFFFE;
constexpr std::uint32_t tempLockLength = 1;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// "C:\dir\" of "C:\dir\name", "C:" of "C:name", "" of "name".
std::string directoryPrefix(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && !isSeparator(path[end - 1])) --end;
  if (end == 0 && path.size() >= 2 && path[1] == ':') end = 2;
  return path.substr(0, end);
}

std::string baseName(const std::string& path) {
  return path.substr(directoryPrefix(path).size());
}

// The directory to list: "." for a bare name.
std::string directoryOf(const std::string& path) {
  std::string prefix = directoryPrefix(path);
  if (prefix.empty()) return ".";
  if (isSeparator(prefix.back()) && prefix.size() > 1 && prefix[prefix.size() - 2] != ':')
    prefix.pop_back();
  return prefix;
}

// The host calls of this file, each through the seam.
int attributesOf(const std::string& path, DWORD& attributes) {
  const std::wstring wide = widePath(path);
  return hostCall(Call::Stat, [&] {
    attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES;
  });
}

int identityOf(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return hostCall(Call::Stat, [&] { return GetFileInformationByHandle(h, &info) != 0; });
}

int removeName(const std::string& path) {
  const std::wstring wide = widePath(path);
  return hostCall(Call::Remove, [&] { return DeleteFileW(wide.c_str()) != 0; });
}

int release(HANDLE h, Call kind = Call::Close) {
  return hostRelease([&] { return CloseHandle(h) != 0; }, kind);
}

// One CreateFileW of path through the seam as kind. 0, or the reason.
int openHandle(Call kind, const std::string& path, DWORD access, DWORD share, DWORD disposition,
               DWORD flags, HANDLE& h) {
  const std::wstring wide = widePath(path);
  return hostCall(kind, [&] {
    h = CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
    return h != INVALID_HANDLE_VALUE;
  });
}

// What a name leads to, opened for nothing but its attributes, which no share
// mode refuses (a directory too): a lookup (Stat), released as one. info is
// filled for a file on disk only; a device has none to give.
int lookAt(const std::string& path, BY_HANDLE_FILE_INFORMATION& info, DWORD& type) {
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const int e = openHandle(Call::Stat, path, FILE_READ_ATTRIBUTES, shareAll, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, h))
    return e;
  type = GetFileType(h);
  const int e = type == FILE_TYPE_DISK ? identityOf(h, info) : 0;
  release(h, Call::Stat);
  return e;
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

enum class Named { Yes, No, Unknown };

// Whether path still names the file open on h. Unknown, with reason set, when
// the host could not tell (a name whose removal waits for its last handle
// cannot be opened: it counts as gone).
Named stillNamed(HANDLE h, const std::string& path, int& reason) {
  BY_HANDLE_FILE_INFORMATION opened{}, named{};
  DWORD type = 0;
  if ((reason = identityOf(h, opened)) != 0) return Named::Unknown;
  if ((reason = lookAt(path, named, type)) != 0)
    return isNotFoundError(reason) || reason == EACCES ? Named::No : Named::Unknown;
  return type == FILE_TYPE_DISK && sameFile(opened, named) ? Named::Yes : Named::No;
}

// A temporary no live writer holds: its lock is free. Only a file on disk
// that is no reparse point is even opened, so that nothing planted under such
// a name is touched.
void removeIfStale(const std::string& path) {
  DWORD attributes = 0;
  if (attributesOf(path, attributes) != 0 ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    return;
  HANDLE h = INVALID_HANDLE_VALUE;
  if (openHandle(Call::Open, path, GENERIC_READ, shareAll, OPEN_EXISTING,
                 FILE_FLAG_OPEN_REPARSE_POINT, h) != 0)
    return;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    release(h);
    return;
  }
  Stream* s = adoptHandle(h, path, true, false, false);
  int reason = 0;
  if (tryLock(s, tempLockOffset, tempLockLength, LockKind::Shared) &&
      stillNamed(h, path, reason) == Named::Yes)
    removeName(path);  // gone once this handle closes: it shares deleting
  closeStream(s);
}

// The letters or digits of a temporary's name. Not a secret: CREATE_NEW
// refuses a name that exists, whatever it is, so a guessed name costs the
// writer one more attempt and nothing else.
std::string randomSuffix() {
  static std::uint64_t state = [] {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart) ^
           (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32);
  }();
  // splitmix64: each call a new, well-mixed word.
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(temporarySuffixLength, ' ');
  for (char& c : suffix) {
    c = letters[z % 62];
    z /= 62;
  }
  return suffix;
}

// A file made new under stem and a suffix, as mkostemp makes one. 0, or the
// reason none could be made.
int createUniquely(const std::string& stem, std::string& temp, HANDLE& h) {
  int reason = EEXIST;
  for (int attempt = 0; attempt < 100 && reason == EEXIST; ++attempt) {
    temp = stem + randomSuffix();
    reason = openHandle(Call::Open, temp, GENERIC_WRITE, shareAll, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, h);
  }
  return reason;
}

// What the old file's attributes hand on: hidden, system and not indexed.
// The archive bit is set, as on every write: the contents are new.
constexpr DWORD attributesHandedOn =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The old file's attributes for the temporary; replacing tells whether there
// is an old file. 0 or the reason.
int takeOverAttributes(HANDLE h, const std::string& target, bool& replacing) {
  DWORD old = 0;
  replacing = false;
  if (const int e = attributesOf(target, old)) return isNotFoundError(e) ? 0 : e;
  if ((old & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
  replacing = true;
  FILE_BASIC_INFO basic{};  // times of 0 stay as they are
  basic.FileAttributes = (old & attributesHandedOn) | FILE_ATTRIBUTE_ARCHIVE;
  return hostCall(Call::Stat, [&] {
    return SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) != 0;
  });
}

// A refusal that the other program's close mends.
bool heldOpenElsewhere(int reason) { return reason == sharingViolation || reason == EACCES; }

// Whether the old file can be moved aside: an open for deleting, as the
// move's own, meets another program's share mode (the last error says so).
// Asked before ReplaceFileW, whose refusals leave litter under Wine (see the
// top of this file).
bool mayBeMovedAside(const std::wstring& target) {
  const HANDLE h = CreateFileW(target.c_str(), DELETE, shareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// The temporary under the target's name, waiting while another program holds
// the target open without delete sharing. 0 or the reason.
int moveIntoPlace(const Replacement& pending, bool replacing) {
  const std::wstring temp = widePath(pending.tempPath), target = widePath(pending.targetPath);
  int reason = 0;
  for (RetryWait wait; wait.next();) {
    DWORD hostError = 0;
    reason = hostCall(Call::Rename, [&] {
      const BOOL moved =
          replacing ? mayBeMovedAside(target) &&
                          ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                    : MoveFileExW(temp.c_str(), target.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      if (moved) return true;
      hostError = GetLastError();
      // The old file is held open and stays under its name, as at a sharing
      // violation of the move itself.
      if (hostError == ERROR_UNABLE_TO_REMOVE_REPLACED) SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    });
    if (reason == 0) return 0;
    // The old file went meanwhile, or ReplaceFileW moved it aside and could
    // not move the new one in: the name is free for a plain move.
    if (replacing && (hostError == ERROR_FILE_NOT_FOUND ||
                      hostError == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
                      hostError == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)) {
      replacing = false;
      continue;
    }
    if (!heldOpenElsewhere(reason)) return reason;
    if (wait.attempt() == 1) {
      // The operator hears of the wait when it begins, as of an open's.
      char notice[300];
      std::snprintf(notice, sizeof notice, "Waiting: %s cannot be replaced yet (%s)\r\n",
                    pending.targetPath.c_str(), reasonText(reason));
      consoleNotice(notice);
    }
  }
  return reason;
}

}  // namespace

bool namesDirectory(const std::string& hostPath) { return isSeparator(hostPath.back()); }

// 0, or the reason the target may not be replaced; operation names the step.
// Looked at through an open rather than by its attributes: a device (NUL,
// COM1) has none to give, and would seem to be a file whose lookup failed.
int inspectTarget(Replacement& out, TargetFacts& facts, Operation& operation) {
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD type = 0;
  operation = Operation::Stat;
  if (const int e = lookAt(out.targetPath, info, type)) return isNotFoundError(e) ? 0 : e;
  operation = Operation::Create;
  if (type != FILE_TYPE_DISK) return EPERM;
  const DWORD attributes = info.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
  operation = Operation::Write;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return EACCES;
  facts.exists = true;
  // A reparse point is looked at as itself; what it leads to is checked
  // once the in-place open has followed it.
  facts.keepsIdentityOnlyInPlace =
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || info.nNumberOfLinks > 1;
  return 0;
}

// Best effort: a temporary that cannot be opened or removed stays.
void removeStaleTemporaries(const std::string& target) {
  const std::string prefix = directoryPrefix(target), base = baseName(target);
  std::vector<std::string> candidates;
  forEachDirectoryEntry(directoryOf(target), [&](const char* entry) {
    if (isTemporaryName(entry, base)) candidates.push_back(prefix + entry);
  });
  for (const std::string& temp : candidates)
    if (!pendingTemps.isPending(widePath(temp))) removeIfStale(temp);
}

// A new temporary beside the target, locked and still under its name.
// 0, or the reason none could be made.
int createTemporary(Replacement& out, bool text) {
  const std::string stem =
      directoryPrefix(out.targetPath) + temporaryStem(baseName(out.targetPath));
  // A scan of another run can take a new temporary for stale in the moment
  // before its lock; a few fresh names are enough to get past one.
  int error = EAGAIN;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    // The stop handler waits while the file exists but is not in the table.
    const StopHold held;
    if (const int e = createUniquely(stem, temp, h)) return e;
    const std::wstring wide = widePath(temp);
    if (const int e = pendingTemps.remember(wide)) {
      removeName(temp);
      release(h);
      return e;
    }
    Stream* s = adoptHandle(h, temp, false, true, text);
    const LockAttempt locked = tryLock(s, tempLockOffset, tempLockLength, LockKind::Exclusive);
    int reason = 0;
    const Named named = stillNamed(h, temp, reason);
    if (locked && named == Named::Yes) {
      s->givenPath = out.dosTarget;
      out.stream = s;
      out.tempPath = temp;
      return 0;
    }
    error = !locked ? locked.refusal.reason : named == Named::Unknown ? reason : ENOENT;
    // A scan removes a name only under its lock, so while this attempt holds
    // the lock a name the host could not check is still its own.
    if (named == Named::Yes || (locked && named == Named::Unknown)) removeName(temp);
    pendingTemps.forget(wide);
    closeStream(s);
  }
  return error;
}

// The target itself, for writing, not emptied (see the top of this file),
// sharing what a deny-none open shares, and checked to be a file on disk.
int openInPlace(Replacement& out, bool text) {
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const int e = openHandle(Call::Open, out.targetPath, GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, h))
    return e;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    release(h);
    return EPERM;
  }
  out.stream = adoptHandle(h, out.targetPath, false, true, text);
  out.stream->givenPath = out.dosTarget;
  out.inPlace = true;
  return 0;
}

// Where the temporary cannot be created though the target exists.
bool directoryRefusesNewFiles(int error) { return error == EACCES || error == EROFS; }

int syncToDisk(Stream* s) {
  return hostCall(Call::Sync, [&] { return FlushFileBuffers(s->handle) != 0; });
}

// Cuts the file where the writing ended. A cut stamps the file with the
// time of day, which would undo a time the caller set (a copy keeps its
// source's), so the time from before the cut is put back where the host lets
// the run. 0 or the errno-style reason.
int cutToWrittenLength(Stream* s) {
  LARGE_INTEGER size{};
  if (const int e = hostCall(Call::Stat, [&] { return GetFileSizeEx(s->handle, &size) != 0; }))
    return e;
  if (size.QuadPart <= s->position) return 0;
  FILETIME written{};
  const bool timeKnown = hostCall(Call::Time, [&] {
                           return GetFileTime(s->handle, nullptr, nullptr, &written) != 0;
                         }) == 0;
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = s->position;
  if (const int e = hostCall(Call::Write, [&] {
        return SetFileInformationByHandle(s->handle, FileEndOfFileInfo, &end, sizeof end) != 0;
      }))
    return e;
  if (timeKnown)
    hostCall(Call::Time, [&] { return SetFileTime(s->handle, nullptr, nullptr, &written) != 0; });
  return 0;
}

Error commitTemporary(Replacement& pending, Stream* s, Error error) {
  bool replacing = false;
  if (!error) {
    const int e = takeOverAttributes(s->handle, pending.targetPath, replacing);
    error = {Operation::Stat, error.path, e};
  }
  // The new file must be whole on disk before its name replaces the old one.
  if (!error) error = {Operation::Sync, error.path, syncToDisk(s)};
  // ReplaceFileW refuses a replacement that any handle holds open, ours too
  // (see the top of this file). The bytes are on disk already: a failing
  // close can lose nothing more.
  closeStream(s);
  if (!error) error = {Operation::Rename, error.path, moveIntoPlace(pending, replacing)};
  if (error) removeName(pending.tempPath);
  // Forgotten only now: a stop in the moment before the move removes it.
  pendingTemps.forget(widePath(pending.tempPath));
  return error;
}

void discardTemporary(const std::string& tempPath) {
  removeName(tempPath);
  pendingTemps.forget(widePath(tempPath));
}

}  // namespace replacement_steps

void removePendingTemporariesNow() noexcept {
  // No hook: the stop handler's thread must not meet a test's fault plan.
  replacement_steps::pendingTemps.removeAll(
      [](const wchar_t* temp) noexcept { DeleteFileW(temp); });
}

}  // namespace sysio
