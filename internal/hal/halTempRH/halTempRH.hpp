// The processor's temperatures from the kernel's thermal zones.
#pragma once

#include <string>

#include "internal/hal/halTempRH/tphaltemprh/tphaltemprh.hpp"
#include "internal/platform/deviceRoot.hpp"

namespace halTempRH {

// The zones' temperature attributes on the board (millidegrees Celsius).
inline constexpr const char* kCPUZone0File = "/sys/class/thermal/thermal_zone0/temp";
inline constexpr const char* kCPUZone1File = "/sys/class/thermal/thermal_zone1/temp";

// Reads zone 0 as "CPUTemp0" and zone 1 as "CPUTemp1". A zone's errors:
//   CPUTemp0 file '<path>' is missing or a directory?
//   CPUTemp0 <cause>   (the file cannot be read, or holds no decimal integer once one
//                       trailing line end is removed)
tphaltemprh::CPUTemp ReadCPUTemp(const std::string& zone0 = platform::DevicePath(kCPUZone0File),
                                 const std::string& zone1 = platform::DevicePath(kCPUZone1File));

}  // namespace halTempRH
