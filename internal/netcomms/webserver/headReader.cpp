#include "internal/netcomms/webserver/headReader.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/saturating.hpp"

namespace webserver {

namespace {

using Clock = std::chrono::steady_clock;

// Where a request head ends, as the HTTP library reads it: the first line of just CR LF after
// the request line (a line that ends in a lone LF is not one).
class HeadScanner {
 public:
  // Takes the next bytes received; returns how many of them belong to the head (all of them
  // until it has ended).
  std::size_t Take(std::string_view bytes) {
    std::size_t head = 0;
    while (head < bytes.size() && !headEnded_) {
      const char c = bytes[head++];
      if (c == '\n') {
        headEnded_ = lineEnded_ && line_ == Line::CR;
        lineEnded_ = true;
        line_ = Line::Empty;
      } else {
        line_ = line_ == Line::Empty && c == '\r' ? Line::CR : Line::Other;
      }
    }
    return head;
  }
  bool Ended() const { return headEnded_; }
  // The request line has ended.
  bool LineEnded() const { return lineEnded_; }

 private:
  enum class Line { Empty, CR, Other };
  bool lineEnded_ = false;
  bool headEnded_ = false;
  Line line_ = Line::Empty;
};

// A connection whose head is still arriving.
struct Head {
  platform::UniqueFd fd;
  Clock::time_point accepted;
  Clock::time_point deadline;
  std::string received;
  std::size_t headSize = 0;  // how many bytes received are the head's
  HeadScanner scanner;
};

// A connection answered here, drained until its close.
struct Lingering {
  platform::UniqueFd fd;
  Clock::time_point until;
  std::size_t dropped = 0;
};

// The whole answer for a head that could not be taken.
std::string failureAnswer(int status, std::string_view reason) {
  const std::string body = fmt::format("{} {}\n", status, reason);
  return fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
      "{}\r\nConnection: close\r\n\r\n{}",
      status, reason, body.size(), body);
}

// Sends what the socket takes at once (a short answer into an empty send buffer: all of it),
// then ends the writing side.
void answerAndShut(int fd, const std::string& answer) {
  ssize_t n;
  do {
    n = ::send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  ::shutdown(fd, SHUT_WR);
}

// Milliseconds from now until the deadline, for poll (at least 0, rounded up).
int msUntil(Clock::time_point deadline, Clock::time_point now) {
  if (deadline <= now) {
    return 0;
  }
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return static_cast<int>(std::min<long long>(ms, 60'000));
}

enum class Read { More, Whole, TooLarge, Gone };

// Reads what has arrived of the head, never more than its budget leaves room for.
Read readHead(Head& h, std::size_t budget, std::span<char> buf) {
  const std::size_t room = budget - h.received.size();
  ssize_t n;
  do {
    n = ::recv(h.fd.Get(), buf.data(), std::min(buf.size(), room), MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    return errno == EAGAIN || errno == EWOULDBLOCK ? Read::More : Read::Gone;
  }
  if (n == 0) {
    return Read::Gone;
  }
  const std::string_view got(buf.data(), static_cast<std::size_t>(n));
  h.received.append(got);
  h.headSize += h.scanner.Take(got);
  if (h.scanner.Ended()) {
    return Read::Whole;
  }
  return h.received.size() >= budget ? Read::TooLarge : Read::More;
}

// True when the connection is done with: the client closed it, or enough was dropped.
bool drain(Lingering& l, std::span<char> buf) {
  ssize_t n;
  do {
    n = ::recv(l.fd.Get(), buf.data(), buf.size(), MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    return errno != EAGAIN && errno != EWOULDBLOCK;
  }
  l.dropped += static_cast<std::size_t>(n);
  return n == 0 || l.dropped >= kLingerBytes;
}

}  // namespace

helpers::Result<std::unique_ptr<HeadReader>> HeadReader::New(const Limits& limits) {
  helpers::Result<platform::WakeFd> wake = platform::WakeFd::Create();
  if (!wake) {
    return helpers::Fail(wake.error());
  }
  return std::unique_ptr<HeadReader>(new HeadReader(limits, std::move(*wake)));
}

HeadReader::HeadReader(const Limits& limits, platform::WakeFd wake)
    : limits_(limits), wake_(std::move(wake)) {
}

void HeadReader::Add(platform::UniqueFd fd) {
  {
    std::unique_lock lock(m_);
    room_.wait(lock, [this] { return stopping_ || open_ < limits_.MaxConnections; });
    if (stopping_) {
      return;
    }
    ++open_;
    incoming_.emplace_back(std::move(fd), Clock::now());
  }
  wake_.Wake();
}

void HeadReader::Stop() {
  {
    std::lock_guard lock(m_);
    stopping_ = true;
  }
  room_.notify_all();
  wake_.Wake();
}

void HeadReader::Closed() {
  {
    std::lock_guard lock(m_);
    --open_;
  }
  room_.notify_one();
}

helpers::Error HeadReader::Run(const HandOver& handOver) {
  const auto headTime = std::min(limits_.HeadTimeout, limits_.RequestTimeout);
  std::vector<Head> heads;
  std::vector<Lingering> lingering;
  std::vector<pollfd> fds;
  std::array<char, 4096> buf{};

  // Answers a head that cannot be taken and lets the connection linger.
  auto refuse = [&](Head& h, int status, std::string_view reason, Clock::time_point now) {
    answerAndShut(h.fd.Get(), failureAnswer(status, reason));
    lingering.push_back({std::move(h.fd), helpers::SaturatingAdd(now, kLinger), 0});
  };
  auto drop = [this](platform::UniqueFd& fd) {
    fd.Reset();
    Closed();
  };

  for (;;) {
    bool stopping = false;
    {
      std::lock_guard lock(m_);
      stopping = stopping_;
      for (auto& [fd, accepted] : incoming_) {
        Head& h = heads.emplace_back();
        h.fd = std::move(fd);
        h.accepted = accepted;
        h.deadline = helpers::SaturatingAdd(accepted, headTime);
      }
      incoming_.clear();
    }
    if (stopping) {
      for (Head& h : heads) {
        if (h.received.empty()) {
          drop(h.fd);
        }
      }
      std::erase_if(heads, [](const Head& h) { return !h.fd; });
      if (heads.empty() && lingering.empty()) {
        return {};
      }
    }

    Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> next;
    fds.clear();
    fds.push_back({wake_.Fd(), POLLIN, 0});
    for (const Head& h : heads) {
      fds.push_back({h.fd.Get(), POLLIN, 0});
      next = next ? std::min(*next, h.deadline) : h.deadline;
    }
    for (const Lingering& l : lingering) {
      fds.push_back({l.fd.Get(), POLLIN, 0});
      next = next ? std::min(*next, l.until) : l.until;
    }
    const int ready = ::poll(fds.data(), fds.size(), next ? msUntil(*next, now) : -1);
    if (ready < 0) {
      if (errno == EINTR || errno == ENOMEM) {
        continue;
      }
      return helpers::Error::New(helpers::ErrnoText(errno));
    }
    now = Clock::now();
    if (fds[0].revents != 0) {
      wake_.Drain();
    }

    // Connections refused below join the lingering ones; they are polled from the next turn.
    const std::size_t polledLingering = lingering.size();
    std::size_t at = 1;
    for (Head& h : heads) {
      const short revents = fds[at++].revents;
      Read r = Read::More;
      if (revents != 0) {
        r = readHead(h, limits_.MaxHeaderBytes, buf);
      }
      if (r == Read::Whole) {
        handOver(Connection{std::move(h.fd), std::move(h.received), h.headSize, h.accepted});
      } else if (r == Read::TooLarge) {
        // Still in the request line: the target is what is too long.
        if (h.scanner.LineEnded()) {
          refuse(h, 431, "Request Header Fields Too Large", now);
        } else {
          refuse(h, 414, "URI Too Long", now);
        }
      } else if (r == Read::Gone) {
        drop(h.fd);
      } else if (now >= h.deadline) {
        if (h.received.empty()) {
          drop(h.fd);
        } else {
          refuse(h, 408, "Request Timeout", now);
        }
      }
    }
    std::erase_if(heads, [](const Head& h) { return !h.fd; });

    for (std::size_t i = 0; i < polledLingering; ++i) {
      Lingering& l = lingering[i];
      const short revents = fds[at++].revents;
      if ((revents != 0 && drain(l, buf)) || now >= l.until) {
        drop(l.fd);
      }
    }
    std::erase_if(lingering, [](const Lingering& l) { return !l.fd; });
  }
}

}  // namespace webserver
