// The figures of one channel's samples over a trailing window.
#pragma once

#include "internal/vorrel/protocols/sensorhead/sensorStatus.hpp"

namespace average {

struct Result {
  int SampleCount = 0;
  float Average = 0;
  float Max = 0;
  float Min = 0;
  sensorhead::SensorStatus Status{};  // each flag set when any sample in the window had it

  friend bool operator==(const Result&, const Result&) = default;
};

}  // namespace average
