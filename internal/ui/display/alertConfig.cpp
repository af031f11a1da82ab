/*
 * Turns the level texts stored in the settings into alarm and warning levels in standard units,
 * falling back to spec-row defaults or, for "AQI", to the jurisdiction's defaults. alertConfig
 * caches the result per channel until ResetThresholds. alertSensorConfiger exposes that cache to
 * the alarm state machine through const calls and reads the alarm volume. The free functions
 * decode level texts and format levels in a short form.
 */
#include "internal/ui/display/alertConfig.hpp"

#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/menu/tpmenu/tpmenu.hpp"
#include "vorrel/helpers/numbers.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

// Cuts v to the given decimals (negative: to tens, hundreds...) towards zero; the small
// factor keeps values such as 0.29 from losing their last digit to binary representation.
double roundToDecPlaces(double v, int decimals) {
  // For 12.345 and 2 decimals: 1234.5 is cut to 1234, giving 12.34. With −1 decimals, 12345
  // becomes 1234.5, is cut to 1234 and becomes 12340.
  const double scale = std::pow(10.0, decimals);
  return std::trunc(v * scale * 1.00000001) / scale;
}

float parseOrZero(std::string_view text) {
  const auto v = helpers::ParseFloat32(text);
  // Text that does not parse counts as 0, so an unreadable level reads as zero rather than as
  // missing.
  return v ? *v : 0.0f;
}

}  // namespace

float toStandardUnit(float value, tpsensor::SensorUnit u) {
  switch (u) {
    case tpsensor::SensorUnit::Ppb:
      return value / 1000;
    case tpsensor::SensorUnit::MgPerM3:
      return value * 1000;
    default:
      return value;
  }
}

float decodeLevel(std::string_view text) {
  // Only the first blank splits number from unit; a unit that toStandardUnit does not list leaves
  // the number unchanged, so "7 furlongs" gives 7.
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) {
    return parseOrZero(text);
  }
  return toStandardUnit(parseOrZero(text.substr(0, blank)),
                        tpsensor::StrToUnitType(text.substr(blank + 1)));
}

std::string shortNumber(float value) {
  const double v = value;
  int places = 0;
  // Zero and non-finite values keep 0 places, since log10 is undefined for them.
  if (v != 0 && std::isfinite(v)) {
    // This is the number of places that brings the first significant digit next to the point. For
    // 0.04567, log10 is about −1.34, which is cut to −1, giving 1 place; with 3 more, the value is
    // cut to 4 decimals, 0.0456.
    places = -static_cast<int>(std::trunc(std::log10(std::fabs(v))));
  }
  const auto cut = static_cast<float>(roundToDecPlaces(v, places + 3));
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, cut, std::chars_format::fixed);
  if (ec != std::errc{}) {
    return "0";  // not reached: 64 characters hold any fixed float
  }
  std::string text(buf, end);
  // Trailing zeros are stripped only after a decimal point, so integer results such as "12340"
  // keep theirs.
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.ends_with('.')) {
      text.pop_back();
    }
  }
  return text;
}

alertConfig::alertConfig(alertSettingser& c, aqi::Jurisdiction j) : c_(c), j_(j) {
}

// The map's transparent comparator finds a cached entry without building a string; a miss computes
// the levels once and stores them until the next reset.
const alertThreshold& alertConfig::Thresholds(std::string_view channel) {
  if (const auto it = chThresholds_.find(channel); it != chThresholds_.end()) {
    return it->second;
  }
  const std::string name(channel);
  alertThreshold th = name == kAQIChannel ? aqiThresholds() : channelThresholds(name);
  return chThresholds_.emplace(name, std::move(th)).first->second;
}

alertThreshold alertConfig::aqiThresholds() {
  // Only CalOSHA has defaults here; any other jurisdiction gets an error, so HasConfig reports no
  // configuration for the index.
  if (j_ != aqi::Jurisdiction::CalOSHA) {
    return alertThreshold{.err = helpers::Error::New("unknown jurisdiction")};
  }
  const auto [alarm, warning] = aqi::DefaultAlarmThresholds(j_);
  alertThreshold th{.alarm = alarm, .warning = warning};
  // Levels that cannot be read leave the defaults; the index always has a configuration.
  const auto levels = c_.ChLevelsConfig(std::string(kAQIChannel));
  // Unreadable levels keep the defaults but leave active false, so the index then never alarms.
  if (!levels) {
    return th;
  }
  th.active = levels->active;
  // The index texts are read as bare numbers without unit decoding; each level falls back on its
  // own, so "200 ppb" keeps the default while a valid warning still applies.
  if (const auto v = helpers::ParseFloat32(levels->alarm)) {
    th.alarm = *v;
  }
  if (const auto v = helpers::ParseFloat32(levels->warning)) {
    th.warning = *v;
  }
  return th;
}

alertThreshold alertConfig::channelThresholds(const std::string& channel) {
  const tpconfig::SensorSpecs specs = c_.SensorSettings().Specs;
  const auto spec = specs.find(channel);
  const bool hasSpec = spec != specs.end();
  // Levels are stored under the spec's display name when it has one, otherwise under the raw
  // channel name.
  const std::string key =
      hasSpec && !spec->second.DisplayName.empty() ? spec->second.DisplayName : channel;
  const auto levels = c_.ChLevelsConfig(key);
  if (levels) {
    return alertThreshold{.active = levels->active,
                          .alarm = decodeLevel(levels->alarm),
                          .warning = decodeLevel(levels->warning)};
  }
  // Spec defaults are converted to standard units but stay inactive, since active is left false.
  if (hasSpec) {
    const tpconfig::SensorSpec& s = spec->second;
    return alertThreshold{.alarm = toStandardUnit(s.DefaultAlarm, s.Unit),
                          .warning = toStandardUnit(s.DefaultWarning, s.Unit)};
  }
  // With neither stored levels nor a spec row, the channel reports the read error and HasConfig is
  // false.
  return alertThreshold{.err = levels.error()};
}

alertSensorConfiger::alertSensorConfiger(alertSettingser& c) : cache_(c) {
}

bool alertSensorConfiger::HasConfig(std::string_view name) const {
  return !cache_.Thresholds(name).err;
}

bool alertSensorConfiger::AlarmActive(std::string_view name) const {
  return cache_.Thresholds(name).active;
}

float alertSensorConfiger::AlarmThreshold(std::string_view name) const {
  return cache_.Thresholds(name).alarm;
}

float alertSensorConfiger::WarningThreshold(std::string_view name) const {
  return cache_.Thresholds(name).warning;
}

void alertSensorConfiger::ResetThresholds() {
  cache_.ResetThresholds();
}

unsigned alertSensorConfiger::Volume() const {
  const auto percent = tpmenu::AlarmVolumePercent(cache_.settings().UserConfigStr(keys::kAlarmVol));
  if (!percent) {
    return 100;
  }
  // A negative percentage is clamped to 0; an unreadable setting has already given full volume
  // above.
  return *percent < 0 ? 0u : static_cast<unsigned>(*percent);
}

}  // namespace display
