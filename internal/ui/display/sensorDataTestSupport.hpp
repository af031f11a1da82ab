// Test doubles for the sensor display data: user settings and a sensor spec file in
// plain members.
#pragma once

#include <algorithm>
#include <map>
#include <string>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/ui/display/sensorToDisp.hpp"

namespace display::testing {

// User settings from a map (missing keys read empty); numbers get decimalMark in place of
// the point.
class FakeSensorConfig final : public SensorConfiger {
 public:
  std::map<std::string, std::string> settings;
  char decimalMark = '.';
  tpconfig::SensorConfig sensor{};

  std::string LocaliseNum(const std::string& text) override {
    std::string out = text;
    std::replace(out.begin(), out.end(), '.', decimalMark);
    return out;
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
