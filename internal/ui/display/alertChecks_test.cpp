// The screen manager's alert steps over the real alarm state machines: the AQI
// pseudo-channel, snapshots with a head error, sensor warnings, re-showing hidden alarms,
// and the battery display and low-battery pop-up of the tick.
#include "internal/ui/display/alertChecks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/alertTestSupport.hpp"

namespace display::alerttest {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;
using tpsensor::SensorType;
using tpsensor::SensorUnit;

// Queue keys as alertPopup builds them: the alarm pop-up screen plus the raw channel name.
const queueKey kAQIKey{M::SensorAlarmPopup, "AQI"};
const queueKey kCOKey{M::SensorAlarmPopup, "CO"};

tpsensor::Channel channel(const std::string& name, SensorType type, float value) {
  tpsensor::Channel c;
  c.Name = name;
  c.DisplayName = name;
  c.Type = type;
  c.Value = value;
  return c;
}

class AlertChecks : public PopupTest {
 protected:
  // PM2.5 is spec row 0 and CO is row 1, and CO alarms at 35 and warns at 9. The AQI's empty level
  // texts do not parse, so the jurisdiction's defaults stand. PM2.5 has no levels, so its spec
  // defaults apply, which are inactive.
  AlertChecks() {
    cfg_.spec("PM2.5", 0, SensorType::PM, SensorUnit::UgPerM3);
    cfg_.spec("CO", 1, SensorType::Gas, SensorUnit::Ppm);
    cfg_.levels["CO"] = {.active = true, .alarm = "35", .warning = "9"};
    cfg_.levels["AQI"] = {.active = true, .alarm = "", .warning = ""};
    cfg_.settings[keys::kAQIOn] = "On";
    cfg_.settings[keys::kAQIIndex] = "CalOSHA";
    cfg_.settings[keys::kBatteryLabel] = "Percent";
    // 12 V while discharging keeps the low-battery pop-up away; the last test lowers it to 10.2 V
    // to raise that pop-up.
    power_.status.VoltageNow = 12;
    power_.status.ChargeState = tphalpower::ChargingState::Discharging;
  }

  tpsensor::SensorReadData readings(float pm, float co) {
    tpsensor::SensorReadData s;
    s.Data = {channel("PM2.5", SensorType::PM, pm), channel("CO", SensorType::Gas, co)};
    return s;
  }
  // Builds the display form by copying each channel into the Channel base of a DisplayDetail, then
  // runs one alert step.
  void check(const tpsensor::SensorReadData& s) {
    tpdisplay::SensorDisplayData disp;
    disp.Err = s.Err;
    for (const auto& c : s.Data) {
      tpdisplay::DisplayDetail d;
      static_cast<tpsensor::Channel&>(d) = c;
      disp.DispData.push_back(d);
    }
    checks_.checkForAlarms(disp, s);
  }
  // Every priority queued under key, in queuing order; re-queuings appear as further entries.
  std::vector<int> priorities(const queueKey& key) {
    std::vector<int> out;
    for (const auto& q : recorder_.queuings) {
      if (q.key == key) out.push_back(q.priority);
    }
    return out;
  }
  // The parameters of each power read made at or after index from.
  std::vector<tppower::PwrParamsForChange> readsSince(std::size_t from) {
    std::vector<tppower::PwrParamsForChange> out;
    for (std::size_t i = from; i < power_.reads.size(); ++i) out.push_back(power_.reads[i].second);
    return out;
  }

  FakeBars bars_;
  FakeDisplay display_;
  FakeAQI aqi_;
  FakePower power_;
  RecordingPopups recorder_{mgr_};
  // display_ serves both as the screen switcher and as the brightness resetter, and bars_ serves
  // both as the panels and as the battery bars.
  alertChecks checks_{alertChecksDeps{.logger = logger_,
                                      .config = cfg_,
                                      .sound = sound_,
                                      .popups = recorder_,
                                      .panels = bars_,
                                      .bars = bars_,
                                      .screens = store_,
                                      .display = display_,
                                      .brightness = display_,
                                      .aqi = aqi_,
                                      .power = power_,
                                      .clock = clock_}};
};

// With 2 spec rows the AQI's order is 3. A warning is queued at 900 − 3 = 897, and once the stage
// rises to alarm it is re-queued at 1900 − 3 = 1897. CO at 1 is below its warning level of 9 and
// is never queued.
TEST_F(AlertChecks, TheIndexIsEvaluatedAsAChannelWithItsDefaults) {
  // The default levels are the starts of Unhealthy and of Unhealthy For Sensitive; "AQI" has
  // no spec row, so its order is the 2 rows + 1.
  const auto [alarm, warning] = aqi::DefaultAlarmThresholds(aqi::Jurisdiction::CalOSHA);
  aqi_.value = warning + 1;
  check(readings(40, 1));
  aqi_.value = alarm + 1;
  check(readings(80, 1));
  EXPECT_EQ(priorities(kAQIKey), (std::vector<int>{897, 1897}));
  EXPECT_EQ(aqi_.asked, (std::vector<aqi::Jurisdiction>{aqi::Jurisdiction::CalOSHA,
                                                        aqi::Jurisdiction::CalOSHA}));
  EXPECT_TRUE(priorities(kCOKey).empty());
  EXPECT_EQ(checks_.alerts().enabledAlarmsCount(), 2) << "CO and AQI";
}

// Each case removes one input of the index channel; the recorder keeps queuings across cases, so
// the check also proves that no earlier case queued one.
TEST_F(AlertChecks, NoIndexChannelWithoutItsInputs) {
  const struct {
    const char* what;
    const char* on;
    const char* index;
    bool hasPM;
    bool aqiFails;
  } cases[] = {
      {"index off", "Off", "CalOSHA", true, false},
      {"other jurisdiction", "On", "EPA", true, false},
      {"no PM2.5", "On", "CalOSHA", false, false},
      {"no current index", "On", "CalOSHA", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cfg_.settings[keys::kAQIOn] = c.on;
    cfg_.settings[keys::kAQIIndex] = c.index;
    aqi_.value = 500.0f;
    // The index fails, so withAQIChannel returns the snapshot unchanged even though PM2.5 is
    // present.
    if (c.aqiFails) aqi_.value = helpers::Fail(aqi::ErrDataNotFound);
    tpsensor::SensorReadData s = readings(300, 1);
    // Erases the first channel, which is PM2.5 as readings builds it.
    if (!c.hasPM) s.Data.erase(s.Data.begin());
    check(s);
    EXPECT_TRUE(priorities(kAQIKey).empty());
  }
}

// The head error stops the index from being asked. CO at 50 is above 35 but flagged failed, and
// PM2.5's defaults are inactive, so nothing is queued; processAlerts still runs playSound, which
// sets the buzzer.
TEST_F(AlertChecks, AHeadErrorIsOnlyEvaluated) {
  aqi_.value = 500.0f;
  tpsensor::SensorReadData s = readings(300, 50);
  s.Data[1].Status.IsSensorFailed = true;
  s.Err = tpsensor::ErrSensorNotConnected;
  check(s);
  EXPECT_TRUE(aqi_.asked.empty());
  EXPECT_TRUE(recorder_.queuings.empty()) << "no alarm, no sensor warning";
  EXPECT_TRUE(sound_.buzzer.has_value()) << "but the alarms were shown";
}

// The failed CO raises the warning pop-up; once it recovers, the sensor-warning update answers
// SensorSummary, and checkForAlarms switches to it under its own label.
TEST_F(AlertChecks, AWithdrawnSensorWarningSwitchesTheScreen) {
  tpsensor::SensorReadData s = readings(10, 1);
  s.Data[1].Status.IsSensorFailed = true;
  check(s);
  ASSERT_EQ(tick(), M::WarningPopup);
  s.Data[1].Status.IsSensorFailed = false;
  check(s);
  EXPECT_EQ(display_.switches,
            (std::vector<std::pair<std::string, M>>{{"checkForAlarms", M::SensorSummary}}));
}

// PM2.5 and the index both warn; PM2.5's pop-up shows first and the buzzer sounds.
class TwoWarnings : public AlertChecks {
 protected:
  // PM2.5 at 20 is above its warning of 12 and below its alarm of 35. The priorities are 1000 − 0
  // = 1000 for PM2.5 against 900 − 3 = 897 for the AQI, so PM2.5 shows first.
  TwoWarnings() {
    cfg_.levels["PM2.5"] = {.active = true, .alarm = "35", .warning = "12"};
    aqi_.value = aqi::DefaultAlarmThresholds(aqi::Jurisdiction::CalOSHA).second + 1;
    check(readings(20, 1));
    EXPECT_EQ(tick(), M::SensorAlarmPopup);
    EXPECT_EQ(mgr_.popupShowing().ID, "PM2.5");
    EXPECT_EQ(sound_.buzzer->first, internal::alarm::Stage::Warning);
  }
};

// Withdrawing PM2.5's pop-up makes the queue answer the next pop-up's screen, so showAlarms
// switches to it. That withdrawal arrives as None, which silences PM2.5 alone, so the AQI warning
// keeps the buzzer at Warning.
TEST_F(TwoWarnings, AWarningWithdrawnAsItsChannelRecoversLeavesTheOtherSounding) {
  check(readings(5, 1));  // PM2.5 back to normal, the index still high
  EXPECT_EQ(display_.switches,
            (std::vector<std::pair<std::string, M>>{{"showAlarms", M::SensorAlarmPopup}}));
  EXPECT_EQ(mgr_.popupShowing().ID, "AQI");
  EXPECT_EQ(sound_.buzzer->first, internal::alarm::Stage::Warning);
}

// Right silences every channel through DismissSound with an empty name and hides PM2.5. The AQI
// pop-up shows next, and the same readings no longer sound the buzzer.
TEST_F(TwoWarnings, TheUsersDismissalSilencesEveryChannel) {
  clock_.Advance(2s);
  EXPECT_EQ(press(buttons::ID::Right), M::SensorAlarmPopup);
  EXPECT_EQ(mgr_.popupShowing().ID, "AQI");
  check(readings(20, 1));
  EXPECT_EQ(sound_.buzzer->first, internal::alarm::Stage::Normal);
}

// CO at 50 is above 35, so it is queued at 2000 − 1 = 1999. After Right hides it, AlarmCount stays
// above zero while no alarm is active, which is the only case in which reshowAlerts acts.
TEST_F(AlertChecks, ReshowingBringsBackAlarmsTheUserHid) {
  EXPECT_FALSE(checks_.reshowAlerts()) << "no alarm";

  check(readings(10, 50));
  ASSERT_EQ(priorities(kCOKey), std::vector<int>{1999});
  EXPECT_FALSE(checks_.reshowAlerts()) << "shown already";
  ASSERT_EQ(tick(), M::SensorAlarmPopup);
  clock_.Advance(2s);
  ASSERT_EQ(press(buttons::ID::Right), M::SensorSummary);
  check(readings(10, 50));

  EXPECT_TRUE(checks_.reshowAlerts());
  EXPECT_TRUE(sink_.Contains("Reshowing alerts"));
  EXPECT_EQ(tick(), M::SensorAlarmPopup) << "queued anew";
  EXPECT_FALSE(checks_.reshowAlerts());
}

// The first call makes two reads: the status read, then the low-battery check's read. It also
// draws the bars once, because the label differs from the initial empty value.
TEST_F(AlertChecks, TheBatteryIsShownEveryTwoSecondsWhenItOrTheLabelChanges) {
  checks_.updateBatteryDisplay();  // first: the label is new
  EXPECT_EQ(readsSince(0), (std::vector{tppower::PwrParamsForChange::StatusAndTime,
                                        tppower::PwrParamsForChange::None}));
  EXPECT_EQ(bars_.batteryStates.size(), 1u);

  const struct {
    const char* what;
    std::chrono::milliseconds after;
    bool changed;
    bool transition;
    const char* label;
    bool read;
    std::size_t shown;
    int wakes;
  } steps[] = {
      {"within 2 s", 1s, true, false, "Percent", false, 1, 0},
      {"2 s on, nothing new", 1500ms, false, false, "Percent", true, 1, 0},
      {"status changed", 2500ms, true, false, "Percent", true, 2, 0},
      {"label changed", 2500ms, false, false, "Time left", true, 3, 0},
      {"charger plugged", 2500ms, true, true, "Time left", true, 4, 1},
  };
  // The clock runs 1 s, then 2.5 s and 5 s, then 7.5 s and 10 s. Each step after the first lands
  // past the deadline that the previous read set, 2 s after it.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    clock_.Advance(s.after);
    power_.changed = s.changed;
    power_.transition = s.transition;
    cfg_.settings[keys::kBatteryLabel] = s.label;
    const std::size_t from = power_.reads.size();
    checks_.updateBatteryDisplay();
    // The low-battery check reads on every call, so a skipped status read leaves exactly one read.
    EXPECT_EQ(readsSince(from).size(), s.read ? 2u : 1u) << "the low-battery check reads always";
    EXPECT_EQ(readsSince(from).back(), tppower::PwrParamsForChange::None);
    EXPECT_EQ(bars_.batteryStates.size(), s.shown);
    EXPECT_EQ(display_.brightnessResets, s.wakes);
    power_.changed = power_.transition = false;
  }
}

// At 10.2 V the check raises the low-battery pop-up. At 10.8 V it answers SensorSummary, and
// updateBatteryPopup switches to it under the "battery" label.
TEST_F(AlertChecks, TheLowBatteryPopupComesAndItsRecoverySwitchesTheScreen) {
  power_.status.VoltageNow = 10.2f;
  checks_.updateBatteryDisplay();
  ASSERT_EQ(tick(), M::LowBatteryPopup);
  power_.status.VoltageNow = 10.8f;
  checks_.updateBatteryPopup();
  EXPECT_EQ(display_.switches,
            (std::vector<std::pair<std::string, M>>{{"battery", M::SensorSummary}}));
}

}  // namespace
}  // namespace display::alerttest
