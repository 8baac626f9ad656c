#pragma once
// The host lock calls of lock.cpp, for the share marker of share_marker.cpp:
// open-file-description locks where the kernel has them, classic ones where
// it does not, decided once for both.

#include <fcntl.h>

namespace sysio {

// One F_SETLK of the region (F_RDLCK, F_WRLCK or F_UNLCK), never waiting.
// 0, or the reason the host refused. The offset is 64-bit: the share marker
// lies beyond every 32-bit one.
int setRegionLock(int fd, short type, off_t offset, off_t length);

// One F_GETLK: afterwards fl.l_type is F_UNLCK when another open file holds
// no lock that conflicts with fl. 0, or the reason the host refused.
int testRegionLock(int fd, struct flock& fl);

}  // namespace sysio
