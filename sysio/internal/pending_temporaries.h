#pragma once
// The temporary files of replacements begun and not yet committed or
// abandoned, for the stop handler that removes them when the process is
// ended: on POSIX a signal handler that runs between two instructions of the
// program, on Windows the console's handler on a thread of its own while the
// program goes on. So the table is a fixed array of fixed names, marked live
// by lock-free atomics, and removeAll allocates nothing, takes no lock and
// calls nothing but the removal it is given. An instance is constinit and
// has no destructor to run, so nothing has freed it before an exit hook runs.
// Each host keeps the names in the form its removal call takes (bytes on
// POSIX, UTF-16 on Windows), so that the handler converts nothing.
// Threads: remember, forget and isPending from the one thread that replaces
// files; removeAll from any thread or signal handler, at any moment, and more
// than once.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace sysio {

template <class Char>
class PendingTemporaries {
 public:
  // Replacements open at once: the bulletin, or a copy's target, with room.
  static constexpr std::size_t slots = 8;
  // Characters of a name, its final NUL included.
  static constexpr std::size_t maxName = 4096;

  // 0, or the reason the temporary cannot be kept track of: ENAMETOOLONG, or
  // EMFILE when every slot is taken.
  int remember(std::basic_string_view<Char> temp) noexcept {
    if (temp.size() >= maxName) return ENAMETOOLONG;
    for (Slot& slot : slots_) {
      if (slot.live.load()) continue;
      std::char_traits<Char>::copy(slot.name, temp.data(), temp.size());
      slot.name[temp.size()] = Char{};
      slot.live.store(true);  // only once the name is whole
      return 0;
    }
    return EMFILE;
  }

  bool isPending(std::basic_string_view<Char> temp) const noexcept {
    for (const Slot& slot : slots_)
      if (slot.live.load() && temp == slot.name) return true;
    return false;
  }

  void forget(std::basic_string_view<Char> temp) noexcept {
    for (Slot& slot : slots_)
      if (slot.live.load() && temp == slot.name) slot.live.store(false);
  }

  // Hands each live name to remove(const Char*) once, forgetting it first,
  // so that a second run, or one racing the first, removes nothing twice.
  // As safe in a handler as remove itself.
  template <class Remove>
  void removeAll(Remove remove) noexcept {
    for (Slot& slot : slots_)
      if (slot.live.exchange(false)) remove(static_cast<const Char*>(slot.name));
  }

 private:
  struct Slot {
    std::atomic<bool> live{false};
    Char name[maxName]{};
  };
  static_assert(std::atomic<bool>::is_always_lock_free, "read from a stop handler");
  Slot slots_[slots];
};

}  // namespace sysio
