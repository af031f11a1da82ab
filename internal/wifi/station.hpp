// Reading the station's link state from "iw": the SSID it is associated with, whether the
// link is up and authorized, and the signal level. The functions hold no state and are
// safe from any thread; each runs its commands on the calling thread.
#pragma once

#include <string>
#include <string_view>

#include "internal/wifi/commander.hpp"
#include "vorrel/helpers/errors.hpp"

namespace wifi {

// What "iw dev wlan0 link" and "iw wlan0 station dump" tell.
struct LinkState {
  std::string SSID;  // as printed (escapes not decoded); empty when not associated
  bool Connected = false;
  bool Authorized = false;

  friend bool operator==(const LinkState&, const LinkState&) = default;
};

// From "iw dev wlan0 link" output: the rest of the first "SSID: " line, and whether the
// word before the first " to <MAC address>" is "connected" (in any case).
LinkState ParseLink(std::string_view linkOutput);

// From "iw wlan0 station dump" output: whether the first "authorized:" value that is not
// on the first line contains "yes".
bool ParseAuthorized(std::string_view stationDumpOutput);

// Runs "iw dev wlan0 link" and reads the SSID and the connected flag (Authorized stays
// false). The error is the command's.
helpers::Result<LinkState> PollLink(OSCommander& commander);

// Runs "iw wlan0 station dump" and reads the authorized flag. Error:
//   error getting ssid <cause>
helpers::Result<bool> PollAuthorized(OSCommander& commander);

// The signal level (dBm) from "iw dev wlan0 link" output: the number after "signal:" on the
// first line that holds it. Errors:
//   signal strength: <reading error>, test: <line>
//   signal strength not found in command output
helpers::Result<double> ParseSignal(std::string_view linkOutput);

// Runs "iw dev wlan0 link" and reads the level. Errors: those of ParseSignal, and
//   signal strength: <cause>
helpers::Result<double> PollSignal(OSCommander& commander);

}  // namespace wifi
