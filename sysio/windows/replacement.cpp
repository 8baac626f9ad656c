// Replacing a file whole on Windows: the host's steps of replacement_steps.h,
// which replacement.cpp takes in their order.
//
// The temporary is renamed over the target through a handle of its own
// (reopened for deleting: SetFileInformationByHandle with FileRenameInfo,
// replacing what is there), as rename(2) is on POSIX: at every moment the
// target's name leads to the old file or to the new one, so that a node that
// opens the file sees the old text or the new, never half of one and never
// none. ReplaceFileW is not used: Wine's moves the old file aside before it
// moves the new one in, and a node opening the file in between finds nothing
// (measured: a quarter of the looks during ReplaceFileW found no file, none
// during renames); and it refuses a replacement that any handle holds open,
// so the temporary's handle, and the lock that tells other runs it is live,
// would have to end before the move.
//
// What ReplaceFileW handed on is handed on by hand before the rename, where
// the host allows it:
//
// - the old file's attributes hidden, system and not indexed; the archive
//   bit is set, as on every write: the contents are new;
// - its security descriptor: the DACL, protected or inheriting from the
//   directory as the old one did, and the owner and group. Only a run with
//   the privilege to restore files may make another user the owner: an
//   unprivileged run over another user's file hands on the DACL alone, and
//   the new file is owned by the run, with the group a new file of the run
//   gets (a run over its own file loses nothing). An old file whose
//   descriptor the run may not read hands on its attributes only.
//
// A target that does not exist yet gets what a new file in its directory
// gets. Against the POSIX twin:
//
// - A target that another program holds open cannot be replaced until it
//   closes it: Windows refuses a rename over an open file, however it
//   shares. A node reading the old bulletin, say: that refusal (access
//   denied, or a sharing violation where the holder shares no deleting, as
//   an open for deleting tells) passes, so it is tried again under the retry
//   policy, and the operator is told when the wait begins, as of an open's.
// - A reparse point at the target (a symbolic link, a junction's file) is not
//   followed by hand, as POSIX links are: the target is rewritten in place
//   through it, as a plain open would, and the link stays what it was. So is
//   a file with a second hard link, which a rename could not keep, and one in
//   a directory that takes no new file.
// - A target that is not a file on disk (a device such as NUL or COM1) is
//   refused, as is one marked read-only: a plain open could not write it.
// - Owners and permission bits have no Windows form; the security descriptor
//   stands for both.
// - The directory is not synced after the rename, as POSIX's is: Windows
//   has no call for it. NTFS logs the rename in its metadata journal, and
//   the temporary's bytes are flushed before the rename, as on POSIX.
//
// In place, the file is cut to its new length only at the end, so that a
// copy of a file onto itself under another name reads each block before
// writing it back unchanged.
//
// The temporaries are made, held by a lock and found stale as on every host
// (replacement_temporaries.cpp). Here the lock dies with the handle, which is
// closed only once the name has moved, and every handle of a temporary shares
// reading, writing and deleting, so that a scan of another run meets no share
// mode and the rename meets none of a scan. The scan asks no owner of a name
// that looks like a temporary, as the POSIX one does: a run removes any such
// file that it may delete and whose lock is free.

#include <windows.h>

#include <aclapi.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "sysio/console.h"
#include "sysio/internal/pending_temporaries.h"
#include "sysio/internal/replacement_steps.h"
#include "sysio/internal/temporary_name.h"
#include "sysio/path_map.h"
#include "sysio/replacement.h"
#include "sysio/retry_policy.h"
#include "sysio/windows/directory_scan.h"
#include "sysio/windows/host_call.h"
#include "sysio/windows/stream_impl.h"
#include "sysio/windows/wide_path.h"

namespace sysio {
namespace replacement_steps {
namespace {

// Kept in the host's UTF-16, as DeleteFileW takes them, for the stop handler.
constinit PendingTemporaries<wchar_t> pendingTemps;

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The host calls of this file, each through the seam.
int identityOf(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return hostCall(Call::Stat, [&] { return GetFileInformationByHandle(h, &info) != 0; });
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

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

// Whether the file open on h is being removed: its name then waits for the
// last handle to go, and an open of it is refused (access denied). 0 or the
// reason the host could not tell.
int deletePending(HANDLE h, bool& pending) {
  FILE_STANDARD_INFO standard{};
  const int e = hostCall(Call::Stat, [&] {
    return GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) != 0;
  });
  pending = e == 0 && standard.DeletePending;
  return e;
}

// The host path of a name in the target's directory.
std::string beside(const Replacement& out, const std::string& name) {
  return directoryPrefix(out.targetPath) + name;
}

// What the old file's attributes hand on: hidden, system and not indexed.
// The archive bit is set, as on every write: the contents are new.
constexpr DWORD attributesHandedOn =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct LocalFreed {
  void operator()(void* p) const { LocalFree(p); }
};

// What the old file carries that a rename would not keep. The descriptor's
// parts point into it; none is read where the run may not read it.
struct OldFile {
  bool exists = false;
  DWORD attributes = 0;
  std::unique_ptr<void, LocalFreed> descriptor;
  PSID owner = nullptr;
  PSID group = nullptr;
  PACL dacl = nullptr;  // may be null where the descriptor is: a null DACL
};

int descriptorOf(HANDLE h, OldFile& old) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const int e = hostCall(Call::Stat, [&] {
    const DWORD got = GetSecurityInfo(
        h, SE_FILE_OBJECT,
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &old.owner, &old.group, &old.dacl, nullptr, &descriptor);
    SetLastError(got);
    return got == ERROR_SUCCESS;
  });
  if (e == 0) old.descriptor.reset(descriptor);
  return e;
}

// The old file at target, if any. 0, or the reason it could not be looked at.
int lookAtOldFile(const std::string& target, OldFile& old) {
  constexpr DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
  HANDLE h = INVALID_HANDLE_VALUE;
  int e = openHandle(Call::Stat, target, READ_CONTROL | FILE_READ_ATTRIBUTES, shareAll,
                     OPEN_EXISTING, flags, h);
  const bool descriptorReadable = e == 0;
  // A descriptor that another user keeps from the run: its attributes still go.
  if (e == EACCES)
    e = openHandle(Call::Stat, target, FILE_READ_ATTRIBUTES, shareAll, OPEN_EXISTING, flags, h);
  if (e != 0) return isNotFoundError(e) ? 0 : e;
  BY_HANDLE_FILE_INFORMATION info{};
  e = identityOf(h, info);
  if (e == 0 && descriptorReadable) e = descriptorOf(h, old);
  release(h, Call::Stat);
  if (e != 0) return e;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
  old.exists = true;
  old.attributes = info.dwFileAttributes;
  return 0;
}

// Whether a refusal of the old file's owner and group means that the run may
// not give them away, rather than that the call failed.
bool ownerNotOurs(DWORD hostError) {
  return hostError == ERROR_INVALID_OWNER || hostError == ERROR_ACCESS_DENIED ||
         hostError == ERROR_PRIVILEGE_NOT_HELD;
}

// The old file's descriptor on the temporary open on h: owner, group and DACL
// where the run may give them, else the DACL alone. 0 or the reason.
int handOnDescriptor(HANDLE h, const OldFile& old) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(old.descriptor.get(), &control, &revision);
  const SECURITY_INFORMATION dacl =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                          : UNPROTECTED_DACL_SECURITY_INFORMATION);
  DWORD hostError = ERROR_SUCCESS;
  const auto set = [&](SECURITY_INFORMATION what, PSID owner, PSID group) {
    return hostCall(Call::Stat, [&] {
      hostError = SetSecurityInfo(h, SE_FILE_OBJECT, what, owner, group, old.dacl, nullptr);
      SetLastError(hostError);
      return hostError == ERROR_SUCCESS;
    });
  };
  const int e =
      set(dacl | OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, old.owner, old.group);
  if (e == 0 || !ownerNotOurs(hostError)) return e;
  return set(dacl, nullptr, nullptr);
}

// The old file's attributes and descriptor for the temporary open on h.
// 0 or the reason.
int handOnOldFile(HANDLE h, const std::string& target) {
  OldFile old;
  if (const int e = lookAtOldFile(target, old)) return e;
  if (!old.exists) return 0;
  FILE_BASIC_INFO basic{};  // times of 0 stay as they are
  basic.FileAttributes = (old.attributes & attributesHandedOn) | FILE_ATTRIBUTE_ARCHIVE;
  if (const int e = hostCall(Call::Stat, [&] {
        return SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) != 0;
      }))
    return e;
  return old.descriptor ? handOnDescriptor(h, old) : 0;
}

// A refusal that the other program's close mends.
bool heldOpenElsewhere(int reason) { return reason == sharingViolation || reason == EACCES; }

// Whether another program holds target open without sharing its deleting, as
// a node's open for reading does: an open for deleting meets its share mode.
bool heldWithoutDeleteSharing(const std::wstring& target) {
  const HANDLE h = CreateFileW(target.c_str(), DELETE, shareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
}

// The file open on h renamed to target, replacing what is there, through a
// second handle of it opened for deleting; h stays open as it was.
bool renameOpenFile(HANDLE h, const std::wstring& target) {
  const HANDLE deleting = ReOpenFile(h, DELETE, shareAll, 0);
  if (deleting == INVALID_HANDLE_VALUE) return false;
  const std::size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* info = new (buffer.data()) FILE_RENAME_INFO{};
  info->ReplaceIfExists = TRUE;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, target.c_str(), nameBytes + sizeof(wchar_t));
  const bool renamed = SetFileInformationByHandle(deleting, FileRenameInfo, info,
                                                  static_cast<DWORD>(buffer.size())) != 0;
  const DWORD refusal = GetLastError();
  CloseHandle(deleting);
  SetLastError(refusal);
  return renamed;
}

// A target that other handles hold open, all of them sharing deleting (the
// deny-none opens of our own programs do: an index being rebuilt is held so
// by its writer), takes no rename over it, but may itself be renamed. It is
// moved to a side name, the temporary into its place, and the side name
// removed (the file goes when its last holder closes). For that moment the
// name leads to nothing, as under ReplaceFileW; should the second move fail,
// the old file goes back under its name.
bool replaceHeldTarget(HANDLE h, const std::wstring& target, const std::wstring& side) {
  const HANDLE old = CreateFileW(target.c_str(), DELETE, shareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (old == INVALID_HANDLE_VALUE) return false;
  bool replaced = false;
  if (renameOpenFile(old, side)) {
    replaced = renameOpenFile(h, target);
    const DWORD refusal = GetLastError();
    if (replaced)
      DeleteFileW(side.c_str());
    else
      renameOpenFile(old, target);
    SetLastError(refusal);
  }
  const DWORD refusal = GetLastError();
  CloseHandle(old);
  SetLastError(refusal);
  return replaced;
}

// The temporary open on h under the target's name, waiting while another
// program holds the target open without delete sharing. 0 or the reason.
int renameWhenFree(const Replacement& pending, HANDLE h) {
  const std::wstring target = widePath(pending.targetPath);
  // A temporary's name: a side file a killed run left goes with the next scan.
  const std::wstring side = widePath(directoryPrefix(pending.targetPath) +
                                     temporaryStem(baseName(pending.targetPath)) + randomSuffix());
  int reason = 0;
  for (RetryWait wait; wait.next();) {
    reason = hostCall(Call::Rename, [&] {
      if (renameOpenFile(h, target)) return true;
      if (GetLastError() != ERROR_ACCESS_DENIED) return false;
      if (heldWithoutDeleteSharing(target)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
      }
      return replaceHeldTarget(h, target, side);
    });
    if (reason == 0 || !heldOpenElsewhere(reason)) return reason;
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

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::size_t drivePrefixLength(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

// 0, or the reason the target may not be replaced; operation names the step.
// Looked at through an open rather than by its attributes: a device (NUL,
// COM1) has none to give, and would seem to be a file whose lookup failed.
int inspectTarget(Replacement& out, TargetFacts& facts, Operation& operation) {
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD type = 0;
  // The same rule as an open's: a volume or a device is no file to replace,
  // and the host would open it as a file on a disk (see wide_path.h).
  operation = Operation::Create;
  if (namesDeviceNamespace(out.targetPath)) return EPERM;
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

int identityOfOpen(Stream* s, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (const int e = identityOf(s->handle, info)) return e;
  identity = identityOf(info);
  return 0;
}

// A device has no identity to give: it is no temporary of ours.
int identityOfName(const Replacement& out, const std::string& name, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD type = 0;
  if (const int e = lookAt(beside(out, name), info, type)) return e;
  if (type == FILE_TYPE_DISK) identity = identityOf(info);
  return 0;
}

// A name being removed refuses an open of it (access denied) until the last
// handle goes.
bool removalPending(Stream* s, int reason) {
  bool pending = false;
  return reason == EACCES && deletePending(s->handle, pending) == 0 && pending;
}

void forEachEntryBeside(const Replacement& out, const std::function<void(const char*)>& visit) {
  forEachDirectoryEntry(directoryOf(out.targetPath), visit);
}

// Not a secret: CREATE_NEW refuses a name that exists, whatever it is, so a
// guessed name costs the writer one more attempt and nothing else.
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

// Its handle may give it the old file's security descriptor: its creator is
// granted what it asks. It is not opened for deleting, which an open that
// shares no deleting (a lock probe's, say) would then meet; the rename
// reopens it for that alone.
int createNewFile(const Replacement& out, const std::string& name, bool text, Stream*& s) {
  constexpr DWORD access = GENERIC_WRITE | WRITE_DAC | WRITE_OWNER;
  const std::string path = beside(out, name);
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const int e =
          openHandle(Call::Open, path, access, shareAll, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, h))
    return e;
  s = adoptHandle(h, path, false, true, text);
  return 0;
}

// Only a file on disk that is no reparse point is even opened, so that
// nothing planted under such a name is touched.
int openIfRemovable(const Replacement& out, const std::string& name, Stream*& s) {
  const std::string path = beside(out, name);
  const std::wstring wide = widePath(path);
  DWORD attributes = 0;
  if (const int e = hostCall(Call::Stat, [&] {
        attributes = GetFileAttributesW(wide.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES;
      }))
    return e;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return EPERM;
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const int e = openHandle(Call::Open, path, GENERIC_READ, shareAll, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, h))
    return e;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    release(h);
    return EPERM;
  }
  s = adoptHandle(h, path, true, false, false);
  return 0;
}

// A temporary's name is gone once the handle that removed it closes: every
// handle of it shares deleting.
int removeName(const Replacement& out, const std::string& name) {
  const std::wstring wide = widePath(beside(out, name));
  return hostCall(Call::Remove, [&] { return DeleteFileW(wide.c_str()) != 0; });
}

int rememberTemporary(const std::string& path) { return pendingTemps.remember(widePath(path)); }
void forgetTemporary(const std::string& path) { pendingTemps.forget(widePath(path)); }
bool isPendingTemporary(const std::string& path) { return pendingTemps.isPending(widePath(path)); }

int takeOverIdentity(const Replacement& pending, Stream* s) {
  return handOnOldFile(s->handle, pending.targetPath);
}

int moveIntoPlace(const Replacement& pending, Stream* s) {
  return renameWhenFree(pending, s->handle);
}

// The target itself, for writing, not emptied (see the top of this file),
// sharing what a deny-none open shares, and checked to be a file on disk.
int openInPlace(Replacement& out, bool text) {
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const int e =
          openHandle(Call::Open, out.targetPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, h))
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

// The Windows steps name the target by its path: they keep no handle of its
// directory.
void releaseTarget(Replacement&) {}

}  // namespace replacement_steps

void removePendingTemporariesNow() noexcept {
  // No hook: the stop handler's thread must not meet a test's fault plan.
  replacement_steps::pendingTemps.removeAll(
      [](const wchar_t* temp) noexcept { DeleteFileW(temp); });
}

}  // namespace sysio
