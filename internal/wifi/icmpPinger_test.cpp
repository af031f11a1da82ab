#include "internal/wifi/icmpPinger.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <thread>

#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/recordingLogger.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/internetCheck.hpp"

namespace wifi {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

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

// A send that fails part way ends the run with its error; the replies counted before it are
// kept, so the internet check still finds the internet reachable.
TEST_P(ICMPPinger_, ARunThatFailsPartWayKeepsItsReplies) {
  int sends = 0;
  ICMPPinger pinger([&sends](int fd, const void* data, std::size_t size, const sockaddr* to,
                             socklen_t toSize) -> ssize_t {
    if (++sends > 2) {
      errno = ENETUNREACH;
      return -1;
    }
    return ::sendto(fd, data, size, 0, to, toSize);
  });
  PingSettings settings = loopback(3, GetParam());
  settings.Interval = 100ms;  // time enough for the loop-back's reply to each echo
  const PingRun run = pinger.Run(settings, {});
  if (helpers::Is(run.Err, ErrICMPNotPermitted)) {
    GTEST_SKIP() << "this machine forbids ICMP echo sockets";
  }
  EXPECT_EQ(run.Err.Message(), "ping 127.0.0.1: send: network is unreachable");
  EXPECT_EQ(run.Stats.PacketsSent, 2);
  EXPECT_EQ(run.Stats.PacketsRecv, 2);
  EXPECT_EQ(run.Stats.PacketLoss, 0.0);

  sends = 0;
  testsupport::RecordingLogger log;
  testsupport::FakeClock clock;
  InternetCheck check(pinger, log, clock, "127.0.0.1");
  check.Step(true);
  EXPECT_EQ(check.CurrentStatus(), Status::Connected);
  EXPECT_THAT(log.Lines(),
              ElementsAre("error: wifi ping err: ping 127.0.0.1: send: network is unreachable"));
}

INSTANTIATE_TEST_SUITE_P(Sockets, ICMPPinger_, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Raw" : "Datagram"; });

}  // namespace
}  // namespace wifi
