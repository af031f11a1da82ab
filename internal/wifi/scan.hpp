// The networks around the unit, as wpa_supplicant last scanned them.
//
// The tools print SSIDs with "\xNN" escapes for bytes that are not plain text; UnEscapeData
// turns them back into bytes. SSIDs are outside input: they are kept byte for byte as the
// tools report them (a name may hold any byte) and must be quoted (helpers::Quote) before
// they reach a log line. The functions hold no state and are safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/wifi/wifi.hpp"
#include "internal/wifi/commander.hpp"
#include "vorrel/helpers/errors.hpp"

namespace wifi {

// The bytes with every backslash, "x" and two hexadecimal digits replaced by the byte the
// digits name; a backslash and "x" followed by two characters that are not both hexadecimal
// digits become a single backslash. Anything else, a trailing incomplete escape among it, is
// copied as it is.
std::string UnEscapeData(std::string_view data);

// The SSID the interface is associated with, from the (decoded) output of "iw dev": the rest
// of the line after the first "ssid "; empty when there is none.
std::string CurrentSSID(std::string_view iwDevOutput);

// The networks of decoded "wpa_cli scan_results" output: result lines only (they begin with
// a BSSID "xx:..." and hold at least five tab-separated fields, the third the signal level
// in dBm, the fifth the SSID; lines whose level is not a whole number or whose SSID is
// longer than 32 bytes, the most a network name holds, are skipped). One
// network per SSID, the strongest; SSIDs are compared up to their first zero byte and those
// empty up to it are dropped. Strongest first; equal levels keep the order of the output.
// Connected marks the networks whose SSID equals currentSSID.
std::vector<Network> ParseScanResults(std::string_view scanOutput, std::string_view currentSSID);

// Runs "iw dev" and "wpa_cli scan_results" and gives the parsed networks. Errors, with
// nothing listed:
//   'getting current' Err: <cause>
//   'wpa_cli scan_results' Err: <cause>
helpers::Result<std::vector<Network>> NetworkList(OSCommander& commander);

// The SSIDs of NetworkList, in its order, with its errors.
helpers::Result<std::vector<std::string>> SSIDList(OSCommander& commander);

}  // namespace wifi
