#pragma once
// When tarvelin --watch walks after the files it watches have changed. A
// node writes its WHOSON.DAT record in a few steps and several nodes may
// log on at once: such changes are gathered into one walk, begun once the
// file has been quiet for a moment and at most a tenth of a second after
// its first change, so that a caller who logs on is listed at once. Nodes
// rewrite USERS.DAT at every logon, message and download while a name,
// city or state changes rarely: its changes are gathered for a second, so
// that nodes rewriting it without pause cost at most one walk a second
// (each walk reads the user records under the locks those nodes wait for).
// A change of TARVELIN.CFG is gathered as WHOSON.DAT's: an editor saves in
// steps too. Pure: the caller tells the time.

#include <chrono>
#include <cstdint>
#include <optional>

namespace bulletin {

using WatchTime = std::chrono::steady_clock::time_point;

// Which file changed: bits as the watch's watcher numbers its files.
enum WatchedFile : std::uint32_t { ConfigFile = 1, WhosonFile = 2, UsersFile = 4 };

struct Gathering {
  std::chrono::milliseconds quiet;  // the walk waits for this much quiet...
  std::chrono::milliseconds bound;  // ...but begins at most this long after the first change
};
inline constexpr Gathering whosonGathering{std::chrono::milliseconds(20),
                                           std::chrono::milliseconds(100)};
// No quiet for USERS.DAT: nodes that rewrite it without pause never give any.
inline constexpr std::chrono::milliseconds usersGatheringBound{1000};

// Whole milliseconds from now until when, rounded up and never below 0: the
// wait before a walk that is due, as a watcher's timeout takes it.
int millisecondsUntil(WatchTime when, WatchTime now);

class WalkSchedule {
 public:
  // files (WatchedFile bits) changed at now.
  void noteChange(std::uint32_t files, WatchTime now);
  // When the next walk is due; none while nothing changed since the last.
  std::optional<WatchTime> due() const;
  // The files whose changes are gathered for the next walk.
  std::uint32_t pending() const { return pending_; }
  // The walk begins: what changed from now on is for the one after.
  void walkBegins();

 private:
  std::uint32_t pending_ = 0;
  std::optional<WatchTime> quickFirst_, quickLast_, usersFirst_;
};

}  // namespace bulletin
