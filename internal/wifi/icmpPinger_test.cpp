#include "internal/wifi/icmpPinger.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "internal/testsupport/testsupport.hpp"

namespace wifi {
namespace {

using namespace std::chrono_literals;

// Only the loop-back address is ever pinged here.
PingSettings loopback(int count, bool privileged) {
  PingSettings s;
  s.Host = "127.0.0.1";
  s.Count = count;
  s.Interval = 10ms;
  s.Timeout = 5s;
  s.Privileged = privileged;
  return s;
}

// Both socket kinds: raw (where this process may open one, else it falls back) and datagram.
class ICMPPinger_ : public ::testing::TestWithParam<bool> {};

TEST_P(ICMPPinger_, LoopbackAnswersEveryEcho) {
  ICMPPinger pinger;
  const PingRun run = pinger.Run(loopback(3, GetParam()), {});
  if (helpers::Is(run.Err, ErrICMPNotPermitted)) {
    GTEST_SKIP() << "this machine forbids ICMP echo sockets";
  }
  ASSERT_FALSE(run.Err) << run.Err.Message();
  EXPECT_EQ(run.Stats.PacketsSent, 3);
  EXPECT_EQ(run.Stats.PacketsRecv, 3);
  EXPECT_EQ(run.Stats.PacketLoss, 0.0);
}

// Two runs at once: raw sockets see each other's echoes and replies; neither run is thrown
// off by the other's packets.
TEST_P(ICMPPinger_, ConcurrentRunsDoNotDisturbEachOther) {
  ICMPPinger pinger;
  PingRun a;
  PingRun b;
  {
    std::jthread other([&] { b = pinger.Run(loopback(4, GetParam()), {}); });
    a = pinger.Run(loopback(2, GetParam()), {});
  }
  if (helpers::Is(a.Err, ErrICMPNotPermitted)) {
    GTEST_SKIP() << "this machine forbids ICMP echo sockets";
  }
  ASSERT_FALSE(a.Err) << a.Err.Message();
  ASSERT_FALSE(b.Err) << b.Err.Message();
  EXPECT_EQ(a.Stats.PacketsRecv, 2);
  EXPECT_EQ(b.Stats.PacketsRecv, 4);
}

TEST_P(ICMPPinger_, AStopRequestEndsTheRunAtOnce) {
  ICMPPinger pinger;
  std::stop_source stop;
  stop.request_stop();
  const PingRun run = pinger.Run(loopback(3, GetParam()), stop.get_token());
  if (helpers::Is(run.Err, ErrICMPNotPermitted)) {
    GTEST_SKIP() << "this machine forbids ICMP echo sockets";
  }
  EXPECT_FALSE(run.Err);
  EXPECT_EQ(run.Stats.PacketsSent, 0);
}

INSTANTIATE_TEST_SUITE_P(Sockets, ICMPPinger_, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Raw" : "Datagram"; });

}  // namespace
}  // namespace wifi
