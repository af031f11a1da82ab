#include "internal/common/fileWatcher.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "internal/platform/uniqueFd.hpp"
#include "internal/platform/wakeFd.hpp"
#include "vorrel/helpers/boundedQueue.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/saturating.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace common {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kEventQueueSize = 64;
constexpr std::size_t kErrorQueueSize = 16;
constexpr helpers::Duration kDefaultMaxWait = std::chrono::milliseconds(100);

// Everything the events are made of, on a directory (IN_ONLYDIR: never on a file).
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_DELETE |
                                     IN_MOVED_FROM | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                     IN_ONLYDIR;

// The shortest lexical form of a path: no "." or empty elements, ".." resolved where it
// can be, no trailing slash; "." for nothing.
std::string cleanPath(const std::string& path) {
  if (path.empty()) {
    return ".";
  }
  std::string out = fs::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') {
    out.pop_back();
  }
  return out.empty() ? "." : out;
}

// The directory and the entry name as one clean path; an empty directory is left out.
std::string joinPath(const std::string& dir, const std::string& name) {
  return cleanPath(dir.empty() ? name : dir + "/" + name);
}

// The operations of a kernel event mask.
FileOp opsOf(std::uint32_t mask) {
  FileOp op{};
  if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
    op |= FileOp::Create;
  }
  if ((mask & (IN_DELETE | IN_DELETE_SELF)) != 0) {
    op |= FileOp::Remove;
  }
  if ((mask & IN_MODIFY) != 0) {
    op |= FileOp::Write;
  }
  if ((mask & (IN_MOVED_FROM | IN_MOVE_SELF)) != 0) {
    op |= FileOp::Rename;
  }
  if ((mask & IN_ATTRIB) != 0) {
    op |= FileOp::Chmod;
  }
  return op;
}

}  // namespace

std::string String(FileOp op) {
  static constexpr std::pair<FileOp, std::string_view> kNames[] = {
      {FileOp::Create, "CREATE"}, {FileOp::Remove, "REMOVE"}, {FileOp::Write, "WRITE"},
      {FileOp::Rename, "RENAME"}, {FileOp::Chmod, "CHMOD"},
  };
  std::string out;
  for (const auto& [bit, name] : kNames) {
    if (Has(op, bit)) {
      if (!out.empty()) {
        out += '|';
      }
      out += name;
    }
  }
  return out;
}

std::string FileChangeEvent::String() const {
  return helpers::Quote(Name) + ": " + common::String(Op);
}

helpers::Error FileWatcherError(std::string text) {
  return helpers::Error::New(std::move(text));
}

// ---------------------------------------------------------------------------------------
// Notification source: one inotify instance and a reader thread that turns its events into
// file-change events on a queue.

class HVFileWatcher::OsWatcher {
 public:
  static helpers::Result<std::unique_ptr<OsWatcher>> New() {
    platform::UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd) {
      return helpers::Fail(helpers::Error::New(helpers::ErrnoText(errno)));
    }
    auto wake = platform::WakeFd::Create();
    if (!wake) {
      return helpers::Fail(wake.error());
    }
    return std::unique_ptr<OsWatcher>(new OsWatcher(std::move(fd), std::move(*wake)));
  }

  ~OsWatcher() { (void)Close(); }

  // Watches the path: a directory for itself, anything else through its parent directory.
  // Only before Start.
  helpers::Error Add(const std::string& path) {
    if (helpers::Error err = helpers::RefuseNul("watch", path)) {
      return err;
    }
    const std::string clean = cleanPath(path);
    const fs::path asPath(clean);
    const std::string base = asPath.filename().string();
    struct stat st {};
    const bool whole = (::stat(clean.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) || base.empty() ||
                       base == "." || base == "..";
    std::string dir = clean;
    if (!whole) {
      dir = asPath.has_parent_path() ? asPath.parent_path().string() : ".";
    }
    const int wd = ::inotify_add_watch(fd_.Get(), dir.c_str(), kWatchMask);
    if (wd < 0) {
      return helpers::Error::New(helpers::ErrnoText(errno));
    }
    watch& w = watches_[wd];  // the same directory twice gives the same descriptor
    if (whole) {
      w.whole = true;
      w.dir = clean;
    } else {
      w.files.emplace_back(base, clean);
    }
    return {};
  }

  void Start() {
    reader_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }

  helpers::Error Close() {
    if (!fd_) {
      return {};
    }
    if (reader_.joinable()) {
      reader_.request_stop();
      wake_->Wake();
      reader_.join();
    }
    helpers::Error err;
    if (const int closeErr = fd_.Close(); closeErr != 0) {
      err = helpers::Error::New(helpers::ErrnoText(closeErr));
    }
    wake_.reset();
    Events.Close();
    Errors.Close();
    return err;
  }

  bool Settled() const {
    // Ordered so that nothing in flight is missed: the reader marks itself busy before it
    // takes bytes from the kernel and clears the mark after it has queued their events.
    int pending = 0;
    if (fd_ && ::ioctl(fd_.Get(), FIONREAD, &pending) != 0) {
      pending = 0;
    }
    return pending == 0 && !busy_.load() && Events.Size() == 0 && Errors.Size() == 0;
  }

  std::uint64_t Dropped() const { return dropped_.load(); }

  helpers::BoundedQueue<FileChangeEvent> Events{kEventQueueSize};
  helpers::BoundedQueue<helpers::Error> Errors{kErrorQueueSize};

 private:
  // What one watch descriptor stands for.
  struct watch {
    bool whole = false;  // a watched directory: every entry is reported
    std::string dir;     // its clean path, when whole
    std::vector<std::pair<std::string, std::string>> files;  // entry name, watched path
  };

  OsWatcher(platform::UniqueFd fd, platform::WakeFd wake)
      : fd_(std::move(fd)), wake_(std::move(wake)) {}

  void run(std::stop_token stop) {
    alignas(struct inotify_event) char buf[16 * 1024];
    pollfd fds[2] = {{fd_.Get(), POLLIN, 0}, {wake_->Fd(), POLLIN, 0}};
    while (!stop.stop_requested()) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        pushError(helpers::Error::New(helpers::ErrnoText(errno)));
        return;
      }
      if (fds[1].revents != 0) {
        return;  // woken by Close
      }
      if ((fds[0].revents & POLLIN) == 0) {
        if (fds[0].revents != 0) {
          pushError(helpers::Error::New(helpers::ErrnoText(EIO)));
          return;
        }
        continue;
      }
      busy_.store(true);
      const ssize_t n = ::read(fd_.Get(), buf, sizeof buf);
      if (n < 0) {
        const int err = errno;
        busy_.store(false);
        if (err == EINTR || err == EAGAIN) {
          continue;
        }
        pushError(helpers::Error::New(helpers::ErrnoText(err)));
        return;
      }
      parse(buf, static_cast<std::size_t>(n), stop);
      busy_.store(false);
    }
  }

  void parse(const char* buf, std::size_t n, const std::stop_token& stop) {
    std::size_t at = 0;
    while (at + sizeof(inotify_event) <= n) {
      inotify_event head;
      std::memcpy(&head, buf + at, sizeof head);
      const char* nameAt = buf + at + sizeof head;
      at += sizeof head + head.len;
      if (at > n) {
        break;  // the kernel never splits an event; a short read is ignored
      }
      handle(head, std::string(nameAt, ::strnlen(nameAt, head.len)), stop);
    }
  }

  void handle(const inotify_event& ev, const std::string& name, const std::stop_token& stop) {
    if ((ev.mask & IN_Q_OVERFLOW) != 0) {
      pushError(FileWatcherError("fsnotify queue overflow"));
      return;
    }
    const auto it = watches_.find(ev.wd);
    if (it == watches_.end()) {
      return;
    }
    if ((ev.mask & IN_IGNORED) != 0) {
      watches_.erase(it);  // the directory is gone or unmounted
      return;
    }
    const FileOp op = opsOf(ev.mask);
    if (op == FileOp{}) {
      return;
    }
    const watch& w = it->second;
    if (name.empty()) {
      // The directory itself; a parent watched only for its files does not count.
      if (w.whole) {
        pushEvent({w.dir, op}, stop);
      }
      return;
    }
    for (const auto& [base, watched] : w.files) {
      if (base == name) {
        pushEvent({watched, op}, stop);
      }
    }
    if (w.whole) {
      pushEvent({joinPath(w.dir, name), op}, stop);
    }
  }

  // Waits for room: meanwhile the kernel keeps what comes, merging repeats of its last
  // event. Fails only when the watcher is being closed.
  void pushEvent(FileChangeEvent ev, const std::stop_token& stop) {
    (void)Events.Push(std::move(ev), stop);
  }
  void pushError(helpers::Error err) {
    if (!Errors.TryPush(std::move(err))) {
      ++dropped_;
    }
  }

  // Both closed by Close, after the reader has ended.
  platform::UniqueFd fd_;
  std::optional<platform::WakeFd> wake_;
  std::unordered_map<int, watch> watches_;  // filled before Start, then the reader's alone
  std::atomic<bool> busy_{false};
  std::atomic<std::uint64_t> dropped_{0};
  std::jthread reader_;
};

// The polled directory, open for reading.
class HVFileWatcher::PollDir {
 public:
  explicit PollDir(DIR* dir) : dir_(dir) {}
  ~PollDir() { (void)Close(); }

  DIR* dir() const { return dir_; }

  int Close() {
    if (dir_ == nullptr) {
      return 0;
    }
    const int rc = ::closedir(dir_);
    dir_ = nullptr;
    return rc;
  }

 private:
  DIR* dir_;
};

// ---------------------------------------------------------------------------------------

HVFileWatcher::HVFileWatcher(std::string name, dbg::Logger& logger, bool pollInitOnly,
                             const platform::Clock& clock)
    : MaxWaitInBetween(kDefaultMaxWait),
      logger_(logger),
      watcherName_(std::move(name)),
      pollDirListInitNow_(pollInitOnly),
      clock_(clock) {
}

HVFileWatcher::~HVFileWatcher() {
  (void)Close();
}

NewFileWatcherResult NewHVFileWatcher(std::string name, dbg::Logger& logger,
                                      const std::vector<std::string>& paths, bool notificationMode,
                                      bool pollInitOnly, const platform::Clock& clock) {
  NewFileWatcherResult out;
  out.Watcher.reset(new HVFileWatcher(name, logger, pollInitOnly, clock));
  HVFileWatcher& w = *out.Watcher;
  auto fail = [&](std::string text) {
    logger.Error(text);
    out.Err = FileWatcherError(std::move(text));
    return std::move(out);
  };

  if (paths.empty()) {
    return fail("Error creating " + name + ": Empty watch list");
  }

  if (notificationMode) {
    auto os = HVFileWatcher::OsWatcher::New();
    if (!os) {
      return fail("Error creating " + name + ": " + os.error().Message());
    }
    std::string status = "OK";
    for (const std::string& path : paths) {
      if (path.empty()) {
        continue;
      }
      if (const helpers::Error err = (*os)->Add(path)) {
        logger.Error(name + " on file", path, "failed:", err);
        status = "(with errors)";
      }
    }
    (*os)->Start();
    w.osWatcher_ = std::move(*os);
    logger.Info(name + " started", status);
    return out;
  }

  const std::string& dir = paths.front();
  if (dir.empty()) {
    logger.Info(name + "(poll) had empty directory name?");
    return out;
  }
  if (helpers::Error err = helpers::RefuseNul("open", dir)) {
    return fail("Error creating " + name + "(poll): " + err.Message());
  }
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    return fail("Error creating " + name + "(poll): open " + dir + ": " +
                helpers::ErrnoText(errno));
  }
  w.pollDirectory_ = dir;
  w.pollDirWatcher_ = std::make_unique<HVFileWatcher::PollDir>(d);
  logger.Info(name + "(poll) started OK");
  return out;
}

FileWatchResult HVFileWatcher::CheckFileWatcherEvent(std::shared_ptr<FileWatcherState>& state) {
  if (osWatcher_) {
    if (!state) {
      state = std::make_shared<FileWatcherState>();
    }
    return checkNotification(*state);
  }
  if (pollDirWatcher_ && pollDirWatcher_->dir() != nullptr) {
    return checkPoll();
  }
  return {};
}

FileWatchResult HVFileWatcher::checkNotification(FileWatcherState& state) {
  const std::uint64_t dropped = osWatcher_->Dropped();
  if (dropped != droppedReported_) {
    logger_.Warning(watcherName_, "lost", dropped - droppedReported_,
                    "file change notifications: queue full");
    droppedReported_ = dropped;
  }

  if (auto err = osWatcher_->Errors.TryPop()) {
    return {std::nullopt, std::move(*err)};
  }
  // An event held back for want of a place comes before anything newer.
  std::optional<FileChangeEvent> ev = std::exchange(state.held_, std::nullopt);
  if (!ev) {
    ev = osWatcher_->Events.TryPop();
    if (ev && logger_.Enabled(dbg::Severity::Trace)) {
      logger_.Trace(watcherName_ + " File Change Event: " + ev->String());
    }
  }
  if (ev) {
    if (preserve(state, *ev)) {
      return {};
    }
    state.held_ = std::move(ev);
  }
  // The event due first, once it is due.
  const auto first =
      std::min_element(state.pending_.begin(), state.pending_.end(),
                       [](const FileWatcherState::preserved& a,
                          const FileWatcherState::preserved& b) { return a.due < b.due; });
  if (first == state.pending_.end() || clock_.Steady() < first->due) {
    return {};
  }
  FileChangeEvent due = std::move(first->evnt);
  state.pending_.erase(first);
  return report(std::move(due));
}

// Keeps a Create or Write event as its path's last one and restarts that path's debounce
// time; drops any other event. False, leaving the event to the caller, when it is a new
// path's and every place is in use.
bool HVFileWatcher::preserve(FileWatcherState& state, FileChangeEvent& event) {
  if (!Has(event.Op, FileOp::Create) && !Has(event.Op, FileOp::Write)) {
    return true;
  }
  const platform::SteadyTime due = helpers::SaturatingAdd(clock_.Steady(), MaxWaitInBetween);
  for (FileWatcherState::preserved& p : state.pending_) {
    if (p.evnt.Name == event.Name) {
      p = {std::move(event), due};
      return true;
    }
  }
  if (state.pending_.size() >= kMaxPendingPaths) {
    return false;
  }
  state.pending_.push_back({std::move(event), due});
  return true;
}

std::vector<HVFileWatcher::hvFileInfo> HVFileWatcher::readPollDir() {
  DIR* d = pollDirWatcher_->dir();
  ::rewinddir(d);
  const int dfd = ::dirfd(d);
  std::vector<hvFileInfo> out;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
      if (errno != 0) {
        return {};
      }
      return out;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) {
        continue;  // removed since it was listed
      }
      return {};
    }
    hvFileInfo info;
    info.name = std::string(name);
    info.size = static_cast<std::int64_t>(st.st_size);
    info.mode = static_cast<std::uint32_t>(st.st_mode);
    // Any time stamp a file system can hold, clamped to what helpers::Time can.
    info.modTime =
        helpers::SaturatingAdd(helpers::Time{std::chrono::nanoseconds{st.st_mtim.tv_nsec}},
                               std::chrono::seconds{st.st_mtim.tv_sec});
    info.isDir = S_ISDIR(st.st_mode);
    out.push_back(std::move(info));
  }
}

FileWatchResult HVFileWatcher::checkPoll() {
  for (hvFileInfo& old : pollDirList_) {
    old.beenDeleted = true;
  }
  std::vector<hvFileInfo> now = readPollDir();
  if (pollDirListInitNow_) {
    pollDirListInitNow_ = false;
    pollDirList_ = std::move(now);
    return {};
  }

  std::optional<FileChangeEvent> event;
  // Each new entry is matched with the old entry of the same name, else with an unmatched
  // old entry whose name differs only in case (so on a case-sensitive file system a new file
  // beside an old one of another case is a creation, not a rename). A match clears the old
  // entry's deletion mark.
  std::vector<hvFileInfo*> match(now.size(), nullptr);
  for (std::size_t i = 0; i < now.size(); ++i) {
    for (hvFileInfo& old : pollDirList_) {
      if (old.beenDeleted && old.name == now[i].name) {
        old.beenDeleted = false;
        match[i] = &old;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (match[i] != nullptr) {
      continue;
    }
    for (hvFileInfo& old : pollDirList_) {
      if (old.beenDeleted && helpers::EqualFold(old.name, now[i].name)) {
        old.beenDeleted = false;
        match[i] = &old;
        break;
      }
    }
  }
  // The first change in directory order is the event.
  for (std::size_t i = 0; i < now.size() && !event; ++i) {
    const hvFileInfo& entry = now[i];
    const hvFileInfo* old = match[i];
    if (old == nullptr) {
      event = FileChangeEvent{joinPath(pollDirectory_, entry.name), FileOp::Create};
    } else if (old->name != entry.name) {
      event = FileChangeEvent{joinPath(pollDirectory_, entry.name), FileOp::Rename};
    } else if (old->size != entry.size || old->mode != entry.mode ||
               old->modTime != entry.modTime) {
      event = FileChangeEvent{joinPath(pollDirectory_, entry.name), FileOp::Create};
    }
  }
  if (!event) {
    for (const hvFileInfo& old : pollDirList_) {
      if (old.beenDeleted) {
        event = FileChangeEvent{joinPath(pollDirectory_, old.name), FileOp::Remove};
        break;
      }
    }
  }
  pollDirList_ = std::move(now);
  if (event) {
    return report(std::move(*event));
  }
  return {};
}

FileWatchResult HVFileWatcher::report(FileChangeEvent event) {
  if (logger_.Enabled(dbg::Severity::Debug)) {
    logger_.Debug(dbg::Lines()
                      .Add(watcherName_ + " File Change Event: " + event.String())
                      .Add(" - ")
                      .Add(listingText()));
  }
  return {std::move(event), {}};
}

std::string HVFileWatcher::listingText() const {
  std::string out;
  for (const hvFileInfo& e : pollDirList_) {
    out += e.name + " (" + helpers::TextOf(e.size) + ")";
  }
  return out;
}

helpers::Error HVFileWatcher::Close() {
  if (osWatcher_) {
    return osWatcher_->Close();
  }
  if (pollDirWatcher_ && pollDirWatcher_->Close() != 0) {
    return helpers::Error::New("close " + pollDirectory_ + ": " + helpers::ErrnoText(errno));
  }
  return {};
}

bool HVFileWatcher::Settled() const {
  return !osWatcher_ || osWatcher_->Settled();
}

std::uint64_t HVFileWatcher::DroppedEvents() const {
  return osWatcher_ ? osWatcher_->Dropped() : 0;
}

namespace {

class watching final : public FileWatching {
 public:
  explicit watching(std::unique_ptr<HVFileWatcher> w) : w_(std::move(w)) {}
  FileWatchResult CheckFileWatcherEvent(std::shared_ptr<FileWatcherState>& data) override {
    return w_->CheckFileWatcherEvent(data);
  }
  helpers::Error Close() override { return w_->Close(); }

 private:
  std::unique_ptr<HVFileWatcher> w_;
};

}  // namespace

std::unique_ptr<FileWatching> AsFileWatching(std::unique_ptr<HVFileWatcher> watcher) {
  if (!watcher) {
    return nullptr;
  }
  return std::make_unique<watching>(std::move(watcher));
}

void GuardedWatcher::SetIfNone(const std::function<std::unique_ptr<FileWatching>()>& make) {
  std::lock_guard lock(m_);
  if (!watcher_) {
    watcher_ = make();
  }
}

FileWatchResult GuardedWatcher::Check() {
  std::lock_guard lock(m_);
  if (!watcher_) {
    return {};
  }
  return watcher_->CheckFileWatcherEvent(state_);
}

helpers::Error GuardedWatcher::Close() {
  std::lock_guard lock(m_);
  if (!watcher_) {
    return {};
  }
  helpers::Error err = watcher_->Close();
  watcher_.reset();
  return err;
}

}  // namespace common
