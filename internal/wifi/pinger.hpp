// Reaching the internet: ICMP echoes to a public host.
//
// Pinger is the echo client behind an interface, so the internet check can be driven
// without a network; tests use a scripted one and never send to a public host.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>

#include "vorrel/helpers/errors.hpp"

namespace wifi {

// The public host the internet check sends its echoes to.
inline constexpr const char* kInternetHost = "1.1.1.1";

struct PingSettings {
  std::string Host;
  int Count = 0;                          // echoes to send
  std::chrono::milliseconds Interval{0};  // between two echoes
  std::chrono::milliseconds Timeout{0};   // for the whole run
  bool Privileged = true;                 // raw ICMP socket, not the unprivileged UDP kind
  bool RecordRtts = false;                // round-trip times are not kept
};

struct PingStats {
  int PacketsSent = 0;
  int PacketsRecv = 0;
  double PacketLoss = 0;  // percent of the echoes sent that got no reply
};

struct PingRun {
  PingStats Stats;     // what was counted, also when the run failed part way
  helpers::Error Err;  // why the run could not be completed
};

class Pinger {
 public:
  virtual ~Pinger() = default;
  // Sends the echoes and waits for the run to end (its count, its time-out or a stop
  // request). Blocks the calling thread.
  virtual PingRun Run(const PingSettings& settings, std::stop_token stop) = 0;
};

}  // namespace wifi
