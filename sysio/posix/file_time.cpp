#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "sysio/file_time.h"
#include "sysio/posix/host_call.h"
#include "sysio/posix/stream_impl.h"

namespace sysio {

Error getFileTime(Stream* s, FileTime& time) {
  struct stat st {};
  if (const int e = hostCall(Call::Time, [&] { return ::fstat(s->fd, &st); }))
    return {Operation::GetTime, s->givenPath, e};
  time.seconds = st.st_mtim.tv_sec;
  time.nanoseconds = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
  return {};
}

Error setFileTime(Stream* s, const FileTime& time) {
  struct timespec times[2]{};
  times[0].tv_nsec = UTIME_OMIT;  // the access time is not ours to change
  times[1].tv_sec = time.seconds;
  times[1].tv_nsec = time.nanoseconds;
  if (const int e = hostCall(Call::Time, [&] { return ::futimens(s->fd, times); }))
    return {Operation::SetTime, s->givenPath, e};
  return {};
}

}  // namespace sysio
