// The status flags a sensor head reports for one channel.
#pragma once

#include <string>

namespace sensorhead {

struct SensorStatus {
  bool IsSensorFailed = false;
  bool IsSensorAging = false;
  bool IsWarmingUp = false;
  bool IsZeroCalibration = false;
  bool IsCalibration = false;
  bool IsStandby = false;

  // One letter per set flag, in field order: f(ailed), a(ging), w(arming up), z(ero
  // calibration), c(alibration), s(tandby); empty when none is set. Logs and exports use
  // the same letters.
  std::string String() const {
    std::string s;
    if (IsSensorFailed) s.push_back('f');
    if (IsSensorAging) s.push_back('a');
    if (IsWarmingUp) s.push_back('w');
    if (IsZeroCalibration) s.push_back('z');
    if (IsCalibration) s.push_back('c');
    if (IsStandby) s.push_back('s');
    return s;
  }

  friend bool operator==(const SensorStatus&, const SensorStatus&) = default;
};

}  // namespace sensorhead
