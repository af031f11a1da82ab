#include "internal/ui/display/brightness.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/ui/display/controlTestSupport.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;
using testing::BrightnessRig;
using tpmenu::LCDBrightness;

class BrightnessTest : public ::testing::Test {
 protected:
  // Ticks once a second for the given number of seconds; returns each backlight write with
  // the second (counted from the start of the run) of the tick that made it.
  std::vector<std::pair<int, int>> tickFor(int seconds) {
    std::vector<std::pair<int, int>> out;
    for (int s = 1; s <= seconds; ++s) {
      r.clock.Advance(1s);
      const std::size_t before = r.lcd.writes.size();
      r.brightness.Update();
      for (std::size_t i = before; i < r.lcd.writes.size(); ++i) {
        out.emplace_back(s, r.lcd.writes[i]);
      }
    }
    return out;
  }

  BrightnessRig r;
};

struct autoDimCase {
  const char* level;
  int configuredLevel5;
  // The backlight at the reset, then the auto-dim writes as (second, value).
  int userValue;
  std::vector<std::pair<int, int>> steps;
};

// The idle LCD steps down one level after the auto-dim time (1 minute) and to dimmed 10 s
// later; level 1 goes to dimmed at once. The configured values are capped at 255.
TEST_F(BrightnessTest, AutoDimStepsDownTwiceThenStaysDimmed) {
  const std::vector<autoDimCase> cases{
      {"Level 3", 255, 75, {{61, 40}, {72, 1}}},
      {"Level 1", 255, 10, {{61, 1}}},
      {"Level 5", 300, 255, {{61, 150}, {72, 1}}},
  };
  for (const autoDimCase& c : cases) {
    SCOPED_TRACE(c.level);
    r.settings.stored[keys::kLCDBrightness] = c.level;
    r.settings.lcd.Brightness.Level5 = c.configuredLevel5;
    r.lcd.writes.clear();
    r.sink.Clear();

    r.brightness.ResetLCDBrightness();
    ASSERT_EQ(r.lcd.writes, std::vector<int>{c.userValue});
    EXPECT_TRUE(r.sink.Contains("Set LCD brightness to " + std::to_string(c.userValue) + "/255"));
    r.lcd.writes.clear();

    EXPECT_EQ(tickFor(200), c.steps);
    EXPECT_EQ(r.brightness.Level(), LCDBrightness::Dimmed);
  }
}

// Once dimmed, the timer is re-armed without a change: first after 3600 s, then every
// auto-dim time; the next activity restores the user's level and says it got brighter.
TEST_F(BrightnessTest, DimmedRearmsHourlyThenEveryAutoDimTime) {
  EXPECT_TRUE(r.brightness.ResetLCDBrightness());
  const platform::SteadyTime start = r.clock.Steady();
  tickFor(72);
  ASSERT_EQ(r.brightness.Level(), LCDBrightness::Dimmed);
  EXPECT_EQ(r.brightness.NextAutoDimTime(), start + 72s + 3600s);
  EXPECT_EQ(r.brightness.AutoDimCount(), 2);

  r.lcd.writes.clear();
  EXPECT_TRUE(tickFor(3601).empty());
  EXPECT_EQ(r.brightness.NextAutoDimTime(), start + 3673s + 60s);
  EXPECT_TRUE(tickFor(61).empty());
  EXPECT_EQ(r.brightness.NextAutoDimTime(), start + 3734s + 60s);
  EXPECT_EQ(r.brightness.AutoDimCount(), 2);

  EXPECT_TRUE(r.brightness.ResetLCDBrightness());
  EXPECT_EQ(r.lcd.writes, std::vector<int>{75});
  EXPECT_EQ(r.brightness.AutoDimCount(), 0);
  EXPECT_EQ(r.brightness.NextAutoDimTime(), r.clock.Steady() + 60s);
}

// Auto-dim switched to "Never" while a step is pending: the next tick brings the user's
// level back and no step is pending any more. Switched on again without a reset, the empty
// timer counts as passed.
TEST_F(BrightnessTest, NeverWhilePendingRestoresUserLevel) {
  r.brightness.ResetLCDBrightness();
  tickFor(61);
  ASSERT_EQ(r.brightness.Level(), LCDBrightness::Level2);
  r.lcd.writes.clear();

  r.settings.shown[keys::kLCDAutoDim] = "Never";
  tickFor(1);
  EXPECT_EQ(r.lcd.writes, std::vector<int>{75});
  EXPECT_EQ(r.brightness.NextAutoDimTime(), platform::SteadyTime{});
  EXPECT_TRUE(tickFor(7200).empty());

  r.settings.shown.erase(keys::kLCDAutoDim);
  EXPECT_EQ(tickFor(1), (std::vector<std::pair<int, int>>{{1, 40}}));
}

// The user's level and the auto-dim time are read as the settings screen shows them, so a
// value being edited applies at once.
TEST_F(BrightnessTest, ResetUsesTheValuesShownOnTheSettingsScreen) {
  r.settings.shown[keys::kLCDBrightness] = "Level 2";
  r.settings.shown[keys::kLCDAutoDim] = "2 minutes";
  r.brightness.ResetLCDBrightness();
  EXPECT_EQ(r.lcd.writes, std::vector<int>{40});
  EXPECT_EQ(r.brightness.NextAutoDimTime(), r.clock.Steady() + 120s);
}

// The same level is neither written nor logged; a failed write keeps the level, so it is
// not tried again.
TEST_F(BrightnessTest, SameLevelWritesNothing) {
  r.lcd.fail = true;
  EXPECT_TRUE(r.brightness.updateLCDBrightness(LCDBrightness::Level4, false));
  EXPECT_EQ(r.lcd.writes, std::vector<int>{150});
  r.sink.Clear();

  EXPECT_FALSE(r.brightness.updateLCDBrightness(LCDBrightness::Level4, false));
  EXPECT_EQ(r.lcd.writes, std::vector<int>{150});
  EXPECT_TRUE(r.sink.Lines().empty());

  EXPECT_FALSE(r.brightness.updateLCDBrightness(LCDBrightness::Level1, false));
  EXPECT_EQ(r.lcd.writes, (std::vector<int>{150, 10}));
}

// While dimmed on battery the reminder chirp plays; on mains, or at a user level, it is
// off. "Never" chirps nothing. A failed battery read counts as discharging.
TEST_F(BrightnessTest, ReminderChirpOnlyWhileDimmedOnBattery) {
  r.power.discharging = false;
  r.brightness.ResetLCDBrightness();
  tickFor(80);  // dimmed by auto-dim
  ASSERT_EQ(r.brightness.Level(), LCDBrightness::Dimmed);
  EXPECT_EQ(r.sound.enables, 0);
  EXPECT_GT(r.sound.disables, 0);

  r.power.discharging = true;  // unplugged
  tickFor(1);
  EXPECT_TRUE(r.sound.chirping);

  r.brightness.ResetLCDBrightness();
  tickFor(1);
  EXPECT_FALSE(r.sound.chirping);

  r.brightness.updateLCDBrightness(LCDBrightness::Dimmed, false);
  r.power.discharging = helpers::Fail(helpers::Error::New("gauge gone"));
  tickFor(1);
  EXPECT_TRUE(r.sound.chirping);

  r.brightness.ResetLCDBrightness();
  tickFor(1);
  r.settings.stored[keys::kLCDDimChirp] = "Never";
  r.power.discharging = true;
  r.brightness.updateLCDBrightness(LCDBrightness::Dimmed, false);
  const int disables = r.sound.disables;
  tickFor(3);
  EXPECT_FALSE(r.sound.chirping);
  EXPECT_EQ(r.sound.enables, 2);
  EXPECT_EQ(r.sound.disables, disables);  // nothing enabled, nothing disabled
}

// Dimmed with the reminder deferred (the power button), the first chirp comes one interval
// after the dim; dimmed by auto-dim, on the next tick.
TEST_F(BrightnessTest, DeferredReminderWaitsOneInterval) {
  r.settings.stored[keys::kLCDAutoDim] = "Never";
  r.brightness.Init();
  r.brightness.ResetLCDBrightness();
  tickFor(30);
  r.brightness.updateLCDBrightness(LCDBrightness::Dimmed, true);
  tickFor(300);
  EXPECT_EQ(r.sound.enables, 0);
  tickFor(1);  // past the interval: the deferral ends
  EXPECT_EQ(r.sound.enables, 0);
  tickFor(1);
  EXPECT_TRUE(r.sound.chirping);
}

}  // namespace
}  // namespace display
