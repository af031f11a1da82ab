// Test doubles for the pop-up queue and the alerts: the configuration with channel levels,
// the alert sound, the shared bars, the display's screen switch, the power view, the AQI, a
// recording wrapper around the real pop-up manager, and a fixture with the three real pop-up
// screens on a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/ui/display/alertChecks.hpp"
#include "internal/ui/display/alertConfig.hpp"
#include "internal/ui/display/alertPopup.hpp"
#include "internal/ui/display/batteryAlert.hpp"
#include "internal/ui/display/popupQueue.hpp"
#include "internal/ui/display/screens/popupScreens.hpp"
#include "internal/ui/display/screens/screensTestSupport.hpp"

namespace display::alerttest {

using M = tpdisplay::ScreenMode;

// User settings, channel levels (by settings key), the sensor spec file and the Power
// and Display sections. Numbers are put into the user's format (the setting "dNumberFormat"
// of the map) by the configuration's own function.
class FakeAlertConfig final : public alertChecksConfiger, public displaySettingser {
 public:
  std::map<std::string, std::string> settings;
  std::map<std::string, levelTexts> levels;
  bool levelsFail = false;
  tpconfig::SensorConfig sensor{};
  tpconfig::PowerConfig power{};
  tpconfig::DisplayConfig display{};

  helpers::Result<levelTexts> ChLevelsConfig(const std::string& key) override {
    if (levelsFail) return helpers::Fail(helpers::Error::New("no levels"));
    const auto it = levels.find(key);
    return it == levels.end() ? levelTexts{} : it->second;
  }
  std::string LocaliseNum(const std::string& text) override {
    return screens::testing::ConfigNumberFormat::Shared().LocaliseNum(
        screens::testing::NumberFormatIn(settings), text);
  }
  std::string UserConfigStr(const std::string& key) override {
    const auto it = settings.find(key);
    return it == settings.end() ? std::string() : it->second;
  }
  tpconfig::SensorConfig SensorSettings() const override { return sensor; }
  tpconfig::PowerConfig PowerSettings() const override { return power; }
  tpconfig::DisplayConfig DisplaySettings() const override { return display; }

  // A spec row.
  void spec(const std::string& channel, int order, tpsensor::SensorType type,
            tpsensor::SensorUnit unit, std::string displayName = "") {
    tpconfig::SensorSpec s;
    s.DisplayName = std::move(displayName);
    s.DisplayOrder = order;
    s.Type = type;
    s.Unit = unit;
    sensor.Specs[channel] = s;
  }
};

// The alert sound: silent or not, and the last buzzer request.
class FakeAlertSound final : public alertSounder {
 public:
  bool silent = false;
  std::optional<std::pair<internal::alarm::Stage, unsigned>> buzzer;

  bool Silent() override { return silent; }
  void SetBuzzerByAlarmStage(internal::alarm::Stage stage, unsigned volume) override {
    buzzer = {stage, volume};
  }
};

// The shared bars: the alert hint, the icons and the battery states handed over.
class FakeBars final : public panelShower, public batteryStater {
 public:
  std::optional<bool> footer;
  std::map<images::IconID, bool> icons;
  std::vector<tphalpower::PowerStatus> batteryStates;

  void ShowAlertFooter(bool show) override { footer = show; }
  void ShowTopbarIcon(images::IconID id, bool show) override { icons[id] = show; }
  void SetBatteryState(const tphalpower::PowerStatus& status) override {
    batteryStates.push_back(status);
  }
};

// The display: the switches asked for (reason, mode) and the brightness resets.
class FakeDisplay final : public setScreener, public brightnessReseter {
 public:
  std::vector<std::pair<std::string, M>> switches;
  int brightnessResets = 0;

  void SetScreen(const std::string& reason, M mode) override {
    switches.emplace_back(reason, mode);
  }
  bool ResetLCDBrightness() override {
    ++brightnessResets;
    return false;
  }
};

// The power view: the status to give, the flags of the next change-detecting read, and every
// read (slot, params).
class FakePower final : public Powerer {
 public:
  tphalpower::PowerStatus status{};
  bool changed = false;
  bool transition = false;
  std::vector<std::pair<int, tppower::PwrParamsForChange>> reads;

  power::PowerStateResult PowerState(int slot, tppower::PwrParamsForChange params) override {
    reads.emplace_back(slot, params);
    if (params == tppower::PwrParamsForChange::None) return {.status = status};
    power::PowerStateResult r{.status = status, .changed = changed, .transition = transition};
    changed = transition = false;
    return r;
  }
};

// The AQI: the index to give, or an error.
class FakeAQI final : public AQIer {
 public:
  helpers::Result<float> value = helpers::Fail(helpers::Error::New("Data not found"));
  mutable std::vector<aqi::Jurisdiction> asked;

  helpers::Result<float> Value(aqi::Jurisdiction j) const override {
    asked.push_back(j);
    return value;
  }
};

// The menu engine's confirm dialog.
class FakeDialog final : public confirmDialogShowinger {
 public:
  bool showing = false;
  std::pair<bool, std::string> ConfirmDialogShowing() override { return {showing, ""}; }
};

// Pop-up content that counts its calls.
class CountingData final : public updater {
 public:
  int updates = 0;
  int readies = 0;
  void OnUpdated() override { ++readies; }
  void Update() override { ++updates; }
};

// The real manager, with every queuing recorded.
class RecordingPopups final : public queueDequePopuper {
 public:
  struct queued {
    queueKey key;
    std::shared_ptr<updater> data;
    int priority = 0;
    bool isNew = false;
  };
  explicit RecordingPopups(dispPopupScrnMgr& real) : real_(real) {}

  std::vector<queued> queuings;
  std::vector<queueKey> dequeuings;

  bool queuePopup(const queueKey& key, std::shared_ptr<updater> data, int priority,
                  onPopupEventFunc onBtnPressed) override {
    const bool isNew = real_.queuePopup(key, data, priority, std::move(onBtnPressed));
    queuings.push_back({key, data, priority, isNew});
    return isNew;
  }
  M dequeuePopup(const queueKey& key) override {
    dequeuings.push_back(key);
    return real_.dequeuePopup(key);
  }
  bool popupInQueue(const queueKey& key) const override { return real_.popupInQueue(key); }

 private:
  dispPopupScrnMgr& real_;
};

// The screen store: the three real pop-up screens and a current mode the test sets.
class FakeScreenStore final : public popupScreener {
 public:
  FakeScreenStore(const screens::ScreenDeps& deps, screens::Silenter& buzzer)
      : alarm(deps, buzzer), warning(deps), battery(deps) {}

  M current = M::SensorSummary;
  screens::PopupAlarmScreen alarm;
  screens::PopupSensorWarningScreen warning;
  screens::PopupLowBatteryScreen battery;

  screens::PopupAlarmScreen& alarmPopupScreen() override { return alarm; }
  M currentScreenMode() const override { return current; }
  screens::PopupSensorWarningScreen& sensWarningPopupScreen() override { return warning; }
  screens::PopupLowBatteryScreen& lowBatteryPopupScreen() override { return battery; }
};

// The low-battery pop-up's key.
inline const queueKey kBattery{M::LowBatteryPopup, "battery low"};

// The real pop-up manager over the fakes, on the fixture's fake clock, with the screens.
class PopupTest : public screens::testing::ScreensTest {
 protected:
  PopupTest() : store_(deps(), sound_), mgr_(cfg_, store_, dialog_, clock_) {}

  // The manager's update as the screen manager runs it: a pop-up to show becomes current.
  M tick() {
    const M m = mgr_.checkForPopup();
    if (m != M::Current) store_.current = m;
    return m;
  }
  // A button on the pop-up as the display handles it: the answer becomes current.
  M press(buttons::ID b) {
    const M m = mgr_.dismissCurrentPopup(b);
    if (m != M::Current) store_.current = m;
    return m;
  }

  FakeAlertConfig cfg_;
  FakeAlertSound sound_;
  FakeDialog dialog_;
  FakeScreenStore store_;
  dispPopupScrnMgr mgr_;
};

}  // namespace display::alerttest
