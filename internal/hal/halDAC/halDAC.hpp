// The board's 0-5 V analogue output, set through its 12-bit DAC.
#pragma once

#include <string>

#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/errors.hpp"

namespace halDAC {

// The raw-value attribute of the DAC channel that drives the analogue output.
inline constexpr const char* kDACFile = "/sys/bus/iio/devices/iio:device0/out_voltage0_raw";

// Sets the analogue output to mV millivolts (0 to 5000). Values outside that range are
// refused with "Invalid DAC millivolt value: <mV>" and nothing is written. The raw value is
// mV scaled to 4096 steps over 5000 mV, rounded half away from zero and capped at 4095;
// the error of writing it is returned as it is.
helpers::Error SetExtAnalogue5VLevel(int mV,
                                     const std::string& dacFile = platform::DevicePath(kDACFile));

}  // namespace halDAC
