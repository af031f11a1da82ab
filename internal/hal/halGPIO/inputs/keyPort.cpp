#include "internal/hal/halGPIO/inputs/keyPort.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "internal/platform/uniqueFd.hpp"
#include "internal/platform/wakeFd.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/strings.hpp"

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

  // Drops the owner's registrations; when it returns, none of them runs any more (unless it
  // is called from one of them).
  void Unregister(const void* owner) {
    {
      std::lock_guard lock(m_);
      std::erase_if(handlers_, [owner](const auto& kv) { return kv.second.owner == owner; });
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
  // Longest line kept; anything longer is dropped up to its line end.
  static constexpr std::size_t kMaxLine = 256;

  struct registration {
    const void* owner = nullptr;
    Dispatch fn;
  };

  void run(std::stop_token stop) {
    std::array<pollfd, 2> fds = {{{fd_.Get(), POLLIN, 0}, {wake_.Fd(), POLLIN, 0}}};
    while (!stop.stop_requested()) {
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        return;
      }
      if (fds[1].revents != 0) {
        return;  // only the destructor wakes the reader
      }
      if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) {
        return;
      }
      if ((fds[0].revents & POLLIN) != 0) {
        readAvailable();
      }
    }
  }

  void readAvailable() {
    char buf[512];
    for (;;) {
      const ssize_t n = ::read(fd_.Get(), buf, sizeof buf);
      if (n <= 0) {
        return;  // drained (EAGAIN), or interrupted: poll again
      }
      for (ssize_t i = 0; i < n; ++i) {
        const char c = buf[i];
        if (c == '\n') {
          if (!skipping_) {
            handleLine(partial_);
          }
          partial_.clear();
          skipping_ = false;
        } else if (!skipping_) {
          if (partial_.size() >= kMaxLine) {
            partial_.clear();
            skipping_ = true;
          } else {
            partial_.push_back(c);
          }
        }
      }
    }
  }

  void handleLine(std::string_view text) {
    const std::optional<KeyLine> line = ParseKeyLine(text);
    if (!line) {
      return;
    }
    // The call lock is taken first, so Unregister can wait for a call in progress.
    std::lock_guard call(callM_);
    Dispatch fn;
    {
      std::lock_guard lock(m_);
      levels_[line->ID] = line->SignalDirection == Direction::Falling ? 0 : 1;
      auto it = handlers_.find(line->ID);
      if (it != handlers_.end()) {
        fn = it->second.fn;
      }
    }
    if (fn) {
      fn(line->SignalDirection);
    }
  }

  const platform::UniqueFd fd_;  // the FIFO
  const platform::WakeFd wake_;  // woken by the destructor only

  mutable std::mutex m_;  // guards handlers_ and levels_
  std::map<buttons::ID, registration> handlers_;
  std::map<buttons::ID, int> levels_;

  std::mutex callM_;  // held by the reader while a handler runs

  // Reader thread only.
  std::string partial_;
  bool skipping_ = false;

  std::jthread reader_;
};

namespace {

helpers::Error chipError(helpers::Error cause) {
  return helpers::Wrap(cause, "error initializing new chip");
}

}  // namespace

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
    return helpers::Fail(chipError(helpers::PathError("open", path, errno)));
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) < 0 || !S_ISFIFO(st.st_mode)) {
    return helpers::Fail(chipError(helpers::Errorf("{} is not a FIFO", path)));
  }
  auto wake = platform::WakeFd::Create();
  if (!wake) {
    return helpers::Fail(chipError(wake.error()));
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
                                                        platform::Clock& clock) {
  auto fifo = KeyFifo::Acquire(fifoPath);
  if (!fifo) {
    return helpers::Fail(fifo.error());
  }
  return std::shared_ptr<KeyPort>(new KeyPort(chip, std::move(*fifo), clock));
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
