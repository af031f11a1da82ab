/*
 * Table tests for the menu's text conversions. They cover enum texts, including values outside the
 * enumerations; parsing without regard to case; auto-dim texts that follow minutes set at run
 * time; what the duration parsers reject; the alarm-volume curve and its conversion errors; and
 * export start times in a fixed zone and in a daylight-saving zone. The fixtures that change
 * process-wide state, either the auto-dim minutes or the local zone, put it back in TearDown so
 * that later tests see the defaults.
 */
#include "internal/ui/menu/tpmenu/tpmenu.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "vorrel/helpers/text.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace tpmenu {
namespace {

using namespace std::chrono_literals;

// The values 5 and -1 lie outside the enumeration and check the fallback after the switch.
TEST(ButtonVolume, TextsAndOutOfTableValue) {
  const struct {
    ButtonVolume v;
    const char* text;
  } cases[] = {
      {ButtonVolume::Off, "Off"},
      {ButtonVolume::Low, "Low"},
      {ButtonVolume::Medium, "Medium"},
      {ButtonVolume::High, "High"},
      {ButtonVolume::VeryHigh, "Very High"},
      {static_cast<ButtonVolume>(5), "Off"},
      {static_cast<ButtonVolume>(-1), "Off"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(helpers::TextOf(c.v), c.text) << static_cast<int>(c.v);
  }
}

// Only exact words match, case aside: a doubled blank, an unknown word and the empty text all give
// Off.
TEST(ButtonVolume, FromTextWithoutRegardToCase) {
  const struct {
    const char* text;
    ButtonVolume want;
  } cases[] = {
      {"Off", ButtonVolume::Off},
      {"low", ButtonVolume::Low},
      {"MEDIUM", ButtonVolume::Medium},
      {"High", ButtonVolume::High},
      {"very high", ButtonVolume::VeryHigh},
      {"Very  High", ButtonVolume::Off},
      {"max", ButtonVolume::Off},
      {"", ButtonVolume::Off},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringToButtonVolume(c.text), c.want) << c.text;
  }
}

// Dimmed and 6 both print as "Level 5", and "Level 0" parses to Level5 because only Level 1 to 4
// are searched.
TEST(LCDBrightness, TextsAndConversion) {
  const struct {
    LCDBrightness v;
    const char* text;
  } texts[] = {
      {LCDBrightness::Level1, "Level 1"},         {LCDBrightness::Level4, "Level 4"},
      {LCDBrightness::Level5, "Level 5"},         {LCDBrightness::Dimmed, "Level 5"},
      {static_cast<LCDBrightness>(6), "Level 5"},
  };
  for (const auto& c : texts) {
    EXPECT_EQ(helpers::TextOf(c.v), c.text) << static_cast<int>(c.v);
  }

  const struct {
    const char* text;
    LCDBrightness want;
  } parses[] = {
      {"Level 1", LCDBrightness::Level1}, {"level 2", LCDBrightness::Level2},
      {"LEVEL 3", LCDBrightness::Level3}, {"Level 4", LCDBrightness::Level4},
      {"Level 5", LCDBrightness::Level5}, {"Level 0", LCDBrightness::Level5},
      {"bright", LCDBrightness::Level5},  {"", LCDBrightness::Level5},
  };
  for (const auto& c : parses) {
    EXPECT_EQ(StringToLCDBrightness(c.text), c.want) << c.text;
  }
}

// Restores the process-wide auto-dim minutes after each test.
class AutoDim : public ::testing::Test {
 protected:
  // SetAutoDimMinutes writes a table shared by every test in the process, so each test here ends
  // by restoring the defaults.
  void TearDown() override { SetAutoDimMinutes(kDefaultAutoDimMinutes); }
};

TEST_F(AutoDim, TextsFollowTheConfiguredMinutes) {
  const struct {
    int index;
    const char* text;
  } defaults[] = {
      {0, "1 minute"},   {1, "2 minutes"}, {2, "5 minutes"}, {3, "10 minutes"}, {4, "30 minutes"},
      {5, "60 minutes"}, {6, "Never"},     {7, "Never"},     {-1, "Never"},
  };
  for (const auto& c : defaults) {
    // Indexes 6, 7 and -1 are outside the six choices and print "Never".
    EXPECT_EQ(helpers::TextOf(static_cast<LCDAutoDimInterval>(c.index)), c.text) << c.index;
  }

  // Zero and one minute print without the plural s, which shows the rule is m above 1.
  SetAutoDimMinutes({3, 1, 0, 7, 45, 120});
  EXPECT_EQ(AutoDimMinutes(), (std::array<int, 6>{3, 1, 0, 7, 45, 120}));
  EXPECT_EQ(String(LCDAutoDimInterval::Choice1), "3 minutes");
  EXPECT_EQ(String(LCDAutoDimInterval::Choice2), "1 minute");
  EXPECT_EQ(String(LCDAutoDimInterval::Choice3), "0 minute");
  EXPECT_EQ(String(LCDAutoDimInterval::Choice6), "120 minutes");
  EXPECT_EQ(String(LCDAutoDimInterval::Never), "Never");
}

// Round trip: each choice's text, parsed back, gives that choice's configured minutes, and Never
// gives zero.
TEST_F(AutoDim, ChoiceTextsReadBackAsTheirMinutes) {
  SetAutoDimMinutes({1, 4, 15, 25, 90, 600});
  const auto configured = AutoDimMinutes();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(StringToLCDAutoDimDuration(String(static_cast<LCDAutoDimInterval>(i))),
              std::chrono::minutes(configured[static_cast<std::size_t>(i)]))
        << i;
  }
  EXPECT_EQ(StringToLCDAutoDimDuration(String(LCDAutoDimInterval::Never)), 0ns);
}

// The integer parse accepts a leading "+". Minute counts too large for a Duration give zero rather
// than an error.
TEST(StringToLCDAutoDimDuration, Table) {
  const struct {
    const char* text;
    helpers::Duration want;
  } cases[] = {
      {"Never", 0ns},
      {"NEVER", 0ns},
      {"10 minutes", 10min},
      {"1 minute", 1min},
      {"+2 minutes", 2min},
      {"10", 0ns},                    // no blank after the number
      {" 10 minutes", 0ns},           // the blank is the first character
      {"ten minutes", 0ns},           // not a number
      {"10m minutes", 0ns},           // not a whole number
      {"999999999999 minutes", 0ns},  // more minutes than a duration holds
      {"", 0ns},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringToLCDAutoDimDuration(c.text), c.want) << c.text;
  }
}

// Unlike the auto-dim parse, a bare number counts here, and any words after the first are ignored.
// "1.5" is not a whole number and gives zero.
TEST(StringToLCDDimChirpInterval, Table) {
  const struct {
    const char* text;
    helpers::Duration want;
  } cases[] = {
      {"5 minutes", 5min}, {"5", 5min}, {"15 minutes later", 15min}, {"Never", 0ns},
      {" 5 minutes", 0ns}, {"", 0ns},   {"1.5 minutes", 0ns},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringToLCDDimChirpInterval(c.text), c.want) << c.text;
  }
}

// Expected levels follow the curve. For -10, the divisor is 120, q is 9 and r is 162/100 = 1. For
// -1000000, the below -990 guard returns zero. The most negative 64-bit value also returns zero,
// showing that 110 - v is never computed for it.
TEST(AlarmVolumePercent, Levels) {
  const struct {
    const char* text;
    int want;
  } cases[] = {
      {"10%", 2},    {"50%", 6},      {"60%", 6},
      {"80%", 17},   {"90%", 40},     {"100%", 100},
      {"Off", 0},    {"0%", 0},       {"0", 0},
      {" 70 % ", 9}, {"%%20%%", 2},   {"109%", 100},
      {"110%", 100}, {"111%", 100},   {"250", 100},
      {"-10", 1},    {"-1000000", 0}, {"-9223372036854775808", 0},
  };
  for (const auto& c : cases) {
    const auto got = AlarmVolumePercent(c.text);
    // ASSERT ends the test on an error result, before *got would read a value that is not there.
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// The messages carry the trimmed text that was parsed: "%%" is reported as an empty string and "5
// 0%" as "5 0". Numbers beyond 64 bits report out of range.
TEST(AlarmVolumePercent, ConversionErrors) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"abc", R"(strconv.Atoi: parsing "abc": invalid syntax)"},
      {"%%", R"(strconv.Atoi: parsing "": invalid syntax)"},
      {"off", R"(strconv.Atoi: parsing "off": invalid syntax)"},
      {"5 0%", R"(strconv.Atoi: parsing "5 0": invalid syntax)"},
      {"99999999999999999999%",
       R"(strconv.Atoi: parsing "99999999999999999999": value out of range)"},
      {"9223372036854775808", R"(strconv.Atoi: parsing "9223372036854775808": value out of range)"},
  };
  for (const auto& c : cases) {
    const auto got = AlarmVolumePercent(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().Message(), c.message);
  }
}

// Parses a UTC date-time in the kDateTime layout. value() expects the test's text to be well
// formed.
helpers::Time utc(const char* text) {
  return helpers::ParseTime(helpers::kDateTime, text, helpers::Zone::UTC()).value();
}

// Runs each test in a fixed local zone and gives the process its zone back afterwards.
class ExportStart : public ::testing::Test {
 protected:
  // A fixed zone 5 hours behind UTC keeps the expected times free of daylight saving.
  void SetUp() override { helpers::SetLocalZone(helpers::Zone::Fixed("EST", -5h)); }
  void TearDown() override { helpers::SetLocalZone(saved_); }

 private:
  // Captured when the fixture is constructed, before SetUp changes the zone.
  helpers::Zone saved_ = helpers::LocalZone();
};

// Each span moves back whole days from 05:00 UTC on 9 March. Last Month is 31 days, to 7 February.
// Last 6 Months is 183 days, to 8 September 2023.
TEST_F(ExportStart, EveryIntervalFromLocalMidnight) {
  // 03:00 UTC on 10 March is still 9 March at 22:00 local; local midnight is 05:00 UTC.
  const helpers::Time now = utc("2024-03-10 03:00:00");
  const struct {
    const char* text;
    std::optional<const char*> start;  // UTC; none for the zero time
  } cases[] = {
      {"Today", "2024-03-09 05:00:00"},
      {"Today and Yesterday", "2024-03-08 05:00:00"},
      {"Last Week", "2024-03-02 05:00:00"},
      {"Last 2 Weeks", "2024-02-24 05:00:00"},
      {"Last Month", "2024-02-07 05:00:00"},
      {"Last 2 Months", "2024-01-07 05:00:00"},
      {"Last 6 Months", "2023-09-08 05:00:00"},
      {"Last Year", "2023-03-09 05:00:00"},  // 366 days: 2024 is a leap year
      {"All logs", std::nullopt},
      {"Yesterday", "2024-03-09 05:00:00"},
      {"today", "2024-03-09 05:00:00"},
  };
  // "Yesterday" and the lowercase "today" are unknown texts, so they fall back to today's
  // midnight.
  for (const auto& c : cases) {
    const helpers::Time want = c.start ? utc(*c.start) : helpers::kZeroTime;
    EXPECT_EQ(SensDataExportInterval{c.text}.StartTimeUTC(now), want) << c.text;
  }
}

// Subtracting the Last Year start from today's midnight shows which day count the code chose. The
// count depends on the year that holds the February in question.
TEST_F(ExportStart, LastYearCountsTheLeapDayItSpans) {
  const SensDataExportInterval lastYear{"Last Year"};
  const struct {
    const char* now;  // UTC, local time is 5 hours earlier
    int days;
  } cases[] = {
      {"2024-03-10 12:00:00", 366},  // March of a leap year
      {"2024-02-10 12:00:00", 365},  // February: 2023 decides
      {"2024-03-01 02:00:00", 365},  // local date is still 29 February 2024
      {"2025-01-10 12:00:00", 366},  // January: leap year 2024 decides
      {"2023-03-10 12:00:00", 365}, {"2100-03-10 12:00:00", 365},  // divisible by 100, not by 400
      {"2000-03-10 12:00:00", 366},                                // divisible by 400
  };
  for (const auto& c : cases) {
    const helpers::Time now = utc(c.now);
    const helpers::Time midnight = SensDataExportInterval{"Today"}.StartTimeUTC(now);
    EXPECT_EQ(midnight - lastYear.StartTimeUTC(now), std::chrono::days(c.days)) << c.now;
  }
}

// Needs the time-zone database, so the test is skipped where America/New_York cannot be loaded. It
// sets and restores the local zone itself instead of using a fixture.
TEST(ExportStartAcrossDaylightSaving, DaysAreElapsedTime) {
  const auto zone = helpers::Zone::Load("America/New_York");
  if (!zone) {
    GTEST_SKIP() << "no time-zone database";
  }
  const helpers::Zone saved = helpers::LocalZone();
  helpers::SetLocalZone(*zone);
  // 10:00 EDT on 12 March 2024; clocks went forward on 10 March.
  const helpers::Time now = utc("2024-03-12 14:00:00");
  const helpers::Time today = SensDataExportInterval{"Today"}.StartTimeUTC(now);
  const helpers::Time week = SensDataExportInterval{"Last Week"}.StartTimeUTC(now);
  helpers::SetLocalZone(saved);

  // Today's midnight is 00:00 EDT, which is 04:00 UTC. Seven 24-hour days back from there crosses
  // the 10 March change, so the week's start is not a local midnight.
  EXPECT_EQ(today, utc("2024-03-12 04:00:00"));
  EXPECT_EQ(week, utc("2024-03-05 04:00:00"));  // 23:00 EST on 4 March
}

}  // namespace
}  // namespace tpmenu
