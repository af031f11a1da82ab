// What the sensor-head protocol's tests share.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace sensorhead::testing {

using Bytes = std::vector<std::uint8_t>;

// The parts one after another, as they travel on the line.
inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace sensorhead::testing
