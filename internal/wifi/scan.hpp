// The networks around the unit, as wpa_supplicant last scanned them.
//
// Each tool's output is decoded as that tool encodes it, field by field after splitting:
// "iw" writes a byte that is not plain text as "\xNN" (UnEscapeData); "wpa_cli" writes an
// SSID printf-style, with \" \\ \e \n \r \t and \xNN (wpaconf::PrintfDecode), so a tab or a
// line break inside a name never splits its line. SSIDs are outside input: they are kept
// byte for byte as decoded (a name may hold any byte) and must be quoted (helpers::Quote)
// before they reach a log line. The functions hold no state and are safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/wifi/wifi.hpp"
#include "internal/wifi/commander.hpp"
#include "vorrel/helpers/errors.hpp"

namespace wifi {

// Text as "iw" escapes it (the SSIDs of "iw dev" and of the link the verifier follows): the
// bytes with every backslash, "x" and two hexadecimal digits replaced by the byte the
// digits name; a backslash and "x" followed by two characters that are not both hexadecimal
// digits become a single backslash. Anything else, a trailing incomplete escape among it, is
// copied as it is.
std::string UnEscapeData(std::string_view data);

// The SSID the interface is associated with, from the output of "iw dev" as the tool writes
// it: the rest of the line after the first "ssid ", decoded with UnEscapeData; empty when
// there is none.
std::string CurrentSSID(std::string_view iwDevOutput);

// The networks of "wpa_cli scan_results" output as the tool writes it: result lines only
// (trimmed, they begin with a BSSID "xx:..." and hold at least five tab-separated fields, the
// third the signal level in dBm, the fifth the SSID). The SSID field is decoded
// (wpaconf::PrintfDecode); lines whose level is not a whole number or whose decoded SSID is
// longer than 32 bytes, the most a network name holds, are skipped. One network per SSID,
// the strongest; SSIDs are compared up to their first zero byte and those empty up to it
// are dropped. Strongest first; equal levels keep the order of the output. Connected marks
// the networks whose SSID equals currentSSID (decoded).
std::vector<Network> ParseScanResults(std::string_view scanOutput, std::string_view currentSSID);

// Runs "iw dev" and "wpa_cli scan_results" and gives the parsed networks, each output decoded
// as its tool encodes it. Errors, with
// nothing listed:
//   'getting current' Err: <cause>
//   'wpa_cli scan_results' Err: <cause>
helpers::Result<std::vector<Network>> NetworkList(OSCommander& commander);

// The SSIDs of NetworkList, in its order, with its errors.
helpers::Result<std::vector<std::string>> SSIDList(OSCommander& commander);

}  // namespace wifi
