// What the base unit knows about the fan of a sensor head.
#pragma once

#include <cstdint>

namespace hvmsg {

struct FanInfo {
  bool InfoKnown = false;  // a configuration reply has been seen
  bool HasFan = false;
  std::uint32_t SpeedHz = 0;
  bool CanSetFanSpeed = false;

  friend bool operator==(const FanInfo&, const FanInfo&) = default;
};

}  // namespace hvmsg
