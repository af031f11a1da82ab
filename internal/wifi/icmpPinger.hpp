// The echo client of the internet check: ICMP echo requests over the kernel's unprivileged
// ICMP datagram socket (socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP)), which needs no raw
// socket privilege; the kernel allows it for the groups in net.ipv4.ping_group_range.
// Where it does not, Run fails at once with ErrICMPNotPermitted (nothing is sent).
//
// Run blocks its caller for the run (at most the settings' time-out) and ends early when
// stop is requested; it waits in slices of at most 100 ms. Each run uses its own socket, so
// the object is safe from any thread. The host must be an IPv4 address or a name that
// resolves to one. Round-trip times are not kept; the settings' Privileged flag is not
// consulted (no raw socket is ever opened).
#pragma once

#include "internal/wifi/pinger.hpp"
#include "vorrel/helpers/errors.hpp"

namespace wifi {

// "ICMP echo sockets are not permitted for this process"
extern const helpers::Error ErrICMPNotPermitted;

class ICMPPinger final : public Pinger {
 public:
  // Sends Count echoes Interval apart and counts the replies until all came back or the
  // time-out ends the run. Errors (the statistics are those counted so far):
  //   ping <host>: ICMP echo sockets are not permitted for this process (ErrICMPNotPermitted)
  //   ping <host>: resolve: <cause> | socket: <cause> | send: <cause> | receive: <cause>
  PingRun Run(const PingSettings& settings, std::stop_token stop) override;
};

}  // namespace wifi
