#pragma once
// Waiting for a file to change, for a display that redraws when it does: the
// host's change notification where it has one, else a look at the file's
// identity, size and times at a fixed pace. Threads: a watcher belongs to the
// thread that waits on it.

#include <memory>

namespace sysio {

enum class WatchWait {
  Changed,   // the file was written, replaced, created or removed
  TimedOut,  // nothing changed within the time given
  Failed,    // the watcher can no longer tell (its directory went, the host refused)
};

enum class WatchMethod {
  Best,     // the host's notification, else polling
  Polling,  // polling only
};

// How often polling looks at the file.
inline constexpr int pollingIntervalMs = 500;

// One thread at a time per watcher; watchers are independent of each other.
class FileWatcher {
 public:
  virtual ~FileWatcher() = default;
  // Waits until the file has changed since the watcher was made or since the
  // last Changed, at most timeoutMs (-1: without end). Changes that come in a
  // burst (a node writing several records) may come back as one. Takes no
  // lock and opens nothing; a stop signal ends the wait with the process.
  virtual WatchWait waitForChange(int timeoutMs) = 0;
  // True when the host tells of changes, false when polling looks for them.
  virtual bool notified() const = 0;
};

// A watcher of dosPath (mapped as every path is, once, now). Best watches
// the file's directory with inotify (on Windows a change notification), so
// that a file renamed over the old one counts too; it falls back to polling
// where that cannot be had (not in the kernel, the user's watch limit
// reached, the Open fault point armed). Polling may miss a rewrite of the
// same size within the host's clock tick of its previous look, and so may
// Windows' notification, whose notices name no file: the file is looked at
// after each. Retries nothing; never nullptr.
std::unique_ptr<FileWatcher> watchFile(const char* dosPath, WatchMethod method = WatchMethod::Best);

}  // namespace sysio
