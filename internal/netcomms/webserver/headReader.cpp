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

#include "internal/netcomms/webserver/incomingRequest.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/saturating.hpp"

namespace webserver {

namespace {

using Clock = std::chrono::steady_clock;

// A connection whose request is still arriving.
struct Pending {
  // When the part still arriving is due: the head by headDeadline, the rest by deadline.
  Clock::time_point due() const { return request.HeadEnded() ? deadline : headDeadline; }

  platform::UniqueFd fd;
  Clock::time_point headDeadline;
  Clock::time_point deadline;
  IncomingRequest request;
  // The client has been given leave to send its body.
  bool continued = false;
};

// A connection answered here, drained until its close.
struct Lingering {
  platform::UniqueFd fd;
  Clock::time_point until;
  std::size_t dropped = 0;
};

// The whole answer for a request that could not be taken.
std::string failureAnswer(int status, std::string_view reason) {
  const std::string body = fmt::format("{} {}\n", status, reason);
  return fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
      "{}\r\nConnection: close\r\n\r\n{}",
      status, reason, body.size(), body);
}

// Sends what the socket takes at once: a short answer into an empty send buffer, all of it.
void sendNow(int fd, std::string_view answer) {
  ssize_t n;
  do {
    n = ::send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
}

// Milliseconds from now until the deadline, for poll (at least 0, rounded up).
int msUntil(Clock::time_point deadline, Clock::time_point now) {
  if (deadline <= now) {
    return 0;
  }
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return static_cast<int>(std::min<long long>(ms, 60'000));
}

enum class Read { More, Whole, Refused, Gone };

// Reads what has arrived of the request, never more than it has room for.
Read readMore(Pending& p, std::span<char> buf) {
  ssize_t n;
  do {
    n = ::recv(p.fd.Get(), buf.data(), std::min(buf.size(), p.request.Room()), MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    return errno == EAGAIN || errno == EWOULDBLOCK ? Read::More : Read::Gone;
  }
  if (n == 0) {
    return Read::Gone;
  }
  switch (p.request.Take(std::string_view(buf.data(), static_cast<std::size_t>(n)))) {
    case IncomingRequest::Progress::Whole:
      return Read::Whole;
    case IncomingRequest::Progress::Refused:
      return Read::Refused;
    case IncomingRequest::Progress::More:
      break;
  }
  return Read::More;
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
  std::vector<Pending> pending;
  std::vector<Lingering> lingering;
  std::vector<pollfd> fds;
  std::array<char, 4096> buf{};

  // Answers a request that cannot be taken and lets the connection linger.
  auto refuse = [&](Pending& p, int status, std::string_view reason, Clock::time_point now) {
    sendNow(p.fd.Get(), failureAnswer(status, reason));
    ::shutdown(p.fd.Get(), SHUT_WR);
    lingering.push_back({std::move(p.fd), helpers::SaturatingAdd(now, kLinger), 0});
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
        pending.push_back({std::move(fd), helpers::SaturatingAdd(accepted, headTime),
                           helpers::SaturatingAdd(accepted, limits_.RequestTimeout),
                           IncomingRequest(limits_.MaxHeaderBytes, limits_.MaxBodyBytes)});
      }
      incoming_.clear();
    }
    if (stopping) {
      for (Pending& p : pending) {
        if (!p.request.Started()) {
          drop(p.fd);
        }
      }
      std::erase_if(pending, [](const Pending& p) { return !p.fd; });
      if (pending.empty() && lingering.empty()) {
        return {};
      }
    }

    Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> next;
    auto until = [&next](Clock::time_point t) { next = next ? std::min(*next, t) : t; };
    fds.clear();
    fds.push_back({wake_.Fd(), POLLIN, 0});
    for (const Pending& p : pending) {
      fds.push_back({p.fd.Get(), POLLIN, 0});
      until(p.due());
    }
    for (const Lingering& l : lingering) {
      fds.push_back({l.fd.Get(), POLLIN, 0});
      until(l.until);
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
    for (Pending& p : pending) {
      const short revents = fds[at++].revents;
      const Read r = revents != 0 ? readMore(p, buf) : Read::More;
      if (r == Read::Whole) {
        handOver(Connection{std::move(p.fd), p.request.TakeBytes()});
      } else if (r == Read::Refused) {
        refuse(p, p.request.Status(), p.request.Reason(), now);
      } else if (r == Read::Gone) {
        drop(p.fd);
      } else if (now >= p.due()) {
        if (p.request.Started()) {
          refuse(p, 408, "Request Timeout", now);
        } else {
          drop(p.fd);
        }
      } else if (p.request.HeadEnded() && p.request.ExpectsContinue() && !p.continued) {
        p.continued = true;
        sendNow(p.fd.Get(), kContinue);
      }
    }
    std::erase_if(pending, [](const Pending& p) { return !p.fd; });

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
