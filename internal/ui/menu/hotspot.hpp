// The texts of the hot-spot: its network name and the dialog that tells the user how to
// reach the set-up page. Pure functions; any thread.
//
// The passphrase is the configuration's Network.AccessPointPassword. The dialog shows it
// (the user needs it to join the network); the screen description, which the display logs,
// shows the keyboard's mask in its place.
#pragma once

#include <cstddef>
#include <string>

#include "internal/config/tpconfig/tpconfig.hpp"

namespace menu {

// The most bytes a Wi-Fi network name holds.
inline constexpr std::size_t kMaxHotspotSSIDLength = 32;

// "Kestle " + the box serial number, without the product word when the serial already
// begins with it (in any case; the rest trimmed of blanks). The serial is outside text: each
// run of bytes in it that is not UTF-8 becomes U+FFFD (helpers::ToValidUTF8), and the name
// is cut to at most 32 bytes between two characters (helpers::CutToBytes), so it is always
// valid UTF-8 that no character was split in. Both the access point and the dialog get this
// one value.
std::string HotspotSSID(const std::string& boxSerial);

// The dialog after the hot-spot started: the network, its passphrase and the address of the
// set-up page (with ":" and the port when the web server does not listen on port 80).
// masked: the passphrase reads as the keyboard's mask ("********"), for the description.
std::string HotspotEnabledText(const std::string& ssid, const tpconfig::NetworkConfig& net,
                               bool masked = false);

}  // namespace menu
