// The texts of the hot-spot: its network name and the dialog that tells the user how to
// reach the set-up page. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "internal/config/tpconfig/tpconfig.hpp"

namespace menu {

// The hot-spot's passphrase.
inline constexpr std::string_view kHotspotPassword = "Quellbar";

// "Kestle " + the box serial number, without the product word when the serial already
// begins with it (in any case; the rest trimmed of blanks).
std::string HotspotSSID(const std::string& boxSerial);

// The dialog after the hot-spot started: the network, its passphrase and the address of the
// set-up page (with ":" and the port when the web server does not listen on port 80).
std::string HotspotEnabledText(const std::string& ssid, const tpconfig::NetworkConfig& net);

}  // namespace menu
