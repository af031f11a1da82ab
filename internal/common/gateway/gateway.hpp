// The default gateway of the IPv4 routing table, for the About screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/errors.hpp"

namespace gateway {

using IPv4 = std::array<std::uint8_t, 4>;

// The gateway address of the first default route (destination 0) in the kernel's routing
// table file: a header line, then one tab-separated line of eleven columns per route, the
// destination and gateway as eight hex digits with the first address byte least
// significant ("0101A8C0" is 192.168.1.1). Errors:
//   Can't access <path> / Can't read <path>
//   Invalid linux route file                                 (not even a header line)
//   invalid row '<line>' in route file: doesn't have 11 fields
//   parsing destination field hex '0x<col>' in row '<line>': <parse error>
//   interface with default destination not found
//   parsing default interface address field hex '0x<col>': <parse error>
// A parse error reads like strconv.ParseInt: parsing "0xZZ": invalid syntax (or: value
// out of range); the columns are read as signed 64-bit hex numbers, "_" allowed between
// digits.
helpers::Result<IPv4> discoverGatewayOSSpecific(
    const std::string& routeFile = platform::DevicePath("/proc/net/route"));

// The default gateway of this system's routing table.
inline helpers::Result<IPv4> DiscoverGateway() {
  return discoverGatewayOSSpecific();
}

}  // namespace gateway
