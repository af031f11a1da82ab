// The key wpa_supplicant derives from a WPA passphrase: what the station and hot-spot files
// hold in place of a passphrase that cannot be written between quotes and read back whole.
//
// Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wpaconf {

// The 32-byte pre-shared key for the passphrase on the network with this SSID, as 64
// lower-case hex digits: PBKDF2-HMAC-SHA1 of the passphrase, the SSID's bytes as salt, 4096
// rounds, as wpa_supplicant and wpa_passphrase compute it. The passphrase is meant to be 8
// to 63 bytes (the callers check); any bytes are hashed as they are. None when the crypto
// library fails (out of memory), or for an input longer than it takes (2 GiB).
std::optional<std::string> PassphraseKey(std::string_view ssid, std::string_view passphrase);

}  // namespace wpaconf
