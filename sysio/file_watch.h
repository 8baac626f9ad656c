#pragma once
// Waiting for files to change, for a display that redraws when it does: the
// host's change notification where it has one, else a look at the file's
// identity, size and times at a fixed pace. Threads: a watcher belongs to the
// thread that waits on it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// How often polling looks at the files, unless the watcher is given its pace.
inline constexpr int pollingIntervalMs = 500;

// At most this many files in one watcher (the bits of changedFiles).
inline constexpr std::size_t maxWatchedFiles = 32;

// One thread at a time per watcher; watchers are independent of each other.
class FileWatcher {
 public:
  virtual ~FileWatcher() = default;
  // Waits until a watched file has changed since the watcher was made or
  // since the last Changed, at most timeoutMs (-1: without end). Changes
  // that come in a burst (a node writing several records) may come back as
  // one. Takes no lock and opens nothing; a stop signal ends the wait with
  // the process.
  virtual WatchWait waitForChange(int timeoutMs) = 0;
  // Which files the last Changed told of: bit i for the i-th path given.
  virtual std::uint32_t changedFiles() const = 0;
  // True when the host tells of changes, false when polling looks for them.
  virtual bool notified() const = 0;
};

// A watcher of the files at dosPaths (each mapped as every path is, once,
// now; at most maxWatchedFiles). Best watches each file's directory with
// inotify (on Windows a change notification), so that a file renamed over
// the old one counts too; it falls back to polling every pollingMs where
// that cannot be had (not in the kernel, the user's watch limit reached,
// the Open fault point armed) and where the host would not hear of changes
// made by other machines (on POSIX a directory on a network file system:
// NFS, SMB, FUSE and the like). Polling may miss a rewrite of the same size
// within the host's clock tick of its previous look, and so may Windows'
// notification, whose notices name no file: the file is looked at after
// each. Retries nothing; never nullptr.
std::unique_ptr<FileWatcher> watchFiles(const std::vector<std::string>& dosPaths,
                                        WatchMethod method = WatchMethod::Best,
                                        int pollingMs = pollingIntervalMs);

// watchFiles of the one file.
inline std::unique_ptr<FileWatcher> watchFile(const char* dosPath,
                                              WatchMethod method = WatchMethod::Best) {
  return watchFiles({dosPath}, method);
}

}  // namespace sysio
