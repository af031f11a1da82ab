/*
 * Converts one channel's readings between the standard unit of its kind, the unit its spec row is
 * in and the unit the user picked, and formats them as text. The constructor fixes the spec row
 * once, taking it from the argument or from the configuration's spec file. Every other method
 * reads the unit settings afresh on each call, through userUnit and the configuration. All
 * conversions go through convertTo, which pairs a value with the mass/volume factor it used and a
 * decimal shift. DisplayValueStr adds that shift to the row's decimals after first moving them
 * from the row's unit to the standard one.
 */
#include "internal/ui/display/sensorToDisp.hpp"

#include <string_view>
#include <utility>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/screens/sensorText.hpp"
#include "internal/ui/display/stpScale/stpScale.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

using tpsensor::SensorType;
using tpsensor::SensorUnit;

// The standard unit of readings of the kind; Unknown for kinds without one.
SensorUnit standardUnit(SensorType kind) {
  switch (kind) {
    case SensorType::Gas:
      return SensorUnit::Ppm;
    case SensorType::PM:
      return SensorUnit::UgPerM3;
    default:
      return SensorUnit::Unknown;
  }
}

// The setting holding the user's unit for the kind; empty for kinds without one.
std::string_view unitSetting(SensorType kind) {
  switch (kind) {
    case SensorType::Gas:
      return keys::kUnitsGas;
    case SensorType::PM:
      return keys::kUnitsPM;
    default:
      return {};
  }
}

// The user's unit for a kind: its setting's text read as a unit.
SensorUnit userUnit(SensorConfiger* config, SensorType kind) {
  const std::string_view key = unitSetting(kind);
  // Kinds other than Gas and PM have no key, and with no configuration there is nothing to read;
  // both give Unknown, which every caller treats as "leave the value as it is".
  if (key.empty() || config == nullptr) {
    return SensorUnit::Unknown;
  }
  return tpsensor::StrToUnitType(config->UserConfigStr(std::string(key)));
}

}  // namespace

SensorToDisp::SensorToDisp(std::string channelName, SensorConfiger* config,
                           std::optional<tpconfig::SensorSpec> spec)
    : channelName_(std::move(channelName)), spec_(std::move(spec)), config_(config) {
  // A missing row is looked up here, but a row passed in wins even when the spec file has one for
  // the channel. The row is copied into spec_, so later spec-file changes do not reach this value.
  if (!spec_ && config_ != nullptr) {
    const tpconfig::SensorConfig settings = config_->SensorSettings();
    if (const auto it = settings.Specs.find(channelName_); it != settings.Specs.end()) {
      spec_ = it->second;
    }
  }
}

tpsensor::SensorUnit SensorToDisp::DisplayUnit() const {
  if (!spec_) {
    return SensorUnit::Unknown;
  }
  return userUnit(config_, spec_->Type);
}

Converted SensorToDisp::DisplayData(float value) const {
  if (!spec_) {
    return {value, 0, 0};
  }
  const SensorUnit from = standardUnit(spec_->Type);
  // A kind with no standard unit comes back unchanged, with no factor and no shift, the same as a
  // missing row.
  if (from == SensorUnit::Unknown) {
    return {value, 0, 0};
  }
  // The user's unit may be Unknown or equal to the standard one; convertTo then reaches its last
  // line and returns the value with shift 0.
  return convertTo(spec_->MolecularWeight, value, from, userUnit(config_, spec_->Type));
}

std::string SensorToDisp::DisplayValueStr(float value, bool withUnit) const {
  const Converted shown = DisplayData(value);
  // Without a row the base is 3 decimals, so 1.23456 shows as "1.235".
  int decimals = 3 + shown.DecimalShift;
  if (spec_) {
    // The row's decimals are for its own unit; the standard unit may need more or fewer.
    const SensorUnit standard = standardUnit(spec_->Type);
    // Example: a PM row in mg/m³ with 4 decimals. mg/m³ to µg/m³ shifts -3, and showing it back in
    // mg/m³ shifts +3, so 4 - 3 + 3 = 4 and 35 µg/m³ shows as "0.0350". The value 0 is passed only
    // to fetch the shift.
    const int toStandard =
        standard == SensorUnit::Unknown
            ? 0
            : convertTo(spec_->MolecularWeight, 0, spec_->Unit, standard).DecimalShift;
    decimals = spec_->DecPlaces + toStandard + shown.DecimalShift;
  }
  // A row with negative decimals (-1 for CO2 in the tests), or a shift larger than the row's
  // decimals, is clamped to 0 decimals.
  if (decimals < 0) {
    decimals = 0;
  }
  std::string text = screens::FixedText(shown.Value, decimals);
  if (config_ != nullptr) {
    // Localising runs before the unit is appended, so only the number text goes through
    // LocaliseNum.
    text = config_->LocaliseNum(text);
  }
  if (withUnit) {
    text += ' ';
    // The unit text comes from DisplayUnit, so a missing row or an unrecognised setting prints the
    // Unknown unit's text ("unknown" in the tests).
    text += tpsensor::String(DisplayUnit());
  }
  return text;
}

float SensorToDisp::StandardValue(float value) const {
  if (!spec_) {
    return value;
  }
  const SensorUnit standard = standardUnit(spec_->Type);
  if (standard == SensorUnit::Unknown) {
    return value;
  }
  // Starts from the row's own unit, which may differ from the standard one, for example a PM row
  // kept in mg/m³.
  return convertTo(spec_->MolecularWeight, value, spec_->Unit, standard).Value;
}

float SensorToDisp::ValueFromSpec(float value) const {
  // Kinds without a standard unit are left alone even though the row names a unit, as DisplayData
  // does.
  if (!spec_ || standardUnit(spec_->Type) == SensorUnit::Unknown) {
    return value;
  }
  const SensorUnit user = userUnit(config_, spec_->Type);
  if (user == SensorUnit::Unknown) {
    return value;
  }
  // Starts from the row's unit rather than the standard one, and keeps only the value; the factor
  // and shift are dropped.
  return convertTo(spec_->MolecularWeight, value, spec_->Unit, user).Value;
}

Converted SensorToDisp::convertTo(float molecularWeight, float value, SensorUnit from,
                                  SensorUnit to) const {
  // The standard conditions are read only by the rows that need a factor.
  const auto standard = [this] {
    return stpScale::StandardIndex(config_ != nullptr ? config_->UserConfigStr(keys::kUnitsSTP)
                                                      : std::string());
  };
  // Each call returns a factor with its own decimal shift, and the inverse gives the reverse pair.
  // With no molecular weight the tests expect a mass value of 0.
  const auto forward = [&] { return stpScale::Factor(standard(), molecularWeight); };
  const auto inverse = [&] { return stpScale::InverseFactor(standard(), molecularWeight); };
  // The arithmetic stays in single precision, in the order written.
  constexpr float k = 1000.0F;
  using U = SensorUnit;
  // Within volume units (ppm and ppb) or within mass units (mg/m³ and µg/m³), a conversion scales
  // by 1000 with factor 0 and shift ∓3. Crossing between volume and mass uses the STP factor and
  // adds ±3 to its shift when the scale also changes. Example: ppm to µg/m³ with factor f and
  // shift d gives f·v·1000 and shift d-3.
  switch (from) {
    case U::Ppm:
      switch (to) {
        case U::Ppb:
          return {k * value, 0, -3};
        case U::MgPerM3: {
          const auto [f, d] = forward();
          return {f * value, f, d};
        }
        case U::UgPerM3: {
          const auto [f, d] = forward();
          return {(f * value) * k, f, d - 3};
        }
        default:
          break;
      }
      break;
    case U::Ppb:
      switch (to) {
        case U::Ppm:
          return {value / k, 0, 3};
        case U::MgPerM3: {
          const auto [f, d] = forward();
          return {(f * value) / k, f, d + 3};
        }
        case U::UgPerM3: {
          const auto [f, d] = forward();
          return {f * value, f, d};
        }
        default:
          break;
      }
      break;
    case U::MgPerM3:
      switch (to) {
        case U::Ppm: {
          const auto [fi, di] = inverse();
          return {fi * value, fi, di};
        }
        case U::Ppb: {
          const auto [fi, di] = inverse();
          return {fi * (k * value), fi, di - 3};
        }
        case U::UgPerM3:
          return {k * value, 0, -3};
        default:
          break;
      }
      break;
    case U::UgPerM3:
      switch (to) {
        case U::Ppm: {
          const auto [fi, di] = inverse();
          return {fi * (value / k), fi, di};
        }
        case U::Ppb: {
          const auto [fi, di] = inverse();
          return {fi * value, fi, di - 3};
        }
        case U::MgPerM3:
          return {value / k, 0, 3};
        default:
          break;
      }
      break;
    default:
      break;
  }
  // The same unit on both sides, Unknown on either side, or any other pair returns the value
  // unchanged with factor 0 and shift 0.
  return {value, 0, 0};
}

}  // namespace display
