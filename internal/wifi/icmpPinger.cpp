#include "internal/wifi/icmpPinger.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>

#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/osError.hpp"

namespace wifi {

const helpers::Error ErrICMPNotPermitted =
    helpers::Error::New("ICMP echo sockets are not permitted for this process");

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The longest single wait, so a stop request is seen soon.
constexpr auto kWaitSlice = 100ms;

helpers::Result<in_addr> resolve(const std::string& host) {
  in_addr addr{};
  if (::inet_pton(AF_INET, host.c_str(), &addr) == 1) {
    return addr;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res); rc != 0) {
    return helpers::Fail(helpers::Errorf("resolve: {}", ::gai_strerror(rc)));
  }
  addr = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr;
  ::freeaddrinfo(res);
  return addr;
}

}  // namespace

PingRun ICMPPinger::Run(const PingSettings& settings, std::stop_token stop) {
  PingRun run;
  auto fail = [&](const helpers::Error& err) {
    run.Err = helpers::Wrapf(err, "ping {}", settings.Host);
    if (run.Stats.PacketsSent > 0) {
      run.Stats.PacketLoss =
          100.0 * (run.Stats.PacketsSent - run.Stats.PacketsRecv) / run.Stats.PacketsSent;
    }
    return run;
  };
  auto addr = resolve(settings.Host);
  if (!addr) {
    return fail(addr.error());
  }
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (!fd) {
    const int err = errno;
    if (err == EACCES || err == EPERM || err == EPROTONOSUPPORT) {
      return fail(ErrICMPNotPermitted);
    }
    return fail(helpers::Errorf("socket: {}", helpers::ErrnoText(err)));
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = *addr;

  const auto start = Clock::now();
  const auto deadline = start + settings.Timeout;
  auto nextSend = start;
  std::set<int> answered;  // sequence numbers that got a reply
  int seq = 0;
  while (!stop.stop_requested()) {
    const auto now = Clock::now();
    if (now >= deadline || static_cast<int>(answered.size()) >= settings.Count) {
      break;
    }
    if (seq < settings.Count && now >= nextSend) {
      icmphdr req{};
      req.type = ICMP_ECHO;
      req.un.echo.sequence = htons(static_cast<std::uint16_t>(seq));
      // The kernel fills in the identifier and the checksum of a datagram echo socket.
      if (::sendto(fd.Get(), &req, sizeof req, 0, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to) < 0) {
        return fail(helpers::Errorf("send: {}", helpers::ErrnoText(errno)));
      }
      ++seq;
      ++run.Stats.PacketsSent;
      nextSend += settings.Interval;
      continue;
    }
    auto until = std::min<Clock::time_point>(deadline, now + kWaitSlice);
    if (seq < settings.Count) {
      until = std::min(until, nextSend);
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    pollfd p{fd.Get(), POLLIN, 0};
    const int n =
        ::poll(&p, 1, static_cast<int>(std::max<std::chrono::milliseconds>(wait, 0ms).count()));
    if (n < 0 && errno != EINTR) {
      return fail(helpers::Errorf("receive: {}", helpers::ErrnoText(errno)));
    }
    if (n <= 0) {
      continue;
    }
    icmphdr reply{};
    char buf[512];
    const ssize_t got = ::recv(fd.Get(), buf, sizeof buf, MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        continue;
      }
      return fail(helpers::Errorf("receive: {}", helpers::ErrnoText(errno)));
    }
    if (static_cast<std::size_t>(got) < sizeof reply) {
      continue;
    }
    std::memcpy(&reply, buf, sizeof reply);
    const int replySeq = ntohs(reply.un.echo.sequence);
    if (reply.type == ICMP_ECHOREPLY && replySeq < seq) {
      answered.insert(replySeq);
    }
  }
  run.Stats.PacketsRecv = static_cast<int>(answered.size());
  if (run.Stats.PacketsSent > 0) {
    run.Stats.PacketLoss =
        100.0 * (run.Stats.PacketsSent - run.Stats.PacketsRecv) / run.Stats.PacketsSent;
  }
  return run;
}

}  // namespace wifi
