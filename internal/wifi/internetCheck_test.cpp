#include "internal/wifi/internetCheck.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/recordingLogger.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace wifi {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testsupport::RecordingLogger;

// Answers runs from a script (a clean run with every echo answered when it runs out) and
// records the settings of each; each run takes its time-out on the clock.
class ScriptedPinger final : public Pinger {
 public:
  explicit ScriptedPinger(testsupport::FakeClock& clock) : clock_(&clock) {}

  PingRun Run(const PingSettings& settings, std::stop_token) override {
    runs.push_back(settings);
    clock_->Advance(settings.Timeout);
    if (script.empty()) {
      return {{settings.Count, settings.Count, 0}, {}};
    }
    PingRun r = script.front();
    script.pop_front();
    return r;
  }

  std::deque<PingRun> script;
  std::vector<PingSettings> runs;

 private:
  testsupport::FakeClock* clock_;
};

PingRun answered(int sent, int recv) {
  return {{sent, recv, 100.0 * (sent - recv) / sent}, {}};
}

class InternetCheckTest : public ::testing::Test {
 protected:
  testsupport::FakeClock clock_;
  RecordingLogger log_;
  ScriptedPinger pinger_{clock_};
  InternetCheck check_{pinger_, log_, clock_};
};

TEST_F(InternetCheckTest, StatusFollowsTheLinkAndTheEchoes) {
  EXPECT_EQ(check_.CurrentStatus(), Status::Disconnected);

  check_.Step(false);
  EXPECT_EQ(check_.CurrentStatus(), Status::Disconnected);
  EXPECT_THAT(pinger_.runs, IsEmpty());  // no link, no echoes

  pinger_.script = {answered(5, 0), answered(5, 1), answered(25, 0)};
  check_.Step(true);
  EXPECT_EQ(check_.CurrentStatus(), Status::ConnectedNoInternet);
  check_.Step(true);
  EXPECT_EQ(check_.CurrentStatus(), Status::Connected);
  check_.Step(true);
  EXPECT_EQ(check_.CurrentStatus(), Status::ConnectedNoInternet);

  // A failed run still sets the status from what it counted.
  pinger_.script = {{{3, 2, 33}, helpers::Error::New("sendto: network is unreachable")}};
  check_.Step(true);
  EXPECT_EQ(check_.CurrentStatus(), Status::Connected);

  check_.Step(false);
  EXPECT_EQ(check_.CurrentStatus(), Status::Disconnected);
}

TEST_F(InternetCheckTest, EchoRunDependsOnTheStatus) {
  pinger_.script = {answered(5, 5), answered(25, 25)};
  check_.Step(true);  // not yet connected: a short run
  check_.Step(true);  // connected: the long, slow run
  ASSERT_EQ(pinger_.runs.size(), 2u);
  const PingSettings& first = pinger_.runs[0];
  EXPECT_EQ(first.Host, kInternetHost);
  EXPECT_EQ(first.Count, 5);
  EXPECT_EQ(first.Interval, 500ms);
  EXPECT_EQ(first.Timeout, 8s);
  EXPECT_TRUE(first.Privileged);
  EXPECT_FALSE(first.RecordRtts);
  const PingSettings& second = pinger_.runs[1];
  EXPECT_EQ(second.Count, 25);
  EXPECT_EQ(second.Interval, 2s);
  EXPECT_EQ(second.Timeout, 60s);
}

TEST_F(InternetCheckTest, EchoesGoToTheChosenHost) {
  InternetCheck check(pinger_, log_, clock_, "127.0.0.1");
  pinger_.script = {answered(5, 5)};
  check.Step(true);
  ASSERT_EQ(pinger_.runs.size(), 1u);
  EXPECT_EQ(pinger_.runs[0].Host, "127.0.0.1");
}

TEST_F(InternetCheckTest, HotSpotModeSendsNoEchoes) {
  check_.SetStatus(Status::APMode);
  check_.Step(true);
  EXPECT_EQ(check_.CurrentStatus(), Status::APMode);
  EXPECT_THAT(pinger_.runs, IsEmpty());
  // Once the station link is gone the hot-spot status gives way.
  check_.Step(false);
  EXPECT_EQ(check_.CurrentStatus(), Status::Disconnected);
}

TEST_F(InternetCheckTest, LogsPacketLossAndPingErrorsSparingly) {
  const helpers::Error down = helpers::Error::New("sendto: network is unreachable");
  pinger_.script = {
      answered(5, 5),                             // first clean run: logged
      answered(25, 25),                           // no loss, 60 s later: quiet
      answered(25, 20),                           // loss: always logged
      {{25, 0, 100}, down}, {{5, 0, 100}, down},  // 8 s after the last error line: quiet
  };
  for (int i = 0; i < 5; ++i) {
    check_.Step(true);
  }
  clock_.Advance(60s);
  pinger_.script = {{{5, 0, 100}, down}};
  check_.Step(true);  // a minute on: logged again
  pinger_.script = {answered(5, 0), {{5, 0, 100}, down}};
  check_.Step(true);  // a clean run (8 s) forgets the last error line...
  check_.Step(true);  // ...so the next error (8 s later) is logged at once
  EXPECT_THAT(log_.Lines(),
              ElementsAre("info: wifi PacketLoss 0%/5", "info: wifi PacketLoss 20%/25",
                          "error: wifi ping err: sendto: network is unreachable",
                          "error: wifi ping err: sendto: network is unreachable",
                          "info: wifi PacketLoss 100%/5",
                          "error: wifi ping err: sendto: network is unreachable"));

  // No loss is logged again once 15 min have passed since the last such line.
  log_.Clear();
  pinger_.script = {answered(25, 25)};
  clock_.Advance(15min);
  check_.Step(true);
  EXPECT_THAT(log_.Lines(), ElementsAre("info: wifi PacketLoss 0%/25"));
}

TEST(Status, Texts) {
  EXPECT_EQ(String(Status::Disconnected), "disconnected");
  EXPECT_EQ(String(Status::Connected), "connected");
  EXPECT_EQ(String(Status::ConnectedNoInternet), "connected-no-internet");
  EXPECT_EQ(String(Status::APMode), "ap-mode");
}

}  // namespace
}  // namespace wifi
