// Where the alarms get their levels: per channel, the user's alarm switch and alarm and
// warning levels from the settings, or the spec file's defaults, in the
// snapshot's standard units (ppm for gases, µg/m³ for particulates, index points for the
// "AQI" pseudo-channel, whose defaults are the jurisdiction's). Also the alarm volume, the
// decoding of a level text and the short number form the alarm pop-up writes levels in.
//
// The levels are read once per channel and evaluation: the cache is emptied before every
// evaluation, so a settings change applies from the next snapshot.
//
// Not synchronised: the display makes every call on the UI thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "internal/alarm/alarm.hpp"
#include "internal/aqi/aqi.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "internal/ui/display/sensorToDisp.hpp"
#include "vorrel/helpers/errors.hpp"

namespace display {

// The raw and display name of the Air Quality Index's pseudo-channel.
inline constexpr std::string_view kAQIChannel = "AQI";

// A channel's alarm settings as the settings hold them: the switch and the two level texts
// ("35", "0.5 ppm", "200 ppb").
struct levelTexts {
  bool active = false;
  std::string alarm;
  std::string warning;
};

// The configuration as the alerts read it: the channel levels, the user settings and the
// sensor spec file.
class alertSettingser : public SensorConfiger {
 public:
  // The levels stored for a channel, keyed by the channel's display name ("AQI" for the
  // index).
  virtual helpers::Result<levelTexts> ChLevelsConfig(const std::string& key) = 0;
};

// A value given in unit u in the standard unit of its kind: ppb ÷ 1000, mg/m³ × 1000, any
// other unit unchanged.
float toStandardUnit(float value, tpsensor::SensorUnit u);

// A level text in the standard unit: the text up to the first blank as a 32-bit float (0
// when it is not one), converted by the unit after the blank when there is one.
float decodeLevel(std::string_view text);

// A value with three significant digits at most, cut (not rounded) and without trailing
// zeros: 0.04567 → "0.0456", 5 → "5", 12.345 → "12.34", 12345 → "12340".
std::string shortNumber(float value);

// The levels of one channel.
struct alertThreshold {
  bool active = false;
  float alarm = 0;       // standard unit
  float warning = 0;     // standard unit
  helpers::Error err{};  // the levels could not be found: the channel has no configuration
};

// The cache of channel levels over the configuration.
class alertConfig {
 public:
  // The configuration must outlive the cache.
  explicit alertConfig(alertSettingser& c, aqi::Jurisdiction j = aqi::Jurisdiction::CalOSHA);

  // The levels of the raw channel, read on first use after a reset.
  const alertThreshold& Thresholds(std::string_view channel);
  void ResetThresholds() { chThresholds_.clear(); }

  alertSettingser& settings() const { return c_; }

 private:
  alertThreshold aqiThresholds();
  alertThreshold channelThresholds(const std::string& channel);

  alertSettingser& c_;
  aqi::Jurisdiction j_;
  std::map<std::string, alertThreshold, std::less<>> chThresholds_;
};

// The threshold source the alarm state machines are given.
class alertSensorConfiger final : public internal::alarm::configer {
 public:
  // The configuration must outlive the source.
  explicit alertSensorConfiger(alertSettingser& c);

  // True when the channel's levels could be found.
  bool HasConfig(std::string_view name) const override;
  bool AlarmActive(std::string_view name) const override;
  float AlarmThreshold(std::string_view name) const override;
  float WarningThreshold(std::string_view name) const override;
  void ResetThresholds() override;

  // The alarm volume in percent ("dAlarmVol"); 100 when the setting does not read.
  unsigned Volume() const;

  alertSettingser& settings() const { return cache_.settings(); }

 private:
  // The alarms ask through const calls; reading fills the cache.
  mutable alertConfig cache_;
};

}  // namespace display
