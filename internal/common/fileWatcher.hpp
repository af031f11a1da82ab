// A non-blocking watcher of files and directories for main-loop participants.
//
// Notification mode turns the kernel's file-change notifications for a list of paths into
// events and collapses a burst of creations and writes of one path into one event, reported
// by the first check made MaxWaitInBetween after the last of them. Each path has its own
// burst: files copied together are each reported, one per check. Each path is watched through
// its parent directory and filtered by name, so a file that does not exist yet, or that an
// editor replaces by renaming a new file over it, is still seen. A path that is a directory
// is watched itself and reports the entries that change inside it.
//
// Polling mode re-reads one directory on every check and compares the listing with the
// previous one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace common {

// The kinds of change in an event; a bit set.
enum class FileOp : std::uint32_t {
  Create = 1,
  Write = 2,
  Remove = 4,
  Rename = 8,
  Chmod = 16,
};

constexpr FileOp operator|(FileOp a, FileOp b) {
  return static_cast<FileOp>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr FileOp& operator|=(FileOp& a, FileOp b) {
  return a = a | b;
}
// True when every bit of `bits` is in `set`.
constexpr bool Has(FileOp set, FileOp bits) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(bits)) ==
         static_cast<std::uint32_t>(bits);
}

// The set bits as "CREATE|REMOVE|WRITE|RENAME|CHMOD" (in that order); "" for none.
std::string String(FileOp op);

// One change of one path.
struct FileChangeEvent {
  std::string Name;  // the path concerned
  FileOp Op{};

  // The quoted name, a colon and the operations: "/a/b": WRITE
  std::string String() const;

  friend bool operator==(const FileChangeEvent&, const FileChangeEvent&) = default;
};

// A watcher error: the text is the error text.
helpers::Error FileWatcherError(std::string text);

class HVFileWatcher;

// The most paths whose events wait for their debounce time at once. A change of another
// path waits, with the changes after it, until one of them has been reported.
inline constexpr std::size_t kMaxPendingPaths = 64;

// The debounce state of one watcher, kept by the caller between checks. The caller holds
// an empty reference at first; the first check fills it in.
class FileWatcherState {
 public:
  // The number of paths whose event waits for the debounce time to pass.
  std::size_t Pending() const { return pending_.size(); }

 private:
  friend class HVFileWatcher;
  // The last Create or Write event of one path and when it is due.
  struct preserved {
    FileChangeEvent evnt;
    platform::SteadyTime due;
  };
  std::vector<preserved> pending_;       // one per path, at most kMaxPendingPaths
  std::optional<FileChangeEvent> held_;  // taken while every place was in use; next in line
};

// What one check found: at most one event, or an error.
struct FileWatchResult {
  std::optional<FileChangeEvent> Event;
  helpers::Error Err;
};

struct NewFileWatcherResult;

class HVFileWatcher {
 public:
  ~HVFileWatcher();
  HVFileWatcher(const HVFileWatcher&) = delete;
  HVFileWatcher& operator=(const HVFileWatcher&) = delete;

  // Takes at most one item (a due event, a watcher error or a kernel event) and never
  // blocks. `state` is the caller's debounce state (filled in when empty). Of several due
  // events the one due first is reported.
  FileWatchResult CheckFileWatcherEvent(std::shared_ptr<FileWatcherState>& state);

  // Stops the notification reader and closes its descriptors, or else closes the polled
  // directory. Later calls do nothing.
  helpers::Error Close();

  // The debounce time of notification mode; the owner may change it.
  helpers::Duration MaxWaitInBetween;

  // For tests: true when every change made before the call has been taken from the kernel
  // and every resulting queue item has been taken by a check.
  bool Settled() const;

  // Watcher errors lost because their queue was full (notification mode). Events are never
  // dropped: while their queue is full the reader waits and the kernel keeps, and merges,
  // what comes meanwhile; past the kernel's own limit a check returns the error
  // "fsnotify queue overflow".
  std::uint64_t DroppedEvents() const;

 private:
  class OsWatcher;
  class PollDir;

  // One entry of the polling listing.
  struct hvFileInfo {
    std::string name;
    std::int64_t size = 0;
    std::uint32_t mode = 0;
    helpers::Time modTime{};
    bool isDir = false;
    bool beenDeleted = false;
  };

  HVFileWatcher(std::string name, dbg::Logger& logger, bool pollInitOnly,
                const platform::Clock& clock);

  FileWatchResult checkNotification(FileWatcherState& state);
  bool preserve(FileWatcherState& state, FileChangeEvent& event);
  FileWatchResult checkPoll();
  std::vector<hvFileInfo> readPollDir();
  FileWatchResult report(FileChangeEvent event);
  std::string listingText() const;

  dbg::Logger& logger_;
  std::string watcherName_;
  std::unique_ptr<OsWatcher> osWatcher_;
  std::unique_ptr<PollDir> pollDirWatcher_;
  std::string pollDirectory_;
  bool pollDirListInitNow_ = false;
  std::vector<hvFileInfo> pollDirList_;

  const platform::Clock& clock_;
  std::uint64_t droppedReported_ = 0;

  friend NewFileWatcherResult NewHVFileWatcher(std::string name, dbg::Logger& logger,
                                               const std::vector<std::string>& paths,
                                               bool notificationMode, bool pollInitOnly,
                                               const platform::Clock& clock);
};

// The watcher (always, even on error; without a source then) and the construction error.
struct NewFileWatcherResult {
  std::unique_ptr<HVFileWatcher> Watcher;
  helpers::Error Err;
};

// Creates a watcher named `name` (the start of its log lines and errors). Notification mode
// watches every non-empty path; a path that cannot be watched is logged and the watcher
// starts "(with errors)". Polling mode polls the directory paths[0]; with `pollInitOnly` the
// first check only records the listing.
NewFileWatcherResult NewHVFileWatcher(std::string name, dbg::Logger& logger,
                                      const std::vector<std::string>& paths, bool notificationMode,
                                      bool pollInitOnly,
                                      const platform::Clock& clock = platform::DefaultClock());

// What a user of a watcher needs of it, so that its tests can give a fake one.
class FileWatching {
 public:
  virtual ~FileWatching() = default;
  // Takes at most one event or error without blocking; `data` is the caller's debounce
  // state, filled in by the first check.
  virtual FileWatchResult CheckFileWatcherEvent(std::shared_ptr<FileWatcherState>& data) = 0;
  virtual helpers::Error Close() = 0;
};

// The watcher behind that interface (null for null).
std::unique_ptr<FileWatching> AsFileWatching(std::unique_ptr<HVFileWatcher> watcher);

// A watcher that one thread checks while another may close it (the main loop's step and the
// owner's Close): one lock guards the watcher and its debounce state. Checks find nothing
// while there is no watcher, before one is given or after Close.
class GuardedWatcher {
 public:
  explicit GuardedWatcher(std::unique_ptr<FileWatching> watcher = nullptr)
      : watcher_(std::move(watcher)) {}

  // When there is no watcher yet, keeps the one `make` returns (none when it returns null);
  // `make` runs under the lock, so a Close waits for it.
  void SetIfNone(const std::function<std::unique_ptr<FileWatching>()>& make);
  // Takes at most one event or error without blocking; an empty result without a watcher.
  FileWatchResult Check();
  // Closes the watcher and forgets it; later checks find nothing. The close's error.
  helpers::Error Close();

 private:
  std::mutex m_;
  std::unique_ptr<FileWatching> watcher_;
  std::shared_ptr<FileWatcherState> state_;
};

}  // namespace common
