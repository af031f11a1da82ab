// The Wi-Fi configuration files of wpa_supplicant: the network blocks of the station file
// (read and written) and the text of the hot-spot file.
//
// Station file as written here (LF line ends, a tab before each key):
//
//   <empty line>
//   ctrl_interface=/var/run/wpa_supplicant
//   ctrl_interface_group=0
//   update_config=1
//
// then, per network, an empty line, "network={", ssid="<SSID>", psk="<passphrase>",
// priority=<decimal> and "}". A value goes between double quotes as it is when
// wpa_supplicant reads that line back as the same bytes (QuotedValue, wpaSyntax.hpp).
// Otherwise (a quote and then a "#", which would start a comment; a control byte) the SSID
// is written as hex digits (ssid=4a6f65) and the passphrase as the 64-hex-digit key derived
// from it for that SSID (PassphraseKey), forms the tool reads without quotes.
//
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vorrel/helpers/errors.hpp"

namespace wpaconf {

// One network of the station file.
struct NetworkConfig {
  std::string SSID;
  std::string PSK;  // the passphrase
  int Priority = 0;

  friend bool operator==(const NetworkConfig&, const NetworkConfig&) = default;
};

// The station file's first lines; a file without networks is exactly this (79 bytes).
inline constexpr std::string_view kStationHeader =
    "\nctrl_interface=/var/run/wpa_supplicant\nctrl_interface_group=0\nupdate_config=1\n";

// Parse reads at most this many network blocks, and this many key lines in each.
inline constexpr std::size_t kMaxBlocks = 10;
inline constexpr std::size_t kMaxKeys = 10;

// The network blocks of a station file, in file order: the first kMaxBlocks blocks with a
// non-empty body, each from its first kMaxKeys "key=value" lines. "ssid" and "psk" take a
// quoted value (an unquoted one, such as a hexadecimal key, gives the empty text);
// "priority" takes an unquoted decimal integer that fits an int (otherwise it stays 0);
// other keys are ignored. Any bytes are accepted; text that is no station file gives no
// records.
std::vector<NetworkConfig> Parse(std::string_view text);

// The station file for the list: the header, then one block per record in list order.
// Records that could not be written are left out without notice: an SSID not of 1 to 32
// bytes or holding CR, LF or NUL; a passphrase not of 8 to 63 bytes or holding a byte
// outside printable ASCII (or whose key could not be derived).
std::string Serialise(const std::vector<NetworkConfig>& networks);

// One record's block as Serialise writes it, its empty line first; empty for a record
// Serialise leaves out.
std::string NetworkBlock(const NetworkConfig& network);

// The failure to derive a passphrase's key (the crypto library out of memory).
extern const helpers::Error ErrKeyDerivation;  // "deriving the key of the passphrase failed"

// The hot-spot file that runs wpa_supplicant as an access point (WPA-PSK, channel 6) for
// the SSID and passphrase, each written as in the station file. Their lengths are the
// hot-spot's to check; an SSID holding CR, LF or NUL or a passphrase holding a byte outside
// printable ASCII is refused with ErrInvalidSSIDCharacter or ErrInvalidPasswordCharacter
// (credentials.hpp).
helpers::Result<std::string> HotspotFile(std::string_view ssid, std::string_view password);

}  // namespace wpaconf
