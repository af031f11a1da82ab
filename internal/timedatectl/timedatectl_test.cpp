/*
 * Tests TimeDateControl against a FakeCommandRunner preloaded with an untidy zone list and a
 * FakeClock set to mid-January or mid-July UTC. The fixture installs a sentinel local zone so each
 * failure case can show the zone was left alone, and restores the real one afterwards. CallLines
 * shows which tool runs happened and in what order.
 */
#include "internal/timedatectl/timedatectl.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace timedatectl {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// 2025-01-15 00:00:00 UTC: summer in New Zealand (NZDT +13), winter in Europe.
const helpers::Time kJanuary{std::chrono::seconds{1736899200}};
// 2025-07-15 00:00:00 UTC: NZST +12.
const helpers::Time kJuly{std::chrono::seconds{1752537600}};

// As the tool lists them, with some untidiness: blank lines, padding, a carriage return
// and a name the zone database does not have.
const std::string kList =
    "Africa/Abidjan\n"
    "Asia/Kolkata\n"
    "  Europe/London  \n"
    "\n"
    "Europe/Paris\r\n"
    "Not/AZone\n"
    "Pacific/Auckland\n"
    "Pacific/Tongatapu\n"
    "UTC";

class TimeZones : public ::testing::Test {
 protected:
  void SetUp() override {
    // The local zone is process-wide state, so it is saved here and restored in TearDown for the
    // tests that follow.
    savedZone_ = helpers::LocalZone();
    helpers::SetLocalZone(sentinel_);
    runner_.On({"timedatectl", "list-timezones"}, testsupport::ExitWith(0, kList));
  }
  void TearDown() override { helpers::SetLocalZone(savedZone_); }

  std::vector<std::string> names(std::string_view filter) const {
    std::vector<std::string> out;
    for (const auto& tz : tdc_.FilteredTimeZoneList(filter)) {
      out.push_back(tz.Name);
    }
    return out;
  }

  // A fixed zone with an invented name and a +7 h offset, unlike any zone in kList, so any switch
  // away from it is detected.
  const helpers::Zone sentinel_ = helpers::Zone::Fixed("TEST", 7h);
  helpers::Zone savedZone_;
  testsupport::FakeCommandRunner runner_;
  testsupport::FakeClock clock_{kJanuary};
  // Declared after runner_ and clock_ so they are constructed first; TimeDateControl keeps
  // pointers to both.
  TimeDateControl tdc_{runner_, clock_};
};

TEST_F(TimeZones, FilterMatchesNameZoneTextOrShortOffset) {
  const struct {
    const char* filter;
    std::vector<std::string> want;
  } cases[] = {
      {"auck", {"Pacific/Auckland"}},
      {"AUCK", {"Pacific/Auckland"}},
      {"nzdt", {"Pacific/Auckland"}},
      {"+13", {"Pacific/Auckland", "Pacific/Tongatapu"}},
      {"+5:30", {"Asia/Kolkata"}},
      {"ist +05:30", {"Asia/Kolkata"}},
      // The short offset has the hour on a 12-hour clock: 13 h shows as +1:00, 0 h as +12:00.
      {"+1:00", {"Europe/Paris", "Pacific/Auckland", "Pacific/Tongatapu"}},
      {"+12:00", {"Africa/Abidjan", "Europe/London", "UTC"}},
      {"europe/", {"Europe/London", "Europe/Paris"}},
      {"",
       {"Africa/Abidjan", "Asia/Kolkata", "Europe/London", "Europe/Paris", "Pacific/Auckland",
        "Pacific/Tongatapu", "UTC"}},
      {"nowhere", {}},
  };
  // Each filter runs its own FilteredTimeZoneList and so one list-timezones call; Not/AZone never
  // appears because it cannot be loaded.
  for (const auto& c : cases) {
    EXPECT_THAT(names(c.filter), ElementsAreArray(c.want)) << c.filter;
  }
  // Every recorded call is the list command: filtering never runs show or set-timezone.
  EXPECT_THAT(runner_.CallLines(), ::testing::Each("timedatectl list-timezones"));
}

TEST_F(TimeZones, RecordsTakeTheOffsetAtThePresentMoment) {
  auto list = tdc_.FilteredTimeZoneList("auck");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Name, "Pacific/Auckland");
  EXPECT_EQ(list[0].Zone, "NZDT");
  // On kJanuary Auckland is in daylight time, so 13 h; after the clock moves to kJuly the same
  // zone reports 12 h.
  EXPECT_EQ(list[0].Offset, 13h);
  EXPECT_EQ(list[0].Location.Name(), "Pacific/Auckland");

  clock_.SetWall(kJuly);
  list = tdc_.FilteredTimeZoneList("auck");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Zone, "NZST");
  EXPECT_EQ(list[0].Offset, 12h);
  // In July only Tongatapu is still at +13, so the offset filter follows the clock as well.
  EXPECT_THAT(names("+13"), ElementsAre("Pacific/Tongatapu"));
}

TEST_F(TimeZones, ListFailuresGiveAnEmptyOrShortenedList) {
  runner_.On({"timedatectl", "list-timezones"}, testsupport::ExitWith(1, "Failed to connect"));
  // A failing list command yields an empty list rather than an error.
  EXPECT_THAT(tdc_.FilteredTimeZoneList(""), IsEmpty());

  // A line longer than 64 KiB ends the list.
  runner_.On({"timedatectl", "list-timezones"},
             testsupport::ExitWith(0, "Asia/Kolkata\n" + std::string(70 * 1024, 'x') + "\nUTC\n"));
  // The 70 KiB line exceeds kMaxListLine, so UTC after it is lost.
  EXPECT_THAT(names(""), ElementsAre("Asia/Kolkata"));
}

TEST_F(TimeZones, ShowOutputNeedsExactlyOneTimezoneLine) {
  const struct {
    std::string output;
    std::string name;  // empty with ok false: the unexpected-response error
    bool ok;
  } cases[] = {
      {"Timezone=Pacific/Auckland\nLocalRTC=no\nCanNTP=yes\n", "Pacific/Auckland", true},
      {"LocalRTC=no\n  Timezone=Asia/Kolkata\nNTP=yes", "Asia/Kolkata", true},
      {"Timezone=\n", "", true},
      {"Timezone=" + std::string(200'000, 'a'), std::string(200'000, 'a'), true},
      {"", "", false},
      {"LocalRTC=no\nNTP=yes\n", "", false},
      {"Timezone=Asia/Kolkata\nTimezone=UTC\n", "", false},
  };
  // The cases cover a Timezone= line anywhere and indented, an empty name, a 200 000-character
  // name with no length cap, and missing or doubled lines that must give
  // ErrUnexpectedShowResponse.
  for (const auto& c : cases) {
    runner_.On({"timedatectl", "show"}, testsupport::ExitWith(0, c.output));
    const auto got = tdc_.CurrentTimeZoneName();
    if (c.ok) {
      // The output is cut to 60 characters so the long-name case keeps the failure message
      // readable.
      ASSERT_TRUE(got.has_value()) << c.output.substr(0, 60) << ": " << got.error().Message();
      EXPECT_EQ(*got, c.name);
    } else {
      ASSERT_FALSE(got.has_value()) << c.output;
      EXPECT_TRUE(helpers::Is(got.error(), ErrUnexpectedShowResponse));
      EXPECT_EQ(got.error().Message(), "unexpected timezone show response");
    }
  }
  EXPECT_EQ(runner_.CallLines().back(), "timedatectl show");

  runner_.On({"timedatectl", "show"}, testsupport::ExitWith(1, "Failed to query server"));
  const auto got = tdc_.CurrentTimeZoneName();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "timedatectl show returned: exit status 1");
}

TEST_F(TimeZones, CurrentTimeZone) {
  runner_.On({"timedatectl", "show"}, testsupport::ExitWith(0, "Timezone=Pacific/Auckland\n"));
  auto got = tdc_.CurrentTimeZone();
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // Location is expected default-constructed, as CurrentTimeZone never fills it.
  EXPECT_EQ(*got, (domain::timezone::Timezone{"Pacific/Auckland", "NZDT", 13h, {}}));

  runner_.On({"timedatectl", "show"}, testsupport::ExitWith(0, "Timezone=Not/AZone\n"));
  got = tdc_.CurrentTimeZone();
  ASSERT_FALSE(got.has_value());
  // The show output is accepted but the zone database lacks the name, so the load error comes back
  // wrapped.
  EXPECT_EQ(got.error().Message(), "CurrentTimeZone.LoadLocation err: unknown time zone Not/AZone");

  runner_.On({"timedatectl", "show"}, testsupport::ExitWith(0, "NTP=yes\n"));
  got = tdc_.CurrentTimeZone();
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(helpers::Is(got.error(), ErrUnexpectedShowResponse));
}

TEST_F(TimeZones, SetTimezoneSwitchesTheLocalZone) {
  ASSERT_FALSE(tdc_.SetTimezone("Asia/Kolkata"));
  EXPECT_THAT(runner_.CallLines(),
              ElementsAre("timedatectl list-timezones", "timedatectl set-timezone Asia/Kolkata"));
  EXPECT_EQ(helpers::LocalZone().Name(), "Asia/Kolkata");
  // kJanuary is 00:00 UTC; at +05:30 that prints as 05:30 +05:30, which shows the local zone
  // really switched.
  EXPECT_EQ(helpers::FormatLocal(kJanuary, "15:04 -07:00"), "05:30 +05:30");
}

TEST_F(TimeZones, SetTimezoneFailuresLeaveTheLocalZone) {
  const struct {
    std::string name;
    std::string err;
    bool setRun;  // whether set-timezone was run
  } cases[] = {
      {"Mars/Olympus", R"(timezone: unknown time zone name "Mars/Olympus")", false},
      {"", R"(timezone: unknown time zone name "")", false},
      {"--help", R"(timezone: unknown time zone name "--help")", false},
      {"asia/kolkata", R"(timezone: unknown time zone name "asia/kolkata")", false},
      {"Asia/Kolkata\nUTC", R"(timezone: unknown time zone name "Asia/Kolkata\nUTC")", false},
      {"Not/AZone", "timezone: unable to load location: Not/AZone: unknown time zone Not/AZone",
       true},
  };
  for (const auto& c : cases) {
    // Calls are cleared per case so the count below covers just this SetTimezone.
    runner_.ClearCalls();
    EXPECT_EQ(tdc_.SetTimezone(c.name).Message(), c.err);
    // One call means only the list ran; two means set-timezone also ran, as for Not/AZone, which
    // the tool lists but which cannot be loaded afterwards.
    EXPECT_EQ(runner_.CallLines().size(), c.setRun ? 2u : 1u) << c.name;
    EXPECT_EQ(helpers::LocalZone(), sentinel_) << c.name;
  }

  // The tool refuses a listed name.
  runner_.On({"timedatectl", "set-timezone"},
             testsupport::ExitWith(1, "Failed to set time zone: Access denied"));
  runner_.ClearCalls();
  // The set-timezone rule now returns exit status 1, so the tool runs but its error stops the
  // local zone switch.
  EXPECT_EQ(tdc_.SetTimezone("Pacific/Auckland").Message(),
            "timedatectl set-timezone returned: exit status 1");
  EXPECT_THAT(runner_.CallLines(), ElementsAre("timedatectl list-timezones",
                                               "timedatectl set-timezone Pacific/Auckland"));
  EXPECT_EQ(helpers::LocalZone(), sentinel_);

  // Without the list nothing is set.
  runner_.On({"timedatectl", "list-timezones"}, testsupport::ExitWith(1));
  runner_.ClearCalls();
  EXPECT_EQ(tdc_.SetTimezone("UTC").Message(),
            "timedatectl list-timezones returned: exit status 1");
  EXPECT_THAT(runner_.CallLines(), ElementsAre("timedatectl list-timezones"));
  EXPECT_EQ(helpers::LocalZone(), sentinel_);
}

}  // namespace
}  // namespace timedatectl
