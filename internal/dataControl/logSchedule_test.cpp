// The logging interval texts and the logging boundaries.
#include <gtest/gtest.h>

#include <limits>

#include "internal/dataControl/testDoubles.hpp"

namespace dataControl {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::kDay;

TEST(GetLogFrquency, Texts) {
  constexpr auto kMax = helpers::Duration::max();
  const struct {
    std::string_view text;
    helpers::Duration want;
  } cases[] = {
      {"15 min", 15min},
      {"1 h", 1h},
      {"1 hr", 1h},
      {"1 hrs", 1h},
      {"1 hour", 1h},
      {"1 hours", 1h},
      {"1 Hours", 1h},
      {"30 s", 30s},
      {"30 sec", 30s},
      {"30 secs", 30s},
      {"5 MIN", 5min},
      {"5 m", 5min},
      {"5 mins", 5min},
      {"5", 5min},          // no unit: minutes
      {"10 days", 10min},   // unknown unit: minutes
      {"1 seconds", 1min},  // not one of the second words
      {"x min", 1min},      // no count: 1
      {"", 1min},
      {"5  min", 5min},          // the empty part between two blanks is the unit
      {" 5 min", 1min},          // the empty first part is the count, "5" the unit
      {"2 hrs of logging", 2h},  // later parts are ignored
      {"+3 hrs", 3h},
      {"0 min", 0min},
      {"-2 min", -2min},
      {"99999999999999999999 min", 1min},  // not a 64-bit count: 1
      {"9223372036854775807 h", kMax},     // held at the end of the range
      {"-9223372036854775808 s", helpers::Duration::min()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getLogFrquency(c.text), c.want) << '"' << c.text << '"';
  }
}

TEST(TruncateToInterval, CountsFromYearOne) {
  const helpers::Time t{std::chrono::seconds{1'700'000'000}};  // 2023-11-14 22:13:20 UTC
  const helpers::Time beforeEpoch = helpers::Time{} - 30s;     // 1969-12-31 23:59:30
  const struct {
    const char* name;
    helpers::Time t;
    helpers::Duration interval;
    helpers::Time want;
  } cases[] = {
      {"15 min", at(10, 14, 59), 15min, at(10, 0, 0)},
      {"on the boundary", at(10, 15, 0), 15min, at(10, 15, 0)},
      {"1 h", at(10, 59, 59) + 999ms, 1h, at(10, 0, 0)},
      {"1 day", at(23, 0, 0), 24h, kDay},
      // 7 minutes do not divide the years since 1970 evenly: counted from year 1 the
      // boundary is 22:12:00 (from 1970 it would be 22:13:00).
      {"7 min", t, 7min, t - 80s},
      {"before 1970", beforeEpoch, 1min, helpers::Time{} - 60s},
      {"zero interval", at(10, 7, 3) + 5ns, 0s, at(10, 7, 3) + 5ns},
      {"negative interval", at(10, 7, 3), -1min, at(10, 7, 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(truncateToInterval(c.t, c.interval), c.want) << c.name;
  }
}

TEST(TruncateToInterval, HugeIntervalsStayInRange) {
  for (const helpers::Duration d :
       {helpers::Duration::max(), helpers::Duration::max() / 3,
        helpers::Duration{std::numeric_limits<std::int64_t>::max() / 1000 * 999}}) {
    const helpers::Time now = at(10, 0, 0);
    helpers::Time last{};
    helpers::Time next{};
    EXPECT_TRUE(checkLogBoundary(now, d, last, next));
    EXPECT_LE(last, now);
    EXPECT_GT(next, now);
  }
}

TEST(CheckLogBoundary, Steps) {
  // One schedule of 15 minutes met by a sequence of clock readings.
  const struct {
    const char* name;
    helpers::Time now;
    bool crossed;
    helpers::Time last;
    helpers::Time next;
  } steps[] = {
      {"first check from zero", at(10, 3, 0), true, at(10, 0, 0), at(10, 15, 0)},
      {"before the boundary", at(10, 14, 59), false, at(10, 0, 0), at(10, 15, 0)},
      {"on the boundary", at(10, 15, 0), false, at(10, 0, 0), at(10, 15, 0)},
      {"just after it", at(10, 15, 0) + 1ns, true, at(10, 15, 0), at(10, 30, 0)},
      {"much later", at(11, 47, 0), true, at(11, 45, 0), at(12, 0, 0)},
      {"clock set back", at(10, 50, 10), false, at(10, 45, 0), at(11, 0, 0)},
      {"inside the new period", at(10, 59, 0), false, at(10, 45, 0), at(11, 0, 0)},
      {"next boundary after the new time", at(11, 0, 1), true, at(11, 0, 0), at(11, 15, 0)},
      {"exactly the last boundary counts as back", at(11, 0, 0), false, at(11, 0, 0),
       at(11, 15, 0)},
  };
  helpers::Time last{};
  helpers::Time next{};
  for (const auto& s : steps) {
    EXPECT_EQ(checkLogBoundary(s.now, 15min, last, next), s.crossed) << s.name;
    EXPECT_EQ(last, s.last) << s.name;
    EXPECT_EQ(next, s.next) << s.name;
  }
}

TEST(CheckLogBoundary, ZeroIntervalCrossesAtEveryLaterTime) {
  helpers::Time last{};
  helpers::Time next{};
  for (const helpers::Time now : {at(10, 0, 0), at(10, 0, 0) + 1ns, at(10, 0, 1)}) {
    EXPECT_TRUE(checkLogBoundary(now, 0s, last, next));
    EXPECT_EQ(last, now);
    EXPECT_EQ(next, now);
  }
  // The same time again is not after the last boundary.
  EXPECT_FALSE(checkLogBoundary(at(10, 0, 1), 0s, last, next));
}

}  // namespace
}  // namespace dataControl
