// The screen manager's alert steps: for every snapshot, the alarm evaluation (with an "AQI"
// pseudo-channel while the index is on) and the sensor warnings; the re-showing of
// acknowledged alarms (Up on a sensor screen); and, on every tick, the battery display of
// the top bar (every 2 s) and the low-battery pop-up. This object builds and owns the alarm
// state machines and the alarm, sensor-warning and low-battery pop-up logic.
//
// UI thread only: the display runs checkForAlarms for a settings change on the UI thread
// too (it serialises its other callers). Nothing here takes a lock.
#pragma once

#include <optional>
#include <string>

#include "internal/alarm/alarm.hpp"
#include "internal/aqi/aqi.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/hal/halPower/tphalpower/tphalpower.hpp"
#include "internal/platform/clock.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "internal/ui/display/alertConfig.hpp"
#include "internal/ui/display/alertPopup.hpp"
#include "internal/ui/display/batteryAlert.hpp"
#include "internal/ui/display/popupQueue.hpp"
#include "internal/ui/display/sensorWarnings.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"
#include "vorrel/helpers/errors.hpp"

namespace display {

// The AQI calculator (aqi::Aqi): the current index of a jurisdiction.
class AQIer {
 public:
  virtual ~AQIer() = default;
  virtual helpers::Result<float> Value(aqi::Jurisdiction j) const = 0;
};

// The shared bars' battery text and indicator.
class batteryStater {
 public:
  virtual ~batteryStater() = default;
  virtual void SetBatteryState(const tphalpower::PowerStatus& status) = 0;
};

// The display's brightness: back to the user's level after a dim; true when it got brighter.
class brightnessReseter {
 public:
  virtual ~brightnessReseter() = default;
  virtual bool ResetLCDBrightness() = 0;
};

// The configuration as the alert steps read it: the alerts' settings and the Power section.
class alertChecksConfiger : public alertSettingser {
 public:
  virtual tpconfig::PowerConfig PowerSettings() const = 0;
};

// What the alert steps act on; every object must outlive them.
struct alertChecksDeps {
  dbg::Logger& logger;
  alertChecksConfiger& config;
  alertSounder& sound;  // the alert sound
  queueDequePopuper& popups;
  panelShower& panels;  // the shared bars
  batteryStater& bars;  // the shared bars
  popupScreener& screens;
  setScreener& display;
  brightnessReseter& brightness;
  AQIer& aqi;
  Powerer& power;
  const platform::Clock& clock;
};

class alertChecks {
 public:
  explicit alertChecks(alertChecksDeps deps);
  alertChecks(const alertChecks&) = delete;
  alertChecks& operator=(const alertChecks&) = delete;

  // A snapshot's alarms and sensor warnings; disp is its display form. A snapshot with a
  // head error is only evaluated (no index channel, no sensor warnings).
  void checkForAlarms(const tpdisplay::SensorDisplayData& disp,
                      const tpsensor::SensorReadData& snapshot);
  // Shows every acknowledged alarm again when all alarms are acknowledged; true when it did.
  bool reshowAlerts();
  // The tick's battery step: the top bar's battery every 2 s, then the low-battery pop-up.
  void updateBatteryDisplay();
  // The low-battery check; switches to the mode it answers.
  void updateBatteryPopup();

  alerter& alerts() { return popup_; }

 private:
  // The snapshot with the "AQI" pseudo-channel when the index is on and current.
  tpsensor::SensorReadData withAQIChannel(const tpsensor::SensorReadData& snapshot) const;

  alertChecksDeps deps_;
  alertSensorConfiger config_;
  internal::alarm::Alarm alarm_;
  AlarmerFor<internal::alarm::Alarm> alarmer_;
  fileOrder order_;
  alertPopup popup_;
  sensWarningPopup sensWarningPopup_;
  batteryLowPopup battPopupUI_;
  battery battPopup_;

  std::optional<platform::SteadyTime> nextBattCheckTime_;  // none before the first check
  std::string lastBatLabelMode_;
};

// Binds the AQI calculator (any provider with Value(jurisdiction)) to AQIer.
template <typename A>
class AQIerFor final : public AQIer {
 public:
  explicit AQIerFor(const A& a) : a_(a) {}
  helpers::Result<float> Value(aqi::Jurisdiction j) const override { return a_.Value(j); }

 private:
  const A& a_;
};

}  // namespace display
