// The reader thread: the socket connection, the byte buffer and the hand-over of each whole
// message.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "internal/platform/uniqueFd.hpp"
#include "internal/platform/wakeFd.hpp"
#include "internal/upgrade/swupdate/upgradeProgress.hpp"
#include "vorrel/helpers/osError.hpp"

namespace swupdate {

namespace {

// How often a read without a wake-up descriptor looks at the stop request.
constexpr int kStopPollMs = 100;

// A connection to the installer's socket. Non-blocking: an attempt never waits for a place
// in a full listening queue (it fails at once and is retried), and the reader waits for
// bytes in poll, where a stop reaches it.
helpers::Result<platform::UniqueFd> dial(const std::string& path) {
  const auto fail = [&](int errnum) {
    return helpers::Fail(
        helpers::Errorf("dial unix {}: connect: {}", path, helpers::ErrnoText(errnum)));
  };
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    return fail(ENAMETOOLONG);
  }
  if (helpers::HoldsNul(path)) {  // the kernel would take the name up to the NUL
    return fail(EINVAL);
  }
  std::memcpy(addr.sun_path, path.data(), path.size());
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    return helpers::Fail(
        helpers::Errorf("dial unix {}: socket: {}", path, helpers::ErrnoText(errno)));
  }
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    return fail(errno);
  }
  return fd;
}

}  // namespace

class UpgradeProgress::Reader {
 public:
  explicit Reader(UpgradeProgress& owner) : o_(owner) {}

  void Run(std::stop_token stop) {
    auto wake = platform::WakeFd::Create();
    if (!wake) {
      o_.logger_.Debug("swupdate progress reader polls for stop:", wake.error());
    }
    std::stop_callback onStop(stop, [&wake] {
      if (wake) {
        wake->Wake();
      }
    });
    const int wakeFd = wake ? wake->Fd() : -1;

    bool retrieving = true;
    while (retrieving && !stop.stop_requested()) {
      if (!conn_) {
        auto c = dial(o_.socketPath_);
        if (c) {
          conn_ = std::move(*c);
          buffer_.clear();
          o_.logger_.Info("successfully connected to swupdate via", o_.socketPath_);
        }
        note(c ? helpers::Error{} : c.error());
        if (!conn_) {
          pause(stop);
          continue;
        }
      }
      const helpers::Result<bool> got = readOnce(wakeFd);
      if (stop.stop_requested()) {
        break;
      }
      if (!got) {
        note(got.error());
        closeConnection();
        continue;
      }
      if (!*got) {
        continue;  // nothing arrived
      }
      note({});
      if (buffer_.size() < kMessageSize) {
        continue;
      }
      auto msg = DecodeProgressMsg(buffer_);  // takes the first whole message
      buffer_.erase(0, kMessageSize);
      if (!msg) {
        continue;  // not reached: the buffer holds a whole message
      }
      ++o_.decoded_;
      retrieving = msg->Status != kStatusDone;
      if (!o_.handOver(ProgressReport{std::move(*msg), o_.clock_.Steady(), {}}, stop)) {
        break;
      }
    }
    closeConnection();
  }

 private:
  // Waits for the retry interval, or less when stopped.
  void pause(const std::stop_token& stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, o_.retryInterval_, [] { return false; });
  }

  // Waits for bytes (or the stop) and appends what one read gives. True when bytes came,
  // false when none did; an error for a failed read or the end of the stream ("EOF").
  helpers::Result<bool> readOnce(int wakeFd) {
    pollfd fds[2] = {{conn_.Get(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    const int pr = ::poll(fds, count, wakeFd >= 0 ? -1 : kStopPollMs);
    if (pr < 0) {
      if (errno == EINTR) {
        return false;
      }
      return helpers::Fail(
          helpers::Errorf("poll {}: {}", o_.socketPath_, helpers::ErrnoText(errno)));
    }
    if (pr == 0 || fds[0].revents == 0) {
      return false;  // the time-out or the wake-up: the caller looks at the stop request
    }
    char chunk[kMessageSize];
    const ssize_t n = ::read(conn_.Get(), chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) {
      return helpers::Fail(helpers::Error::New("EOF"));
    }
    if (errno == EINTR || errno == EAGAIN) {
      return false;
    }
    return helpers::Fail(helpers::Errorf("read {}: {}", o_.socketPath_, helpers::ErrnoText(errno)));
  }

  // Logs a change of the connection's condition: a new error text, or the end of one.
  void note(const helpers::Error& err) {
    if (!err) {
      if (!lastError_.empty()) {
        o_.logger_.Warning(o_.socketPath_, "connection to swupdate resolved");
        lastError_.clear();
      }
      return;
    }
    if (err.Message() == lastError_) {
      return;
    }
    lastError_ = err.Message();
    o_.logger_.Warning(o_.socketPath_, "connection to swupdate error:", lastError_);
  }

  void closeConnection() {
    if (conn_) {
      o_.logger_.Trace("Closing comms with ", o_.socketPath_);
      conn_.Reset();
    }
  }

  UpgradeProgress& o_;
  platform::UniqueFd conn_;
  std::string buffer_;  // bytes received and not yet decoded
  std::string lastError_;
};

void UpgradeProgress::Start() {
  std::lock_guard threadLock(threadMutex_);
  stopReader();
  {
    std::lock_guard lock(mutex_);
    lastState_ = tpupgrade::UpgradeState::Initialising;
    timeout_ = clock_.Steady() + 2 * maxResponseTime_;
    hasReport_ = false;
  }
  reader_ = std::jthread([this](std::stop_token stop) { Reader(*this).Run(std::move(stop)); });
}

}  // namespace swupdate
