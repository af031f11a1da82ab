// What the tests of the station and of the places that show its scans share: scan result
// lines as "wpa_cli scan_results" writes them, and network names in the tool's escaped form
// with the bytes they stand for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wifi::testing {

// One result line of "wpa_cli scan_results": BSSID, frequency, level, flags and the SSID as
// the tool writes it (escaped).
inline std::string ScanResultLine(std::string_view level, std::string_view escapedSSID) {
  return "aa:bb:cc:dd:ee:ff\t2412\t" + std::string(level) + "\t[WPA2-PSK-CCMP][ESS]\t" +
         std::string(escapedSSID) + "\n";
}

// The first line of the tool's answer.
inline constexpr std::string_view kScanHeader = "bssid / frequency / signal level / flags / ssid\n";

// A network name as the tool escapes it and the bytes it stands for.
struct EscapedSSID {
  std::string what;
  std::string escaped;
  std::string decoded;
  bool storable;  // a station file can hold it (no CR, LF or NUL)
};

// Names that hold each of the tool's escapes; every decoded name is distinct, at most 32
// bytes and without blanks at either end.
inline std::vector<EscapedSSID> EscapedSSIDs() {
  return {
      {"quote, backslash and hash", R"(Joe\"s \\ #1)", "Joe\"s \\ #1", true},
      {"tab", R"(tab\there)", "tab\there", true},
      {"escape byte", R"(\e[1mBold)", "\x1b[1mBold", true},
      {"UTF-8 in hex", R"(caf\xc3\xa9 net)", "caf\xc3\xa9 net", true},
      {"a byte that is not UTF-8", R"(bad\xff)", "bad\xff", true},
      // 32 bytes with the quote; 33 as the tool writes them.
      {"32 bytes holding a quote", std::string(15, 'a') + R"(\")" + std::string(16, 'b'),
       std::string(15, 'a') + "\"" + std::string(16, 'b'), true},
      {"line feed", R"(two\nlines)", "two\nlines", false},
      {"carriage return", R"(cr\rhere)", "cr\rhere", false},
  };
}

}  // namespace wifi::testing
