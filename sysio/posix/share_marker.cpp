// DOS share modes on POSIX hosts, as a DOS emulator announces them.
//
// POSIX has no share modes. DOSBox-X, whose nodes may share this machine's
// files with us, announces a DOS open's share mode with a one-byte classic
// lock at offset 2^32, past any byte a DOS program can address: a read lock
// for deny-write, a write lock for deny-read or deny-all. Before an open it
// tests that byte with F_GETLK. We follow it for the one share mode the
// system asks for: a deny-write open holds a shared lock of the byte for as
// long as it stays open, and an open for writing is refused as a sharing
// violation while another open holds the marker. Our lock of the byte is an
// open-file-description lock where the kernel has them; the emulator's
// classic F_GETLK sees it, as our F_OFD_GETLK sees the emulator's.
//
// Only a lock of exactly that one byte is a marker. Ordinary programs lock
// whole files (lockf, an fcntl lock to the end of the file, a Windows
// program's LockFileEx of every byte under Wine, an SMB client's whole-file
// lock through Samba), and such a lock covers 2^32 too; it is a record lock
// like any other, which the transfers meet and the opens ignore. F_GETLK
// reports the start and length of one conflicting lock, the one the kernel
// finds first: a marker held beside a larger lock over the same byte can be
// hidden behind it, and the open then goes on as if no marker were there.
// A deny-write open that cannot take its lock of the byte because of such a
// larger write lock goes on unannounced.
//
// The test and the open are two steps, as they are in the emulator: two
// opens racing each other can both get through. An open for reading is not
// tested at all: reading is what deny-write allows. Only programs that keep
// the convention see it. dosemu2 keeps its share modes in private files
// under /tmp, Wine and Samba in their own processes and databases: none of
// them sees the marker, and we see none of theirs. Against them, as against
// everyone, it is the per-transfer locks that protect the bytes.
//
// The marker's lock calls are lock calls of the seam like any other. A host
// that cannot answer the test (a file system without locks) leaves the open
// unannounced, as a deny-none open.

#include "sysio/posix/share_marker.h"

#include <cerrno>

#include "sysio/posix/lock_impl.h"

namespace sysio {
namespace {

constexpr off_t markerOffset = off_t{1} << 32;
constexpr off_t markerLength = 1;

// What F_GETLK finds where a lock of type would meet another open's lock of
// the marker.
enum class Found { Nothing, Marker, OtherLock, Unknown };

Found lockMet(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = markerOffset;
  fl.l_len = markerLength;
  if (testRegionLock(fd, fl) != 0) return Found::Unknown;
  if (fl.l_type == F_UNLCK) return Found::Nothing;
  return fl.l_start == markerOffset && fl.l_len == markerLength ? Found::Marker : Found::OtherLock;
}

}  // namespace

int joinShareConvention(int fd, bool writable, Share share) {
  // Another open's deny-write, deny-read or deny-all.
  if (writable && lockMet(fd, F_WRLCK) == Found::Marker) return sharingViolation;
  if (share != Share::DenyWrite) return 0;
  const int refusal = setRegionLock(fd, F_RDLCK, markerOffset, markerLength);
  // A host that cannot lock the byte here (a write-only open, a file system
  // without locks) leaves the open unannounced.
  if (refusal != EAGAIN && refusal != EACCES) return 0;
  // Only another open's deny-read or deny-all refuses this one. A conflict
  // gone by the time of the test is a passing one, worth the retry.
  return lockMet(fd, F_RDLCK) == Found::OtherLock ? 0 : sharingViolation;
}

}  // namespace sysio
