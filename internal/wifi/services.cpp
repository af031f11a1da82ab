/*
 * Runs systemctl once per verb and unit, so both units are enabled (or disabled) before either is
 * started (or stopped).
 */
#include "internal/wifi/services.hpp"

#include <array>
#include <string>

namespace wifi {

helpers::Error SetServicesEnabled(OSCommander& commander, bool on) {
  const std::string enable = on ? "enable" : "disable";
  const std::string start = on ? "start" : "stop";
  const std::array<std::string, 2> units{"busybox-udhcpc", "wpa_supplicant"};
  for (const std::string& verb : {enable, start}) {
    for (const std::string& unit : units) {
      if (helpers::Error err = commander.RunCommand("systemctl", {verb, unit})) {
        return helpers::Wrapf(err, "failed to {} {}", start, unit);
      }
    }
  }
  // An empty error means all four commands succeeded.
  return {};
}

}  // namespace wifi
