// The echo client of the internet check. With the settings' Privileged flag (the internet
// check sets it) it sends over a raw ICMP socket, which needs CAP_NET_RAW (lumbra runs as
// root on the board); where the raw socket is refused, or without the flag, it uses the
// kernel's unprivileged ICMP datagram socket (socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP)),
// allowed for the groups in net.ipv4.ping_group_range. When neither is allowed, Run fails
// at once with ErrICMPNotPermitted (nothing is sent). A raw socket's echoes carry an
// identifier of their own and only replies from the pinged host with it are counted.
//
// Run blocks its caller for the run (at most the settings' time-out) and ends early when
// stop is requested; it waits in slices of at most 100 ms. Each run uses its own socket, so
// the object is safe from any thread. The host must be an IPv4 address or a name that
// resolves to one. Round-trip times are not kept.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>

#include "internal/wifi/pinger.hpp"
#include "vorrel/helpers/errors.hpp"

namespace wifi {

// "ICMP echo sockets are not permitted for this process"
extern const helpers::Error ErrICMPNotPermitted;

class ICMPPinger final : public Pinger {
 public:
  // How an echo is sent: the system's sendto (flags 0) unless a test gives another.
  using SendTo = std::function<ssize_t(int fd, const void* data, std::size_t size,
                                       const sockaddr* to, socklen_t toSize)>;

  explicit ICMPPinger(SendTo sendTo = {});

  // Sends Count echoes Interval apart and counts the replies until all came back or the
  // time-out ends the run. Errors (the statistics are those counted so far, replies
  // included):
  //   ping <host>: ICMP echo sockets are not permitted for this process (ErrICMPNotPermitted)
  //   ping <host>: resolve: <cause> | socket: <cause> | send: <cause> | receive: <cause>
  PingRun Run(const PingSettings& settings, std::stop_token stop) override;

 private:
  SendTo sendTo_;
};

}  // namespace wifi
