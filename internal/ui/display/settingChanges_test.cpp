// Changes made elsewhere that the display passes on: a changed user setting (the alarms
// evaluated again for the alarm and index keys only, the current screen's items) and new
// Wi-Fi credentials.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/display.hpp"
#include "internal/ui/display/displayTestSupport.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

using disptest::DisplayRig;
using disptest::M;

// Builds the configuration and sensor snapshot for one gas channel named "CO" in ppm with a value
// of 1, so a test that sets levels for "CO" has one channel to evaluate alarms against.
class SettingChangesTest : public ::testing::Test {
 protected:
  SettingChangesTest() {
    // The spec is keyed by the same name as the snapshot's channel, and the gas unit setting is
    // also ppm.
    tpconfig::SensorSpec& co = rig_.config.sensor.Specs["CO"];
    co.DisplayName = "CO";
    co.Type = tpsensor::SensorType::Gas;
    co.Unit = tpsensor::SensorUnit::Ppm;
    rig_.config.settings[keys::kUnitsGas] = "ppm";
    tpsensor::Channel ch;
    ch.Name = "CO";
    ch.DisplayName = "CO";
    ch.Type = tpsensor::SensorType::Gas;
    // A value of 1 sits below both the warning level of 9 and the alarm level of 35 that the alarm
    // test sets.
    ch.Value = 1;
    rig_.sensor.snapshot.Data = {ch};
  }
  // One tick with new concentrations.
  void tick() {
    // Each tick moves the fake clock on one second and stamps the concentrations with that time,
    // so two ticks never carry the same update time.
    rig_.clock.Advance(std::chrono::seconds(1));
    rig_.sensor.snapshot.ConcUpdateTime = rig_.clock.Now();
    rig_.display->Update();
  }
  // Calls the text function the display registered for the menu, which is the enabled alarm count
  // followed by " Enabled".
  std::string alarms() { return rig_.config.registered.alarms(); }

  DisplayRig rig_;
};

// Flips the CO alarm's active flag before each key, starting with false. A key outside the alarm
// list must leave the old count, and the alarm key must then bring the count to the new flag. For
// example, the first round expects "1 Enabled" after the gas units key and "0 Enabled" after the
// key itself.
TEST_F(SettingChangesTest, TheAlarmKeysEvaluateTheAlarmsAgain) {
  const std::vector<std::string> alarmKeys = {keys::kAQIOn, keys::kAQIIndex, keys::kAlarmActive,
                                              keys::kAlarmTrigLev, keys::kAlarmWarningLev};
  rig_.make();
  rig_.config.levels["CO"] = {.active = true, .alarm = "35", .warning = "9"};
  tick();
  ASSERT_EQ(alarms(), "1 Enabled");
  bool active = true;
  for (const std::string& key : alarmKeys) {
    active = !active;
    rig_.config.levels["CO"].active = active;
    // kUnitsGas is not in the display's alarm key list, so the alarms are not evaluated again and
    // the count still matches the previous flag.
    rig_.display->UserSettingChanged(keys::kUnitsGas);
    EXPECT_EQ(alarms(), active ? "0 Enabled" : "1 Enabled") << "another key: " << key;
    rig_.display->UserSettingChanged(key);
    EXPECT_EQ(alarms(), active ? "1 Enabled" : "0 Enabled") << key;
  }
}

TEST_F(SettingChangesTest, TheCurrentScreenUpdatesItsItems) {
  // The bottom bar's location is refreshed when the screen updates its items.
  rig_.config.settings[keys::kLogLocation] = "Lab 1";
  // The first UserSettingChanged and refresh draw the image with "Lab 1", which becomes the
  // reference.
  Display& d = rig_.make();
  d.SetScreen("test", M::SensorSummary);
  d.UserSettingChanged(keys::kLogLocation);
  d.UpdateFromUserInput();
  // copy() takes a deep copy of the QImage, so later renders cannot change the reference.
  const QImage lab1 = d.LastImage().copy();

  rig_.config.settings[keys::kLogLocation] = "Lab 2";
  d.UpdateFromUserInput();
  // A changed setting followed only by a refresh must not change the image. The new location
  // appears only after UserSettingChanged passes the key on to the current screen.
  ASSERT_EQ(d.LastImage(), lab1) << "the location is not read on every refresh";
  d.UserSettingChanged(keys::kLogLocation);
  d.UpdateFromUserInput();
  EXPECT_NE(d.LastImage(), lab1);
}

TEST_F(SettingChangesTest, BeforeTheFirstScreenNothingIsUpdated) {
  // make(false) leaves no screen current, so UserSettingChanged skips the screen step. No levels
  // are set here, so the count stays at 0.
  Display& d = rig_.make(false);
  d.UserSettingChanged(keys::kAlarmActive);  // no screen current: nothing to update, no crash
  EXPECT_EQ(alarms(), "0 Enabled");
}

TEST_F(SettingChangesTest, NewCredentialsAndTheHotSpotResetReachTheirServices) {
  Display& d = rig_.make();
  d.WifiCredentialsChanged();
  EXPECT_EQ(rig_.menu.credentialsChanged, 1);
  const helpers::Error failed = helpers::Error::New("dhcpd failed");
  rig_.wifiReset.answer = {"Starting DHCP server", failed};
  // The fake Wi-Fi reset answers with a step and an error, and the display must return both
  // unchanged. helpers::Is checks that the error is the same one.
  const auto [step, err] = d.ResetAllAccessPtServices();
  EXPECT_EQ(step, "Starting DHCP server");
  EXPECT_TRUE(helpers::Is(err, failed));
}

}  // namespace
}  // namespace display
