// Alarm and analogue levels between the stored standard values (ppm for gases, µg/m³ for
// particulates) and the menu's option texts in the user's unit ("200 ppb"). Channels are
// named by their display name; the spec row is the first whose DisplayName equals it.
#include <fmt/format.h>

#include <charconv>
#include <optional>

#include "internal/aqi/aqi.hpp"
#include "internal/ui/display/sensorToDisp.hpp"
#include "internal/ui/menu/menu.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace menu {

namespace {

using tpsensor::SensorType;
using tpsensor::SensorUnit;

// The menu's configuration as the display's conversion reads it.
class sensorConfig final : public display::SensorConfiger {
 public:
  explicit sensorConfig(Configer& c) : c_(c) {}
  std::string LocaliseNum(const std::string& text) override { return c_.LocaliseNum(text); }
  std::string UserConfigStr(const std::string& key) override { return c_.UserConfigStr(key); }
  tpconfig::SensorConfig SensorSettings() const override { return c_.SensorSettings(); }

 private:
  Configer& c_;
};

std::optional<tpconfig::SensorSpec> specFor(Configer& config, const std::string& channel) {
  for (const auto& [raw, spec] : config.SensorSettings().Specs) {
    if (spec.DisplayName == channel) {
      return spec;
    }
  }
  return std::nullopt;
}

// The shortest plain decimal text that reads back as the same 32-bit float.
std::string shortestDecimal(float v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

// The option text of a value given in the spec row's unit: the value in the user's unit
// and that unit's text. A kind without a user unit keeps the value in the row's unit.
std::string optionText(Configer& config, const std::string& channel,
                       const tpconfig::SensorSpec& spec, float value) {
  sensorConfig cfg(config);
  const display::SensorToDisp conv(channel, &cfg, spec);
  SensorUnit unit = spec.Unit;
  if (spec.Type == SensorType::Gas || spec.Type == SensorType::PM) {
    if (const SensorUnit user = conv.DisplayUnit(); user != SensorUnit::Unknown) {
      unit = user;
    }
  }
  return fmt::format("{} {}", shortestDecimal(conv.ValueFromSpec(value)), tpsensor::String(unit));
}

}  // namespace

std::pair<std::string, std::string> Menu::DefaultTriggerOptions(const std::string& channel) {
  if (channel == "AQI") {
    const aqi::Jurisdiction j = aqi::ToJurisdiction(config_.AQISettings().Jurisdiction);
    if (j != aqi::Jurisdiction::CalOSHA) {
      return {};
    }
    const auto [alarm, warning] = aqi::DefaultAlarmThresholds(j);
    return {fmt::format("{:.0f}", warning), fmt::format("{:.0f}", alarm)};
  }
  const std::optional<tpconfig::SensorSpec> spec = specFor(config_, channel);
  if (!spec) {
    return {};
  }
  return {optionText(config_, channel, *spec, spec->DefaultWarning),
          optionText(config_, channel, *spec, spec->DefaultAlarm)};
}

std::string Menu::StdValueToMenuOption(const std::string& channel, const std::string& stored) {
  std::optional<tpconfig::SensorSpec> spec = specFor(config_, channel);
  const helpers::Result<float> value = helpers::ParseFloat32(stored);
  if (!spec || !value) {
    logger_.Warning("Conversion to menu option value failed (not in spec file) for sensor " +
                        helpers::Quote(channel) + ". Sensor value unchanged:",
                    stored);
    return stored;
  }
  // The stored value is in the standard unit of the row's kind.
  spec->Unit = spec->Type == SensorType::PM ? SensorUnit::UgPerM3 : SensorUnit::Ppm;
  return optionText(config_, channel, *spec, *value);
}

float Menu::MenuOptionToStdValue(const std::string& channel, const std::string& option) {
  const auto failed = [&](const std::string& reason) {
    logger_.Error("sensval menu option migration failed for sensor " + helpers::Quote(channel) +
                  ", Option: " + option + " (" + reason + ")");
  };
  const std::vector<std::string_view> parts = helpers::Split(option, " ");
  const helpers::Result<float> value = helpers::ParseFloat32(helpers::TrimSpace(parts.front()));
  if (!value) {
    failed(value.error().Message());
    return 0;
  }
  if (parts.size() != 2) {
    failed("expected 2 parts");
    return *value;
  }
  const SensorUnit unit = tpsensor::StrToUnitType(helpers::TrimSpace(parts[1]));
  if (unit == SensorUnit::Unknown) {
    failed("Unknown units");
    return *value;
  }
  std::optional<tpconfig::SensorSpec> spec = specFor(config_, channel);
  if (!spec) {
    failed("not in spec");
    return *value;
  }
  const SensorUnit standard = spec->Type == SensorType::Gas  ? SensorUnit::Ppm
                              : spec->Type == SensorType::PM ? SensorUnit::UgPerM3
                                                             : SensorUnit::Unknown;
  if (unit == standard) {
    return *value;
  }
  // The option's value is in the option's unit.
  spec->Unit = unit;
  sensorConfig cfg(config_);
  return display::SensorToDisp(channel, &cfg, spec).StandardValue(*value);
}

}  // namespace menu
