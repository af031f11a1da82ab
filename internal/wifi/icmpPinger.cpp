#include "internal/wifi/icmpPinger.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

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

// An echo socket: a raw ICMP socket sees every ICMP packet the host receives, with its IP
// header, and its echoes carry our identifier; the datagram kind gets only the replies to
// its own echoes, without IP header, and the kernel sets the identifier.
struct EchoSocket {
  platform::UniqueFd fd;
  bool raw = false;
};

bool refused(int err) {
  return err == EACCES || err == EPERM || err == EPROTONOSUPPORT;
}

helpers::Result<EchoSocket> openEchoSocket(bool privileged) {
  if (privileged) {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (fd) {
      return EchoSocket{std::move(fd), true};
    }
    if (!refused(errno)) {
      return helpers::Fail(helpers::Errorf("socket: {}", helpers::ErrnoText(errno)));
    }
  }
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (fd) {
    return EchoSocket{std::move(fd), false};
  }
  if (refused(errno)) {
    return helpers::Fail(ErrICMPNotPermitted);
  }
  return helpers::Fail(helpers::Errorf("socket: {}", helpers::ErrnoText(errno)));
}

// The identifier of a raw socket's echoes: differs between runs and processes, so replies
// to another pinger on the host are not counted.
std::uint16_t nextIdentifier() {
  static std::atomic<std::uint16_t> counter{0};
  return static_cast<std::uint16_t>(::getpid() * 31 + counter.fetch_add(1));
}

// The internet checksum of an ICMP message.
std::uint16_t checksum(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  }
  if (size % 2 != 0) {
    sum += static_cast<std::uint32_t>(bytes[size - 1] << 8);
  }
  while (sum >> 16 != 0) {
    sum = (sum & 0xffff) + (sum >> 16);
  }
  return htons(static_cast<std::uint16_t>(~sum));
}

// The echo reply in a received packet, or none: a raw socket's packet starts with the IP
// header and must come from the pinged host with our identifier.
std::optional<icmphdr> echoReply(const EchoSocket& sock, const std::uint8_t* buf, std::size_t size,
                                 const sockaddr_in& from, in_addr target, std::uint16_t ident) {
  std::size_t offset = 0;
  if (sock.raw) {
    if (size < 20 || from.sin_addr.s_addr != target.s_addr) {
      return std::nullopt;
    }
    offset = static_cast<std::size_t>(buf[0] & 0x0f) * 4;
  }
  icmphdr reply{};
  if (size < offset + sizeof reply) {
    return std::nullopt;
  }
  std::memcpy(&reply, buf + offset, sizeof reply);
  if (reply.type != ICMP_ECHOREPLY || (sock.raw && ntohs(reply.un.echo.id) != ident)) {
    return std::nullopt;
  }
  return reply;
}

}  // namespace

ICMPPinger::ICMPPinger(SendTo sendTo) : sendTo_(std::move(sendTo)) {
  if (!sendTo_) {
    sendTo_ = [](int fd, const void* data, std::size_t size, const sockaddr* to, socklen_t toSize) {
      return ::sendto(fd, data, size, 0, to, toSize);
    };
  }
}

PingRun ICMPPinger::Run(const PingSettings& settings, std::stop_token stop) {
  PingRun run;
  std::set<int> answered;  // sequence numbers that got a reply
  // The statistics of what was counted, whether the run ended or failed part way.
  auto finish = [&](const helpers::Error& err) {
    if (err) {
      run.Err = helpers::Wrapf(err, "ping {}", settings.Host);
    }
    run.Stats.PacketsRecv = static_cast<int>(answered.size());
    if (run.Stats.PacketsSent > 0) {
      run.Stats.PacketLoss =
          100.0 * (run.Stats.PacketsSent - run.Stats.PacketsRecv) / run.Stats.PacketsSent;
    }
    return run;
  };
  auto addr = resolve(settings.Host);
  if (!addr) {
    return finish(addr.error());
  }
  auto sock = openEchoSocket(settings.Privileged);
  if (!sock) {
    return finish(sock.error());
  }
  const int fd = sock->fd.Get();
  const std::uint16_t ident = nextIdentifier();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = *addr;

  const auto start = Clock::now();
  const auto deadline = start + settings.Timeout;
  auto nextSend = start;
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
      if (sock->raw) {
        req.un.echo.id = htons(ident);
        req.checksum = checksum(&req, sizeof req);
      }
      if (sendTo_(fd, &req, sizeof req, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        return finish(helpers::Errorf("send: {}", helpers::ErrnoText(errno)));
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
    pollfd p{fd, POLLIN, 0};
    const int n =
        ::poll(&p, 1, static_cast<int>(std::max<std::chrono::milliseconds>(wait, 0ms).count()));
    if (n < 0 && errno != EINTR) {
      return finish(helpers::Errorf("receive: {}", helpers::ErrnoText(errno)));
    }
    if (n <= 0) {
      continue;
    }
    std::uint8_t buf[512];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t got =
        ::recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        continue;
      }
      return finish(helpers::Errorf("receive: {}", helpers::ErrnoText(errno)));
    }
    const auto reply = echoReply(*sock, buf, static_cast<std::size_t>(got), from, *addr, ident);
    if (!reply) {
      continue;
    }
    const int replySeq = ntohs(reply->un.echo.sequence);
    if (replySeq < seq) {
      answered.insert(replySeq);
    }
  }
  return finish({});
}

}  // namespace wifi
