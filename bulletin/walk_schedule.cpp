#include "bulletin/walk_schedule.h"

#include <algorithm>

namespace bulletin {

int millisecondsUntil(WatchTime when, WatchTime now) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

void WalkSchedule::noteChange(std::uint32_t files, WatchTime now) {
  if ((files & (ConfigFile | WhosonFile)) != 0) {
    if (!quickFirst_) quickFirst_ = now;
    quickLast_ = now;
  }
  if ((files & UsersFile) != 0 && !usersFirst_) usersFirst_ = now;
  pending_ |= files & (ConfigFile | WhosonFile | UsersFile);
}

std::optional<WatchTime> WalkSchedule::due() const {
  std::optional<WatchTime> at;
  const auto earliest = [&at](WatchTime t) { at = at ? std::min(*at, t) : t; };
  if (quickFirst_)
    earliest(std::min(*quickLast_ + whosonGathering.quiet, *quickFirst_ + whosonGathering.bound));
  if (usersFirst_) earliest(*usersFirst_ + usersGatheringBound);
  return at;
}

void WalkSchedule::walkBegins() {
  pending_ = 0;
  quickFirst_.reset();
  quickLast_.reset();
  usersFirst_.reset();
}

}  // namespace bulletin
