#include "internal/ui/display/screens/sensorText.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "internal/sensor/tpsensor/tpsensor.hpp"

namespace screens {

std::string FixedText(double value, int decimals) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value > 0 ? "+Inf" : "-Inf";
  }
  // 309 integer digits at most for a double, a sign, a point and the decimals.
  std::array<char, 330> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed,
                               std::clamp(decimals, 0, kMaxDecimals));
  return std::string(buf.data(), r.ptr);
}

bool WaitingForFirstReading(const helpers::Error& err) {
  return err && helpers::Is(err, tpsensor::ErrNoValuesYet);
}

}  // namespace screens
