// Test doubles for the sensor display data: user settings and a sensor spec file in
// plain members, numbers in the user's format by the configuration's own function.
#pragma once

#include <map>
#include <string>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/ui/display/screens/screensTestSupport.hpp"
#include "internal/ui/display/sensorToDisp.hpp"

namespace display::testing {

// User settings from a map (missing keys read empty); numbers are put into the user's format
// (the setting "dNumberFormat" of the map) by the configuration's own function.
class FakeSensorConfig final : public SensorConfiger {
 public:
  std::map<std::string, std::string> settings;
  tpconfig::SensorConfig sensor{};

  std::string LocaliseNum(const std::string& text) override {
    return screens::testing::ConfigNumberFormat::Shared().LocaliseNum(
        screens::testing::NumberFormatIn(settings), text);
  }
  std::string UserConfigStr(const std::string& key) override {
    const auto it = settings.find(key);
    return it == settings.end() ? std::string() : it->second;
  }
  tpconfig::SensorConfig SensorSettings() const override { return sensor; }

  // Adds a spec row.
  tpconfig::SensorSpec& AddSpec(const std::string& name, tpsensor::SensorType type,
                                tpsensor::SensorUnit unit, int decPlaces, float molecularWeight = 0,
                                int displayOrder = 0) {
    tpconfig::SensorSpec& s = sensor.Specs[name];
    s.DisplayName = name;
    s.DisplayOrder = displayOrder;
    s.Type = type;
    s.Unit = unit;
    s.DecPlaces = decPlaces;
    s.MolecularWeight = molecularWeight;
    return s;
  }
};

}  // namespace display::testing
