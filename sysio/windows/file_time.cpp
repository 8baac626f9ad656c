// File times on Windows (see file_time.h): a FILETIME counts 100 ns since
// 1601, so a FileTime keeps its full resolution and nanoseconds below 100 are
// the host's to drop. Only the last write time is read or set; the access
// time is not ours to change.

#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "sysio/file_time.h"
#include "sysio/windows/host_call.h"
#include "sysio/windows/stream_impl.h"

namespace sysio {
namespace {

constexpr std::int64_t ticksPerSecond = 10'000'000;
// 1970-01-01 in the ticks of 1601-01-01.
constexpr std::int64_t unixEpochTicks = 116'444'736'000'000'000;

FileTime fileTimeOf(const FILETIME& host) {
  const auto ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(host.dwHighDateTime) << 32) | host.dwLowDateTime);
  const std::int64_t sinceEpoch = ticks - unixEpochTicks;
  std::int64_t seconds = sinceEpoch / ticksPerSecond;
  std::int64_t rest = sinceEpoch % ticksPerSecond;
  if (rest < 0) {  // before 1970: the nanoseconds still count up from the second
    --seconds;
    rest += ticksPerSecond;
  }
  return {seconds, static_cast<std::int32_t>(rest * 100)};
}

// False for a time the host cannot hold: before 1601, its tick 0 (which
// tells it to keep the time it has), or past its range.
bool hostTimeOf(const FileTime& time, FILETIME& host) {
  constexpr std::int64_t firstSecond = -unixEpochTicks / ticksPerSecond;
  constexpr std::int64_t lastSecond = (INT64_MAX - unixEpochTicks) / ticksPerSecond - 1;
  if (time.nanoseconds < 0 || time.nanoseconds >= 1'000'000'000) return false;
  if (time.seconds < firstSecond || time.seconds > lastSecond) return false;
  const auto ticks = static_cast<std::uint64_t>(unixEpochTicks + time.seconds * ticksPerSecond +
                                                time.nanoseconds / 100);
  if (ticks == 0) return false;
  host.dwLowDateTime = static_cast<DWORD>(ticks);
  host.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return true;
}

}  // namespace

Error getFileTime(Stream* s, FileTime& time) {
  FILETIME written{};
  if (const int e = hostCall(
          Call::Time, [&] { return GetFileTime(s->handle, nullptr, nullptr, &written) != 0; }))
    return {Operation::GetTime, s->givenPath, e};
  time = fileTimeOf(written);
  return {};
}

Error setFileTime(Stream* s, const FileTime& time) {
  FILETIME written{};
  if (!hostTimeOf(time, written)) return {Operation::SetTime, s->givenPath, EINVAL};
  if (const int e = hostCall(
          Call::Time, [&] { return SetFileTime(s->handle, nullptr, nullptr, &written) != 0; }))
    return {Operation::SetTime, s->givenPath, e};
  return {};
}

}  // namespace sysio
