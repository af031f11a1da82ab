// Where the board's absolute paths live.
//
// On the board every platform path (/sys/..., /dev/..., /mnt/user/..., /etc/hostname,
// /proc/net/route) is used as it is. When KESTLE_DEVICE_ROOT names a directory (tests and
// host runs), every such path is taken under that directory instead. Packages use
// DevicePath() for the defaults of their path parameters and never spell a platform path
// without it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr const char* kDeviceRootVariable = "KESTLE_DEVICE_ROOT";

// The device root: the value of KESTLE_DEVICE_ROOT without trailing slashes, or "" when
// unset or empty.
std::string DeviceRoot();

// The board path `boardPath` (absolute) under the device root. Relative paths are
// returned unchanged.
std::string DevicePath(std::string_view boardPath);

}  // namespace platform
