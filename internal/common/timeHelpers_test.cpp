/*
 * Drives the periodic boundary check through a fake clock whose wall time is set per step. last
 * and next are carried from call to call, as a caller would hold them. Also covers extreme
 * periods, the local zone's offset and the CSV time text, with a fixture that captures and later
 * restores the process's local zone.
 */
#include "internal/common/timeHelpers.hpp"
#include "internal/testsupport/fakeClock.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace common {
namespace {

using namespace std::chrono_literals;

// Parses a "2006-01-02 15:04:05" text in UTC; every time in these tests comes from here.
helpers::Time utc(const char* text) {
  return helpers::ParseTime(helpers::kDateTime, text, helpers::Zone::UTC()).value();
}

TEST(CheckWallClockPeriodicTimeout, OneMinuteSequence) {
  testsupport::FakeClock clock(utc("2024-03-10 10:00:30"));
  helpers::Time last = utc("2024-03-10 10:00:00");
  helpers::Time next = utc("2024-03-10 10:01:00");

  const struct {
    helpers::Time now;
    bool crossed;
    helpers::Time last;
    helpers::Time next;
  } steps[] = {
      {utc("2024-03-10 10:00:30"), false, utc("2024-03-10 10:00:00"), utc("2024-03-10 10:01:00")},
      // Not strictly after the next boundary.
      {utc("2024-03-10 10:01:00"), false, utc("2024-03-10 10:00:00"), utc("2024-03-10 10:01:00")},
      {utc("2024-03-10 10:01:00") + 500ms, true, utc("2024-03-10 10:01:00"),
       utc("2024-03-10 10:02:00")},
      {utc("2024-03-10 10:01:59"), false, utc("2024-03-10 10:01:00"), utc("2024-03-10 10:02:00")},
      // The clock set back: new boundaries, no crossing.
      {utc("2024-03-10 09:00:20"), false, utc("2024-03-10 09:00:00"), utc("2024-03-10 09:01:00")},
      // Exactly at the last boundary counts as going back too.
      {utc("2024-03-10 09:00:00"), false, utc("2024-03-10 09:00:00"), utc("2024-03-10 09:01:00")},
      {utc("2024-03-10 09:05:10"), true, utc("2024-03-10 09:05:00"), utc("2024-03-10 09:06:00")},
  };
  for (const auto& s : steps) {
    clock.SetWall(s.now);
    const auto got = CheckWallClockPeriodicTimeout(1min, last, next, clock);
    const std::string at = helpers::FormatTime(s.now, "15:04:05.000", helpers::Zone::UTC());
    EXPECT_EQ(got.now, s.now) << at;
    EXPECT_EQ(got.crossed, s.crossed) << at;
    EXPECT_EQ(last, s.last) << at;
    EXPECT_EQ(next, s.next) << at;
  }
}

TEST(CheckWallClockPeriodicTimeout, FromZeroTimesBoundariesCountFromYearOne) {
  const helpers::Time now = utc("2024-03-10 12:34:56") + 789ms;
  const struct {
    helpers::Duration period;
    helpers::Time last;
  } cases[] = {
      {1min, utc("2024-03-10 12:34:00")},
      {15min, utc("2024-03-10 12:30:00")},
      {24h, utc("2024-03-10 00:00:00")},
      // Periods that do not divide a day: counted from 0001-01-01, not from 1970.
      {1000s, utc("2024-03-10 12:20:00")},
      {7h, utc("2024-03-10 10:00:00")},
      {7 * 24h, utc("2024-03-04 00:00:00")},  // year 1 began on a Monday
      {1ns, now},
  };
  for (const auto& c : cases) {
    testsupport::FakeClock clock(now);
    helpers::Time last = helpers::kZeroTime;
    helpers::Time next = helpers::kZeroTime;
    const auto got = CheckWallClockPeriodicTimeout(c.period, last, next, clock);
    const std::string period = helpers::FormatDuration(c.period);
    EXPECT_TRUE(got.crossed) << period;
    EXPECT_EQ(got.now, now) << period;
    EXPECT_EQ(last, c.last) << period;
    EXPECT_EQ(next, c.last + c.period) << period;
  }
}

TEST(CheckWallClockPeriodicTimeout, PeriodOfZeroOrLessDoesNotRound) {
  const helpers::Time now = utc("2024-03-10 12:34:56") + 789ms;
  for (const helpers::Duration period : {helpers::Duration{0}, helpers::Duration{-1min}}) {
    testsupport::FakeClock clock(now);
    helpers::Time last = helpers::kZeroTime;
    helpers::Time next = helpers::kZeroTime;
    const auto got = CheckWallClockPeriodicTimeout(period, last, next, clock);
    EXPECT_TRUE(got.crossed);
    // Without rounding, last is now itself. next is now plus the period, which for -1 min lies
    // before last.
    EXPECT_EQ(last, now);
    EXPECT_EQ(next, now + period);
  }
}

TEST(CheckWallClockPeriodicTimeout, HugePeriodsStayWithinTheTimeRange) {
  using Ns = helpers::Duration;
  const struct {
    helpers::Time now;
    helpers::Time last;
    helpers::Time next;
  } cases[] = {
      // The count from year 1 exceeds 64 bits of nanoseconds.
      {utc("2024-03-10 12:34:56"), helpers::Time{Ns{-6'795'364'578'871'345'158}},
       helpers::Time{Ns{2'428'007'457'983'430'649}}},
      // The boundary lies before the earliest time: it saturates.
      {utc("1700-01-01 00:00:00"), helpers::Time::min(), helpers::Time{Ns{-1}}},
  };
  for (const auto& c : cases) {
    testsupport::FakeClock clock(c.now);
    helpers::Time last = helpers::kZeroTime;
    helpers::Time next = helpers::kZeroTime;
    // Ns::max() as the period. In the first case the count from year 1 no longer fits 64 bits,
    // which is what the 128-bit remainder handles. In the second case subtracting the remainder
    // would fall below Time::min, so last saturates there. Adding Ns::max() to Time::min, that is
    // -2^63 plus 2^63-1 ns, gives -1 ns for next.
    CheckWallClockPeriodicTimeout(Ns::max(), last, next, clock);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(next, c.next);
  }
}

// Runs each test with a chosen local zone and gives the process its zone back afterwards.
class LocalZoneTest : public ::testing::Test {
 protected:
  void TearDown() override { helpers::SetLocalZone(saved_); }

 private:
  // Captured when the fixture is constructed, before the test body changes the zone.
  helpers::Zone saved_ = helpers::LocalZone();
};

TEST_F(LocalZoneTest, CurrentTimeZoneOffsetIsSecondsEastOfUTC) {
  testsupport::FakeClock clock(utc("2024-07-01 12:00:00"));
  helpers::SetLocalZone(helpers::Zone::Fixed("IST", 5h + 30min));
  // 5 h 30 min east is 19800 s; 3 h west is -10800.
  EXPECT_EQ(CurrentTimeZoneOffset(clock), 19800);
  helpers::SetLocalZone(helpers::Zone::Fixed("BRT", -3h));
  EXPECT_EQ(CurrentTimeZoneOffset(clock), -10800);

  const auto newYork = helpers::Zone::Load("America/New_York");
  // Skipping here still leaves the fixed-zone checks above counted. The two New York checks cover
  // daylight time in July (-4 h) and standard time in January (-5 h).
  if (!newYork) {
    GTEST_SKIP() << "no time-zone database";
  }
  helpers::SetLocalZone(*newYork);
  EXPECT_EQ(CurrentTimeZoneOffset(clock), -4 * 3600);
  clock.SetWall(utc("2024-01-15 12:00:00"));
  EXPECT_EQ(CurrentTimeZoneOffset(clock), -5 * 3600);
}

TEST_F(LocalZoneTest, CSVTimeInTheGivenZoneElseAsHeldInUTC) {
  // The text has no fractional seconds, so the 900 ms are dropped, not rounded up.
  const helpers::Time t = utc("2024-03-10 03:04:05") + 900ms;
  helpers::SetLocalZone(helpers::Zone::Fixed("CET", 1h));
  EXPECT_EQ(CSVTime(t, helpers::Zone::UTC()), "2024-03-10 03:04:05");
  // Five hours west moves 03:04:05 back across midnight to the previous day.
  EXPECT_EQ(CSVTime(t, helpers::Zone::Fixed("EST", -5h)), "2024-03-09 22:04:05");
  EXPECT_EQ(CSVTime(t), "2024-03-10 03:04:05");  // the local zone plays no part
}

}  // namespace
}  // namespace common
