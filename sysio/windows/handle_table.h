#pragma once
// The ints that the test-support API hands out for a child process or a
// peer's open file, each standing for what Windows gave (a HANDLE is a
// pointer; the API was made with POSIX's process ids and descriptors).
// Numbers start at 1, so that a caller's "> 0" still reads "started", and are
// never handed out twice, so that a number kept after its release finds
// nothing rather than another's handle. Threads: any; one mutex guards it.

#include <map>
#include <mutex>
#include <optional>

namespace sysio::test {

template <typename Entry>
class HandleTable {
 public:
  int add(const Entry& entry) {
    const std::lock_guard<std::mutex> hold(mutex_);
    entries_.emplace(next_, entry);
    return next_++;
  }
  std::optional<Entry> find(int number) const {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto it = entries_.find(number);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  // Forgets the number; its entry is the caller's to release.
  std::optional<Entry> take(int number) {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto it = entries_.find(number);
    if (it == entries_.end()) return std::nullopt;
    const Entry entry = it->second;
    entries_.erase(it);
    return entry;
  }

 private:
  mutable std::mutex mutex_;
  std::map<int, Entry> entries_;
  int next_ = 1;
};

}  // namespace sysio::test
