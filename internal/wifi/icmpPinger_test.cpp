#include "internal/wifi/icmpPinger.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "internal/testsupport/testsupport.hpp"

namespace wifi {
namespace {

using namespace std::chrono_literals;

// Only the loop-back address is ever pinged here.
PingSettings loopback(int count) {
  PingSettings s;
  s.Host = "127.0.0.1";
  s.Count = count;
  s.Interval = 10ms;
  s.Timeout = 5s;
  return s;
}

TEST(ICMPPinger, LoopbackAnswersEveryEcho) {
  ICMPPinger pinger;
  const PingRun run = pinger.Run(loopback(3), {});
  if (helpers::Is(run.Err, ErrICMPNotPermitted)) {
    GTEST_SKIP() << "this machine forbids ICMP echo sockets";
  }
  ASSERT_FALSE(run.Err) << run.Err.Message();
  EXPECT_EQ(run.Stats.PacketsSent, 3);
  EXPECT_EQ(run.Stats.PacketsRecv, 3);
  EXPECT_EQ(run.Stats.PacketLoss, 0.0);
}

TEST(ICMPPinger, AStopRequestEndsTheRunAtOnce) {
  ICMPPinger pinger;
  std::stop_source stop;
  stop.request_stop();
  const PingRun run = pinger.Run(loopback(3), stop.get_token());
  if (helpers::Is(run.Err, ErrICMPNotPermitted)) {
    GTEST_SKIP() << "this machine forbids ICMP echo sockets";
  }
  EXPECT_FALSE(run.Err);
  EXPECT_EQ(run.Stats.PacketsSent, 0);
}

}  // namespace
}  // namespace wifi
