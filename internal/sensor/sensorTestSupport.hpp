// What the sensor manager's tests share.
#pragma once

#include <string>
#include <vector>

#include "internal/sensor/sensor.hpp"

namespace sensor::testing {

// The retries the tests configure before a head is given up.
inline constexpr unsigned kRetryCount = 5;

// The names of a reading's channels, in order.
inline std::vector<std::string> ChannelNames(const tpsensor::SensorReadData& d) {
  std::vector<std::string> out;
  for (const auto& c : d.Data) out.push_back(c.Name);
  return out;
}

}  // namespace sensor::testing
