// One channel's value as the user reads it: converted from the standard unit of its kind
// (ppm for gases, µg/m³ for particulates) into the unit the user picked ("dUnitsGas",
// "dUnitsPM") at the standard conditions picked with "dUnitsSTP", with the decimal count
// adjusted to the conversion.
//
// A small value made per use; it reads the settings on every call and keeps no state, so
// any thread may use it (the configuration takes care of its own locking).
#pragma once

#include <optional>
#include <string>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"

namespace display {

// The user settings a conversion reads.
class UserConfigStrer {
 public:
  virtual ~UserConfigStrer() = default;
  // The number text in the user's number format (decimal mark).
  virtual std::string LocaliseNum(const std::string& text) = 0;
  virtual std::string UserConfigStr(const std::string& key) = 0;
};

// What the display needs of the configuration for the snapshot: the user settings and the
// sensor spec file.
class SensorConfiger : public UserConfigStrer {
 public:
  virtual tpconfig::SensorConfig SensorSettings() const = 0;
};

// A value in another unit, the mass/volume factor used (0 when none) and the number of
// decimals to add to the channel's own (negative: fewer).
struct Converted {
  float Value = 0;
  float Factor = 0;
  int DecimalShift = 0;
};

class SensorToDisp {
 public:
  // With no spec row given, the channel's row is looked up in the configuration's sensor
  // spec file; no row (or no configuration) leaves it empty. The configuration must
  // outlive the value.
  SensorToDisp(std::string channelName, SensorConfiger* config,
               std::optional<tpconfig::SensorSpec> spec = std::nullopt);

  // The user's unit for the channel's kind; Unknown without a spec row.
  tpsensor::SensorUnit DisplayUnit() const;
  // A value in the standard unit in the user's unit.
  Converted DisplayData(float value) const;
  // A value in the standard unit as text in the user's unit, localised; with the unit's
  // text after a blank when withUnit.
  std::string DisplayValueStr(float value, bool withUnit) const;
  // A value in the spec row's unit in the standard unit of its kind.
  float StandardValue(float value) const;
  // A value in the spec row's unit in the user's unit.
  float ValueFromSpec(float value) const;

  const std::optional<tpconfig::SensorSpec>& Spec() const { return spec_; }

 private:
  Converted convertTo(float molecularWeight, float value, tpsensor::SensorUnit from,
                      tpsensor::SensorUnit to) const;

  std::string channelName_;
  std::optional<tpconfig::SensorSpec> spec_;
  SensorConfiger* config_;
};

}  // namespace display
