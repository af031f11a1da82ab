/*
 * Tests Watchdog against a FakeNotifier that records calls, a FakeClock for deadlines, and a
 * memory log sink read back as formatted lines. Tests with the keep-alive thread wait on the count
 * of Feed calls with timeouts. kQuiet is used to show that no keep-alive arrives. Participant
 * names decide the thread's wait order, which several tests depend on.
 */
#include "internal/watchdog/watchdog.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"

namespace watchdog {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records the calls; each result can be set. Feed calls can be awaited.
class FakeNotifier final : public Notifier {
 public:
  // Each Feed wakes every WaitForFeeds caller and returns the same feedErr every time.
  helpers::Error Feed() override {
    std::lock_guard lock(m_);
    calls_.push_back("Feed");
    ++feeds_;
    cv_.notify_all();
    return feedErr;
  }
  helpers::Error Ready() override { return record("Ready", readyErr); }
  // The call is recorded before the failure check, so the list shows that StartWatch was reached.
  helpers::Result<helpers::Duration> StartWatch() override {
    record("StartWatch", {});
    if (startErr) {
      return helpers::Fail(startErr);
    }
    return interval;
  }
  helpers::Error StopWatch() override { return record("StopWatch", stopErr); }

  // True once at least n keep-alives were sent, waiting at most `timeout`.
  bool WaitForFeeds(int n, std::chrono::milliseconds timeout = 2s) {
    std::unique_lock lock(m_);
    // The predicate form covers a count reached before the wait and spurious wakeups.
    return cv_.wait_for(lock, timeout, [&] { return feeds_ >= n; });
  }
  int Feeds() const {
    std::lock_guard lock(m_);
    return feeds_;
  }
  std::vector<std::string> Calls() const {
    std::lock_guard lock(m_);
    return calls_;
  }

  // Set before the watchdog runs.
  helpers::Error readyErr, startErr, feedErr, stopErr;
  // The default 30s gives a 15s minimum wakeup.
  helpers::Duration interval = 30s;

 private:
  helpers::Error record(const char* call, helpers::Error err) {
    std::lock_guard lock(m_);
    calls_.push_back(call);
    return err;
  }

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> calls_;
  int feeds_ = 0;
};

class WatchdogTest : public ::testing::Test {
 protected:
  // TRACE level, so the trace lines for check-ins and waits reach the sink and can be counted.
  WatchdogTest() { logger_.SetLevel(logging::LogLevel::TRACE); }

  std::unique_ptr<Watchdog> make() {
    auto wd = Watchdog::New(&logger_, &notifier_, clock_);
    EXPECT_TRUE(wd) << wd.error().Message();
    // On failure the EXPECT has already reported, and the caller's ASSERT on null ends the test.
    return wd ? std::move(*wd) : nullptr;
  }
  long count(const std::string& message) const {
    const auto messages = sink_.Messages();
    return std::count(messages.begin(), messages.end(), message);
  }

  // A keep-alive that does not come within this time is taken as stopped.
  static constexpr auto kQuiet = 100ms;

  FakeNotifier notifier_;
  testsupport::MemorySink sink_;
  testsupport::FakeClock clock_;
  // Declared after sink_ and clock_: members are built in declaration order, and logger_ uses
  // both.
  logging::Logger logger_{sink_.sink(), clock_};
};

TEST_F(WatchdogTest, SetUpSendsReadinessThenReadsTheInterval) {
  auto wd = make();
  ASSERT_TRUE(wd);
  EXPECT_EQ(notifier_.Calls(), (std::vector<std::string>{"Ready", "StartWatch"}));
  EXPECT_EQ(wd->MinimumWakeup(), 15s);
  EXPECT_THAT(sink_.Messages(), ElementsAre("level=info msg=Enable watchdog with window 30s"));
}

TEST_F(WatchdogTest, HalfIntervalIsIntegerDivision) {
  notifier_.interval = 3ns;
  auto wd = make();
  ASSERT_TRUE(wd);
  EXPECT_EQ(wd->MinimumWakeup(), 1ns);
}

TEST_F(WatchdogTest, SetUpFailures) {
  const helpers::Error readyErr = helpers::Error::New("ready failed");
  const helpers::Error startErr = helpers::Error::New("start failed");

  FakeNotifier n;
  auto noLogger = Watchdog::New(nullptr, &n, clock_);
  ASSERT_FALSE(noLogger);
  EXPECT_EQ(noLogger.error().Message(), "watchdog requires a logger and a notifier");
  auto noNotifier = Watchdog::New(&logger_, nullptr, clock_);
  ASSERT_FALSE(noNotifier);
  EXPECT_EQ(noNotifier.error().Message(), "watchdog requires a logger and a notifier");
  // The null checks come before any notifier call.
  EXPECT_THAT(n.Calls(), IsEmpty());

  const struct {
    const char* name;
    helpers::Error ready, start;
    helpers::Duration interval;
    std::vector<std::string> calls;
    std::string err;
  } cases[] = {
      {"ready fails", readyErr, {}, 30s, {"Ready"}, "ready failed"},
      {"start fails", {}, startErr, 30s, {"Ready", "StartWatch"}, "start failed"},
      {"not enabled", {}, {}, 0s, {"Ready", "StartWatch"}, "watchdog not enabled on OS"},
  };
  // A fresh notifier per case keeps each case's call list separate.
  for (const auto& c : cases) {
    FakeNotifier notifier;
    notifier.readyErr = c.ready;
    notifier.startErr = c.start;
    notifier.interval = c.interval;
    auto wd = Watchdog::New(&logger_, &notifier, clock_);
    ASSERT_FALSE(wd) << c.name;
    EXPECT_EQ(wd.error().Message(), c.err) << c.name;
    EXPECT_EQ(notifier.Calls(), c.calls) << c.name;
  }
  // The notifier's own errors come back as they are.
  notifier_.readyErr = readyErr;
  auto wd = Watchdog::New(&logger_, &notifier_, clock_);
  ASSERT_FALSE(wd);
  EXPECT_TRUE(helpers::Is(wd.error(), readyErr));
  // The info line is only logged after setup succeeds, so a failed New logs nothing.
  EXPECT_THAT(sink_.Messages(), IsEmpty());
}

TEST_F(WatchdogTest, AddReturnsOneParticipantPerName) {
  auto wd = make();
  ASSERT_TRUE(wd);
  Participant& main = wd->Add("main");
  Participant& again = wd->Add("main");
  Participant& ui = wd->Add("UI-update");
  EXPECT_EQ(&main, &again);
  EXPECT_NE(&main, &ui);
  EXPECT_EQ(main.Name(), "main");
  EXPECT_EQ(main.MinimumWakeup(), 15s);
}

TEST_F(WatchdogTest, CheckInRestartsTheWakeDeadline) {
  auto wd = make();
  ASSERT_TRUE(wd);
  const platform::SteadyTime start = clock_.Steady();
  Participant& gpio = wd->Add("hal gpio");
  // A new participant's deadline is its creation time plus 15s.
  EXPECT_EQ(gpio.NextWake(), start + 15s);

  clock_.Advance(10s);
  EXPECT_EQ(gpio.NextWake(), start + 15s);
  gpio.Feed();
  // A check-in at start+10s moves the deadline to start+10s+15s.
  EXPECT_EQ(gpio.NextWake(), start + 25s);
  // Adding it again leaves it as it is.
  clock_.Advance(1s);
  // At start+11s the deadline is still start+25s, and the fed-by line appears once.
  EXPECT_EQ(wd->Add("hal gpio").NextWake(), start + 25s);
  EXPECT_EQ(count("level=trace msg=watchdog fed by hal gpio"), 1);
}

TEST_F(WatchdogTest, KeepAlivesFlowWhileEveryParticipantChecksIn) {
  auto wd = make();
  ASSERT_TRUE(wd);
  Participant& a = wd->Add("a");
  Participant& b = wd->Add("b");
  ASSERT_FALSE(wd->Run());
  // The first keep-alive goes out before any check-in, because the loop sends the keep-alive
  // before it waits.
  ASSERT_TRUE(notifier_.WaitForFeeds(1));
  for (int cycle = 2; cycle <= 5; ++cycle) {
    a.Feed();
    b.Feed();
    ASSERT_TRUE(notifier_.WaitForFeeds(cycle)) << cycle;
  }
  EXPECT_FALSE(wd->Close());
  // Exactly five: after the fifth keep-alive the thread waits on "a" again, which never checks in.
  EXPECT_EQ(notifier_.Feeds(), 5);
  EXPECT_EQ(count("level=trace msg=watchdog heard from a"), 4);
  EXPECT_EQ(count("level=trace msg=watchdog heard from b"), 4);
  // At least four, because the wait for "a" in the unfinished sixth cycle is logged too.
  EXPECT_GE(count("level=trace msg=watchdog wait for checkin from a"), 4);
}

TEST_F(WatchdogTest, EarlyCheckInIsRememberedButOnlyOnce) {
  auto wd = make();
  ASSERT_TRUE(wd);
  Participant& a = wd->Add("a");
  Participant& b = wd->Add("b");
  ASSERT_FALSE(wd->Run());
  // After each keep-alive the thread waits for "a" first (participants go in name order),
  // so it cannot take a token of "b" before "a" has checked in.
  ASSERT_TRUE(notifier_.WaitForFeeds(1));

  // b checks in while the thread waits for a: remembered for this cycle.
  b.Feed();
  // b's token is already in its slot, so a's check-in completes the cycle.
  a.Feed();
  ASSERT_TRUE(notifier_.WaitForFeeds(2));

  // Two check-ins of b while the thread waits for a leave one token: the next cycle
  // needs b again.
  b.Feed();
  // The slot already holds b's first token, so this one is dropped.
  b.Feed();
  a.Feed();
  ASSERT_TRUE(notifier_.WaitForFeeds(3));
  a.Feed();
  // The thread took a's token and now waits on b's empty slot.
  EXPECT_FALSE(notifier_.WaitForFeeds(4, kQuiet));
  b.Feed();
  EXPECT_TRUE(notifier_.WaitForFeeds(4));
  EXPECT_FALSE(wd->Close());
}

TEST_F(WatchdogTest, SilentParticipantStopsTheKeepAlives) {
  auto wd = make();
  ASSERT_TRUE(wd);
  Participant& main = wd->Add("main");
  Participant& ui = wd->Add("UI-update");
  ASSERT_FALSE(wd->Run());
  ASSERT_TRUE(notifier_.WaitForFeeds(1));
  main.Feed();
  ui.Feed();
  ASSERT_TRUE(notifier_.WaitForFeeds(2));

  // The UI thread hangs; the main loop goes on checking in.
  for (int i = 0; i < 5; ++i) {
    // "UI-update" sorts before "main" (uppercase first), so the thread waits on UI-update. Main's
    // extra check-ins leave only one token.
    main.Feed();
  }
  EXPECT_FALSE(notifier_.WaitForFeeds(3, kQuiet));
  EXPECT_THAT(sink_.Messages(),
              Contains("level=trace msg=watchdog wait for checkin from UI-update"));

  // Close ends the blocked thread; no keep-alive follows, whatever checks in later.
  EXPECT_FALSE(wd->Close());
  ui.Feed();
  main.Feed();
  EXPECT_EQ(notifier_.Feeds(), 2);
}

TEST_F(WatchdogTest, CloseStopsTheThreadAndReturnsTheStoppingResult) {
  notifier_.stopErr = helpers::Error::New("stop failed");
  auto wd = make();
  ASSERT_TRUE(wd);
  wd->Add("main");
  ASSERT_FALSE(wd->Run());
  ASSERT_TRUE(notifier_.WaitForFeeds(1));

  const helpers::Error err = wd->Close();
  EXPECT_TRUE(helpers::Is(err, notifier_.stopErr));
  EXPECT_EQ(notifier_.Calls(),
            (std::vector<std::string>{"Ready", "StartWatch", "Feed", "StopWatch"}));
  EXPECT_EQ(count("level=info msg=Disable watchdog"), 1);
  // Once closed the watchdog does not start again, and the destructor sends nothing more.
  EXPECT_FALSE(wd->Run());
  wd.reset();
  EXPECT_EQ(notifier_.Calls().back(), "StopWatch");
  EXPECT_EQ(notifier_.Feeds(), 1);
}

TEST_F(WatchdogTest, DestructorStopsTheThreadWithoutStoppingNotice) {
  auto wd = make();
  ASSERT_TRUE(wd);
  wd->Add("main");
  ASSERT_FALSE(wd->Run());
  ASSERT_FALSE(wd->Run());  // a second Run starts no second thread
  ASSERT_TRUE(notifier_.WaitForFeeds(1));
  wd.reset();
  // The destructor stops the thread but sends no StopWatch.
  EXPECT_EQ(notifier_.Calls(), (std::vector<std::string>{"Ready", "StartWatch", "Feed"}));
}

TEST_F(WatchdogTest, FailedKeepAliveIsLoggedAndTheLoopGoesOn) {
  notifier_.feedErr = helpers::Error::New("connection refused");
  auto wd = make();
  ASSERT_TRUE(wd);
  Participant& main = wd->Add("main");
  ASSERT_FALSE(wd->Run());
  for (int cycle = 1; cycle <= 3; ++cycle) {
    ASSERT_TRUE(notifier_.WaitForFeeds(cycle)) << cycle;
    main.Feed();
  }
  ASSERT_TRUE(notifier_.WaitForFeeds(4));
  EXPECT_FALSE(wd->Close());
  // The error text itself is not logged.
  EXPECT_EQ(count("level=error msg=Failed to kick the systemd watchdog"), 4);
  EXPECT_FALSE(sink_.Contains("connection refused"));
}

TEST_F(WatchdogTest, WithoutParticipantsKeepAlivesArePaced) {
  platform::SystemClock real;
  notifier_.interval = 100ms;
  // A real clock is used because the empty-participant path paces itself with SleepFor.
  auto made = Watchdog::New(&logger_, &notifier_, real);
  ASSERT_TRUE(made);
  auto wd = std::move(*made);
  ASSERT_FALSE(wd->Run());
  ASSERT_TRUE(notifier_.WaitForFeeds(2));
  // A 100ms interval gives 50ms between keep-alives. In 120ms only a few more arrive, far from
  // ten, unless the loop stops pacing.
  EXPECT_FALSE(notifier_.WaitForFeeds(10, 120ms));
  EXPECT_FALSE(wd->Close());
}

}  // namespace
}  // namespace watchdog
