// Switching the station's services (the DHCP client and wpa_supplicant) on and off with
// systemctl. Runs on the calling thread and blocks until every command has finished.
#pragma once

#include "internal/wifi/commander.hpp"
#include "vorrel/helpers/errors.hpp"

namespace wifi {

// On: enable, then start, "busybox-udhcpc" and "wpa_supplicant"; off: disable, then stop,
// them. Stops at the first failure, which reads "failed to start wpa_supplicant: <cause>"
// ("stop" when switching off, for every step).
helpers::Error SetServicesEnabled(OSCommander& commander, bool on);

}  // namespace wifi
