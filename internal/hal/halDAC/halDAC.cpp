#include "internal/hal/halDAC/halDAC.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "internal/hal/halDevicefile/halDevicefile.hpp"

namespace halDAC {

namespace {

constexpr int kMaxMillivolts = 5000;
constexpr std::int64_t kMaxRaw = 4095;  // 12-bit converter

}  // namespace

helpers::Error SetExtAnalogue5VLevel(int mV, const std::string& dacFile) {
  if (mV < 0 || mV > kMaxMillivolts) {
    return helpers::Errorf("Invalid DAC millivolt value: {}", mV);
  }
  // std::round rounds halves away from zero; full scale (5000 mV) would give 4096.
  const auto raw = static_cast<std::int64_t>(std::round(mV * 4096.0 / kMaxMillivolts));
  return halDevicefile::DeviceFile(dacFile).WriteInt(std::min(raw, kMaxRaw));
}

}  // namespace halDAC
