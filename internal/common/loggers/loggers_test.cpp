/*
 * Checks the elapsed flag MinIntervalLogger passes to its function, using a fake clock moved
 * forward by hand between calls, and checks that Reset and a missing function behave as described.
 */
#include "internal/common/loggers/loggers.hpp"
#include "internal/testsupport/fakeClock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace loggers {
namespace {

using namespace std::chrono_literals;

struct Call {
  bool elapsed;
  int value;
  friend bool operator==(const Call&, const Call&) = default;
};

TEST(MinIntervalLogger, ElapsedFollowsTheInterval) {
  struct Step {
    helpers::Duration advance;  // before the call
    bool elapsed;
  };
  struct Case {
    const char* name;
    helpers::Duration interval;
    std::vector<Step> steps;
  };
  // The 300 s case traced in clock seconds: 0 is the first call, so true. 1 and 299 fall inside
  // the interval. 300 is exactly the interval (>=), so true, and the interval restarts. 599 is
  // false and 601 is true.
  const Case cases[] = {
      {"zero interval never elapses", 0s, {{0s, false}, {1h, false}, {24h, false}}},
      {"300 s",
       300s,
       {{0s, true}, {1s, false}, {298s, false}, {1s, true}, {299s, false}, {2s, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FakeClock clock;
    std::vector<Call> calls;
    MinIntervalLogger<int> logger(
        c.interval,
        [&](bool elapsed, const int& v) {
          calls.push_back({elapsed, v});
        },
        clock);
    std::vector<Call> want;
    int value = 0;
    for (const Step& s : c.steps) {
      clock.Advance(s.advance);
      // A default Error converts to false, so this asserts that TryLog reported no error.
      EXPECT_FALSE(logger.TryLog(++value));
      want.push_back({s.elapsed, value});
    }
    EXPECT_EQ(calls, want);
  }
}

TEST(MinIntervalLogger, ResetMakesTheNextCallElapsed) {
  testsupport::FakeClock clock;
  std::vector<bool> got;
  MinIntervalLogger<int> logger(
      5min, [&](bool elapsed, const int&) { got.push_back(elapsed); }, clock);
  (void)logger.TryLog(1);
  (void)logger.TryLog(2);
  // Between call 2 and call 3 the clock does not move, so only Reset makes call 3 elapsed.
  logger.Reset();
  (void)logger.TryLog(3);
  (void)logger.TryLog(4);
  EXPECT_EQ(got, (std::vector<bool>{true, false, true, false}));
}

TEST(MinIntervalLogger, WithoutFunctionIsAnError) {
  // nullptr gives an empty std::function, which TryLog rejects before reading the clock.
  MinIntervalLogger<int> logger(1s, nullptr);
  const helpers::Error err = logger.TryLog(1);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "MinIntervalLogger error: callback is nil");
}

}  // namespace
}  // namespace loggers
