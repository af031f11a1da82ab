// The check a station file handed in on a USB stick passes before it replaces the stored
// one. wpa_supplicant refuses a whole configuration file for one line it cannot take, which
// would leave the unit with no usable network, so a file is taken only when every line of
// it is one the check knows wpa_supplicant takes: each line read as the tool reads it
// (wpaSyntax.hpp), every setting and every network field one of those listed below with its
// value checked as the tool checks it, and a little more where that keeps the unit usable.
// A field or setting the check does not know refuses the file, even where the tool might
// take it (enterprise blocks, for one).
//
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "internal/wifi/wpaconf/wpaSyntax.hpp"
#include "vorrel/helpers/errors.hpp"

namespace wpaconf {

// The refusal of a file without a closed network block (an empty file, settings alone, a
// file cut off before its first "}").
extern const helpers::Error ErrNoNetworkBlock;  // "no complete network block"

// None when the text is a station file wpa_supplicant would take whole:
// - no control byte but tab, and CR only before LF (a NUL, ESC or DEL is refused), and no
//   line longer than kMaxLineLength bytes;
// - outside the network blocks, the settings ctrl_interface (the unit's control folder,
//   /var/run/wpa_supplicant, where the unit's wpa_cli looks), ctrl_interface_group (a group
//   name or number), update_config (0 or 1), country (two capital letters or 00) and ap_scan
//   (0 to 2), each at most once;
// - at least one network block ("network={" ... "}"), and every block closed;
// - in a block, each field at most once and one of:
//   ssid (required): 1 to 32 bytes, as quoted text, P"..." text or hex digits;
//   psk: 8 to 63 bytes with no control byte between double quotes, or 64 hex digits;
//   key_mgmt: WPA-PSK, WPA-PSK-SHA256, SAE and NONE, separated by blanks;
//   priority: a decimal number; scan_ssid and disabled: 0 or 1; ieee80211w: 0 to 2;
//   id_str: quoted text, P"..." text or hex digits; bssid: a MAC address or "any";
//   proto: WPA, RSN, WPA2; pairwise: CCMP, GCMP, CCMP-256, GCMP-256, TKIP, NONE;
//   group: CCMP, GCMP, CCMP-256, GCMP-256, TKIP; auth_alg: OPEN, SHARED.
// The error names the line, the rule broken and the field or setting, never a value, so it
// can be logged: `line 3: unknown network field "pks"`,
// `line 4: psk not 8 to 63 bytes between quotes without control bytes, or 64 hex digits`.
// A name is quoted only when it is a plain name (letters, digits, "_"); a line whose name
// holds any other byte (`psk "MySecret=Pass1"`, where a blank stands for the "=") is
// refused as `not a field=value line` or `not a setting=value line`, since what it takes
// for a name may be part of a value.
helpers::Error CheckStationFile(std::string_view text);

// How the check judges one field of a network block on its own (not whether it is given
// twice, nor the bytes of its line): a field it knows with a value it takes, one it knows
// with a value it refuses, or a name it does not know.
enum class FieldJudgement { Taken, Refused, Unknown };
FieldJudgement JudgeNetworkField(std::string_view name, std::string_view value);

// The check's error for one line of a network block read on its own (so never "given
// twice"), as CheckStationFile words it: its bytes first, then its field and value. None
// when the check takes the line.
helpers::Error CheckNetworkLine(const ConfigLine& line);

// One part of a station file, as the check reads it.
struct StationPart {
  enum class Kind {
    Quiet,    // a line outside the blocks that says nothing (blank, comment)
    Setting,  // any other line outside the blocks
    Block,    // a network block, from its "network={" line to its "}" line or the end
    // A blob or cred block, from its first line to its "}" line or the end. The check takes
    // neither, and its lines are never settings: the error names its lines and kind only
    // ("lines 4 to 9: blob block"), since they may hold keys.
    Blob,
    Cred,
  };
  Kind kind = Kind::Quiet;
  std::size_t line = 0;  // its first line, from 1
  // A line: as it stands, without its line end. A block: its lines with their line ends
  // (the last one without, where the text ends so).
  std::string_view text;
  // A setting's name, when it is a plain name; empty otherwise.
  std::string_view name;
  // Why the check refuses this part (the first rule it breaks); none when it takes it.
  helpers::Error err;
};

// The parts of a text in order, each judged as CheckStationFile judges it within the file:
// a setting also against the settings taken before it (given twice), a block on its own.
// The lines are those LineReader gives, in the tool's sections: the lines of a cred or blob
// block make one part, so a "network={" there opens no block and a line there is no setting.
// The file is taken exactly when no part is refused and one is a block. Any bytes are
// accepted.
std::vector<StationPart> StationParts(std::string_view text);

}  // namespace wpaconf
