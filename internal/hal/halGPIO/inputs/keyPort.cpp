#include "internal/hal/halGPIO/inputs/keyPort.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/platform/uniqueFd.hpp"
#include "internal/platform/wakeFd.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace inputs {

// The reader of one FIFO, shared by every KeyPort of the process that uses it.
class KeyFifo {
 public:
  // Called with the edge of a button line.
  using Dispatch = std::function<void(Direction)>;

  // The reader of the FIFO at path, started if no port uses it yet.
  static helpers::Result<std::shared_ptr<KeyFifo>> Acquire(const std::string& path);

  KeyFifo(platform::UniqueFd fd, platform::WakeFd wake)
      : fd_(std::move(fd)), wake_(std::move(wake)) {
    reader_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  // Stops and joins the reader. Must not run on the reader thread (that is, a port must not
  // be closed from its handler).
  ~KeyFifo() {
    reader_.request_stop();
    wake_.Wake();
    reader_.join();
  }
  KeyFifo(const KeyFifo&) = delete;
  KeyFifo& operator=(const KeyFifo&) = delete;

  // Sends the button's lines to fn from now on (replacing another owner's registration).
  void Register(const void* owner, buttons::ID id, Dispatch fn) {
    std::lock_guard lock(m_);
    handlers_[id] = registration{owner, std::move(fn)};
  }

  // Reports ignored lines to the logger, timed by the clock, until the owner unregisters.
  // Of several owners' loggers the earliest still registered is used.
  void AddReporter(const void* owner, dbg::Logger& logger, platform::Clock& clock) {
    std::lock_guard lock(m_);
    reporters_.push_back(reporter{owner, &logger, &clock});
  }

  // Drops the owner's registrations and reporter; when it returns, the reader uses none of
  // them any more (unless it is called from one of them).
  void Unregister(const void* owner) {
    {
      std::lock_guard lock(m_);
      std::erase_if(handlers_, [owner](const auto& kv) { return kv.second.owner == owner; });
      std::erase_if(reporters_, [owner](const reporter& r) { return r.owner == owner; });
    }
    if (std::this_thread::get_id() != reader_.get_id()) {
      std::lock_guard wait(callM_);
    }
  }

  int Level(buttons::ID id) const {
    std::lock_guard lock(m_);
    auto it = levels_.find(id);
    return it == levels_.end() ? 1 : it->second;
  }

 private:
  // Longest line kept; anything longer is ignored up to its line end.
  static constexpr std::size_t kMaxLine = 256;
  // Ignored lines logged with their text before the rest are only counted.
  static constexpr int kLoggedLines = 5;
  // The least time between two counts of ignored lines.
  static constexpr std::chrono::minutes kCountInterval{1};
  // The part of an ignored line that is logged.
  static constexpr std::size_t kLoggedBytes = 80;

  struct registration {
    const void* owner = nullptr;
    Dispatch fn;
  };

  struct reporter {
    const void* owner = nullptr;
    dbg::Logger* logger = nullptr;
    platform::Clock* clock = nullptr;
  };

  void run(std::stop_token stop) {
    std::array<pollfd, 2> fds = {{{fd_.Get(), POLLIN, 0}, {wake_.Fd(), POLLIN, 0}}};
    while (!stop.stop_requested()) {
      const int ready = ::poll(fds.data(), fds.size(), pollTimeout());
      if (ready < 0) {
        if (errno == EINTR) {
          continue;
        }
        return;
      }
      if (ready == 0) {
        std::lock_guard call(callM_);
        countIfDue();
        continue;
      }
      if (fds[1].revents != 0) {
        return;  // only the destructor wakes the reader
      }
      if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) {
        return;
      }
      if ((fds[0].revents & POLLIN) != 0) {
        readAvailable(stop);
      }
    }
  }

  // Reads until the FIFO is drained or stop is requested, so writers that never pause
  // cannot hold the reader here.
  void readAvailable(const std::stop_token& stop) {
    char buf[512];
    while (!stop.stop_requested()) {
      const ssize_t n = ::read(fd_.Get(), buf, sizeof buf);
      if (n <= 0) {
        return;  // drained (EAGAIN), or interrupted: poll again
      }
      for (ssize_t i = 0; i < n; ++i) {
        const char c = buf[i];
        if (c == '\n') {
          handleLine(partial_, overlong_);
          partial_.clear();
          overlong_ = false;
        } else if (partial_.size() < kMaxLine) {
          partial_.push_back(c);
        } else {
          overlong_ = true;  // the beginning is kept for the report
        }
      }
    }
  }

  void handleLine(std::string_view text, bool overlong) {
    // The call lock is taken first, so Unregister can wait for a call in progress.
    std::lock_guard call(callM_);
    countIfDue();
    if (!overlong) {
      if (const std::optional<KeyLine> line = ParseKeyLine(text)) {
        dispatch(*line);
        return;
      }
    }
    if (overlong || !helpers::TrimSpace(text).empty()) {
      reportIgnored(text, overlong);
    }
  }

  // Sends a button line to its port; callM_ must be held.
  void dispatch(KeyLine line) {
    Dispatch fn;
    {
      std::lock_guard lock(m_);
      levels_[line.ID] = line.SignalDirection == Direction::Falling ? 0 : 1;
      auto it = handlers_.find(line.ID);
      if (it != handlers_.end()) {
        fn = it->second.fn;
      }
    }
    if (fn) {
      fn(line.SignalDirection);
    }
  }

  // The reporter in use; callM_ must be held, so its owner cannot unregister meanwhile.
  std::optional<reporter> currentReporter() const {
    std::lock_guard lock(m_);
    if (reporters_.empty()) {
      return std::nullopt;
    }
    return reporters_.front();
  }

  // How long poll may wait: until the count of ignored lines is due, else without end.
  int pollTimeout() {
    std::lock_guard call(callM_);
    const std::optional<reporter> r = currentReporter();
    if (ignored_ == 0 || !since_ || !r) {
      return -1;
    }
    const auto left = *since_ + kCountInterval - r->clock->Steady();
    if (left <= platform::SteadyTime::duration::zero()) {
      return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<std::int64_t>(
        ms, std::chrono::duration_cast<std::chrono::milliseconds>(kCountInterval).count()));
  }

  // Logs the count of ignored lines when a minute has passed since the first report or the
  // last count; after a minute without any, the next ones are logged in full again.
  // callM_ must be held.
  void countIfDue() {
    if (!since_) {
      return;
    }
    const std::optional<reporter> r = currentReporter();
    if (!r) {
      return;
    }
    const platform::SteadyTime now = r->clock->Steady();
    if (now - *since_ < kCountInterval) {
      return;
    }
    if (ignored_ == 0) {
      since_.reset();
      logged_ = 0;
      return;
    }
    r->logger->Warning(ignored_, "more button lines ignored");
    ignored_ = 0;
    since_ = now;
  }

  // callM_ must be held.
  void reportIgnored(std::string_view text, bool overlong) {
    const std::optional<reporter> r = currentReporter();
    if (!r) {
      return;
    }
    if (!since_) {
      since_ = r->clock->Steady();
    }
    if (logged_ >= kLoggedLines) {
      ++ignored_;
      return;
    }
    ++logged_;
    // Cut between two characters; a byte outside a valid sequence counts as one.
    const std::string_view kept = helpers::CutToBytes(text, kLoggedBytes);
    std::string shown = helpers::Quote(kept);
    if (overlong || kept.size() < text.size()) {
      shown += "...";
    }
    r->logger->Warning("ignoring button line", shown);
  }

  const platform::UniqueFd fd_;  // the FIFO
  const platform::WakeFd wake_;  // woken by the destructor only

  mutable std::mutex m_;  // guards handlers_, levels_ and reporters_
  std::map<buttons::ID, registration> handlers_;
  std::map<buttons::ID, int> levels_;
  std::vector<reporter> reporters_;

  // Held by the reader while it calls a handler or a reporter's logger or clock; guards
  // the report state below.
  std::mutex callM_;
  std::optional<platform::SteadyTime> since_;  // the first report or the last count
  int logged_ = 0;                             // reported in full since since_ was set
  std::int64_t ignored_ = 0;                   // counted since since_, not yet logged

  // Reader thread only.
  std::string partial_;
  bool overlong_ = false;  // the line went on past kMaxLine

  std::jthread reader_;
};

helpers::Result<std::shared_ptr<KeyFifo>> KeyFifo::Acquire(const std::string& path) {
  static std::mutex registryM;
  static std::map<std::string, std::weak_ptr<KeyFifo>> registry;

  std::lock_guard lock(registryM);
  if (auto it = registry.find(path); it != registry.end()) {
    if (auto fifo = it->second.lock()) {
      return fifo;
    }
  }
  platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    return helpers::Fail(ChipOpenError(helpers::PathError("open", path, errno)));
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) < 0 || !S_ISFIFO(st.st_mode)) {
    return helpers::Fail(ChipOpenError(helpers::Errorf("{} is not a FIFO", path)));
  }
  auto wake = platform::WakeFd::Create();
  if (!wake) {
    return helpers::Fail(ChipOpenError(wake.error()));
  }
  auto fifo = std::make_shared<KeyFifo>(std::move(fd), std::move(*wake));
  registry[path] = fifo;
  return fifo;
}

std::optional<KeyLine> ParseKeyLine(std::string_view line) {
  line = helpers::TrimSpace(line);
  const std::size_t blank = line.find_first_of(" \t");
  if (blank == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view verb = line.substr(0, blank);
  const std::string_view name = helpers::TrimSpace(line.substr(blank));
  KeyLine out{};
  if (helpers::EqualFold(verb, "press")) {
    out.SignalDirection = Direction::Falling;
  } else if (helpers::EqualFold(verb, "release")) {
    out.SignalDirection = Direction::Rising;
  } else {
    return std::nullopt;
  }
  for (int v = 0; v <= static_cast<int>(buttons::ID::PwrLatch); ++v) {
    const auto id = static_cast<buttons::ID>(v);
    const std::string_view known = buttons::String2(id);
    if (!known.empty() && known == name) {
      out.ID = id;
      return out;
    }
  }
  return std::nullopt;
}

helpers::Result<std::shared_ptr<KeyPort>> KeyPort::Open(int chip, std::string_view /*consumer*/,
                                                        const std::string& fifoPath,
                                                        platform::Clock& clock,
                                                        dbg::Logger* logger) {
  auto fifo = KeyFifo::Acquire(fifoPath);
  if (!fifo) {
    return helpers::Fail(fifo.error());
  }
  std::shared_ptr<KeyPort> port(new KeyPort(chip, *fifo, clock));
  if (logger != nullptr) {
    (*fifo)->AddReporter(port.get(), *logger, clock);
  }
  return port;
}

KeyPort::KeyPort(int chip, std::shared_ptr<KeyFifo> fifo, platform::Clock& clock)
    : chip_(chip), clock_(clock), fifo_(std::move(fifo)) {
}

KeyPort::~KeyPort() {
  Close();
}

helpers::Error KeyPort::AddPin(int line, buttons::ID id, Handler handler) {
  std::lock_guard lock(m_);
  if (!fifo_) {
    return helpers::Wrap(helpers::Error::New(helpers::ErrnoText(EBADF)), "error initializing line");
  }
  if (!pins_.try_emplace(line, id).second) {
    return helpers::Wrap(helpers::Error::New(helpers::ErrnoText(EBUSY)), "error initializing line");
  }
  platform::Clock* clock = &clock_;
  fifo_->Register(this, id, [handler = std::move(handler), id, clock](Direction d) {
    if (handler) {
      handler(Event{d, id, clock->Now()});
    }
  });
  return {};
}

PinLevel KeyPort::ReadPin(int line) {
  std::lock_guard lock(m_);
  auto it = pins_.find(line);
  if (it == pins_.end() || !fifo_) {
    return {2, helpers::Errorf("pin {} has not been added to port {}", line, chip_)};
  }
  return {fifo_->Level(it->second), {}};
}

void KeyPort::Close() {
  std::shared_ptr<KeyFifo> fifo;
  {
    std::lock_guard lock(m_);
    fifo = std::move(fifo_);
    pins_.clear();
  }
  if (fifo) {
    fifo->Unregister(this);
  }
  // The last port on the FIFO stops its reader here, as `fifo` goes.
}

}  // namespace inputs
