// The texts of the hot-spot: its network name and the dialog that tells the user how to
// reach the set-up page. Pure functions; any thread.
//
// The passphrase is the configuration's Network.AccessPointPassword. The dialog shows it
// (the user needs it to join the network); the screen description, which the display logs,
// shows the keyboard's mask in its place.
#pragma once

#include <string>

#include "internal/config/tpconfig/tpconfig.hpp"

namespace menu {

// "Kestle " + the box serial number, without the product word when the serial already
// begins with it (in any case; the rest trimmed of blanks).
std::string HotspotSSID(const std::string& boxSerial);

// The dialog after the hot-spot started: the network, its passphrase and the address of the
// set-up page (with ":" and the port when the web server does not listen on port 80).
// masked: the passphrase reads as the keyboard's mask ("********"), for the description.
std::string HotspotEnabledText(const std::string& ssid, const tpconfig::NetworkConfig& net,
                               bool masked = false);

}  // namespace menu
