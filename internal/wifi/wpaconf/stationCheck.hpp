// The check a station file handed in on a USB stick passes before it replaces the stored
// one. wpa_supplicant refuses a whole configuration file when one network block in it is
// wrong, so a file that would be refused would leave the unit with no usable network: it is
// taken only when every network block is one wpa_supplicant accepts, as far as can be told
// here. Keys other than ssid and psk, and the settings outside the blocks, are left to
// wpa_supplicant.
//
// Stateless; safe from any thread.
#pragma once

#include <string_view>

#include "vorrel/helpers/errors.hpp"

namespace wpaconf {

// The refusal of a file without a closed network block (an empty file, settings alone, a
// file cut off before its first "}").
extern const helpers::Error ErrNoNetworkBlock;  // "no complete network block"

// None when the text is a station file whose network blocks wpa_supplicant would take:
// - no control byte but tab, CR and LF (a NUL, ESC or DEL is refused);
// - at least one network block ("network={" ... "}"), and every block closed;
// - each block has an ssid of 1 to 32 bytes, written as quoted text, as P"..." text (with
//   printf escapes) or as hexadecimal digits;
// - each psk in a block is 8 to 63 printable ASCII characters in quotes, or 64 hex digits.
// Lines are read as wpa_supplicant reads them: leading and trailing white space ignored,
// "#" starting a comment outside double quotes. The error names the line and the rule
// broken, never the value ("line 3: psk not 8 to 63 printable characters or 64 hex
// digits"), so it can be logged.
helpers::Error CheckStationFile(std::string_view text);

}  // namespace wpaconf
