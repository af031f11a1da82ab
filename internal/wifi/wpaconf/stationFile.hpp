// The stored station file taken apart as wpa_supplicant reads it, so that storing a network
// rewrites the networks the NetworkConfig records hold, keeps every other block the
// station-file check takes as it was (a network imported from a USB stick with a
// hexadecimal key, a P"..." SSID, no passphrase or more fields survives a later save), and
// never writes back what the tool would refuse: the file a save leaves is always one the
// check, and so wpa_supplicant, takes.
//
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/wifi/wpaconf/blockReading.hpp"
#include "internal/wifi/wpaconf/stationCheck.hpp"
#include "internal/wifi/wpaconf/wpaconf.hpp"
#include "vorrel/helpers/errors.hpp"

namespace wpaconf {

// Fields wpa_supplicant reads that the check does not know, which a save may leave out of a
// block the check refuses, whatever their value: they tune how the network is found or run
// (its channel, background scans, access-point mode), not which access point the unit
// accepts or with what security.
inline constexpr std::string_view kTuningFields[] = {"frequency",
                                                     "freq_list",
                                                     "scan_freq",
                                                     "bgscan",
                                                     "mode",
                                                     "wps_disabled",
                                                     "ht40",
                                                     "vht",
                                                     "beacon_int",
                                                     "dtim_period",
                                                     "ignore_broadcast_ssid"};

// Fields the check knows that a save may leave out of a block where the check refuses their
// value or line. Without any other field the check knows (key_mgmt, proto, pairwise, group,
// auth_alg, ieee80211w, bssid) the unit could accept an access point with less security
// than the network asked for, so a refused value of one of those keeps the block from being
// written again, unless it can be written as the tool reads it (key_mgmt). The priority is
// never left out: a value the tool reads is written again in decimal.
inline constexpr std::string_view kLeavableFields[] = {"id_str", "scan_ssid", "disabled"};

// A block the check refuses, as a save writes it again: without what made the check refuse
// it, so that wpa_supplicant reads the same network from it.
struct BlockRewrite {
  std::string text;  // from "network={" to "}", each line ended by LF
  // What changed, for the log (plain field names only, never a value):
  // "left out frequency, repeated psk, comments, unread bytes", "ssid written as hex
  // digits", "psk written as wpa_supplicant reads it".
  std::string note;
};

// A network block of a station file, as it stands there.
struct StationBlock {
  // Its lines from "network={" to "}", or to the end of the file when it is not closed,
  // each with its line end.
  std::string_view text;
  std::size_t line = 0;  // the line of its "network={", from 1
  // What wpa_supplicant reads of it (ReadNetworkBlock): whether it reads a network, and
  // which one.
  BlockReading reading;
  // Its SSID as wpa_supplicant reads it, when it has one (a block the tool refuses: as the
  // ssid lines it takes give it).
  std::optional<std::string> ssid;
  // Why the station-file check refuses the block; none when it takes it.
  helpers::Error err;
  // The record a save writes in place of the block, when it does not keep the block as it
  // stands. For a block the check takes: when the record holds it whole (among the first
  // kMaxBlocks blocks, an ssid and a psk as quoted text and an optional decimal priority,
  // each once and nothing else, with values CheckCredentials takes). For a block
  // wpa_supplicant refuses (BlockVerdict::Refuses) that no rewrite keeps, and only for
  // one: the network Parse reads from the bytes the tool reads of its lines, its priority
  // that of its decimal priority line (0 without one), when CheckCredentials takes its SSID
  // and passphrase.
  std::optional<NetworkConfig> record;
  // For a block the check refuses: the block without the lines that made the check refuse
  // it, when the check takes the rest and the tool reads the same network from it: the same
  // SSID, key, key management and priority as the tool reads from the block
  // (ReadNetworkBlock; for a block it refuses, as the lines it takes give them), and every
  // other field kept. Only fields that do not decide which access point the unit accepts,
  // or with what security, may go:
  // - kTuningFields, whatever their value;
  // - kLeavableFields where the check refuses their value or line;
  // - all but the last of a field given twice (the tool uses the last);
  // - comments, and the comment lines, with a control byte or past kMaxLineLength;
  // - what wpa_supplicant does not read of a line (past a NUL byte or its line buffer), and
  //   the lines it skips (LineReader).
  // A value the check refuses in a form the tool reads is written as the tool reads it: a
  // psk as its passphrase between quotes (`"password1";` as "password1") or its key in hex
  // digits, a priority in decimal, a key_mgmt as the words the check takes. An SSID whose
  // line holds a control byte between its quotes is written as hex digits. None for a block
  // with a field the check does not know outside that list (it may carry the network's
  // security: eap, sae_password, wep_key0), or a refused value of any other field the check
  // knows that cannot be written so (proto, pairwise, group, auth_alg, ieee80211w, bssid, a
  // key_mgmt word the check does not take).
  std::optional<BlockRewrite> rewrite;
  // For a block the check refuses and no rewrite keeps: the first line that keeps it from
  // being rewritten, or from being read by the tool at all, with the check's rule for it
  // (`line 4: unknown network field "eap"`); else err.
  helpers::Error reason;
};

struct StationFileParts {
  // The parts outside the network blocks that say something, other than the three settings
  // of the header (ctrl_interface, ctrl_interface_group, update_config), with the check's
  // verdict: setting lines, and blob and cred blocks (always refused).
  std::vector<StationPart> settings;
  std::vector<StationBlock> blocks;
};

// The parts of a station file. Any bytes are accepted.
StationFileParts SplitStationFile(std::string_view text);

// A station file once a network is stored in it, and what of the old one was left out or
// written otherwise than it stood. No error holds a value, only line numbers, rules, plain
// field names and priorities, so they can be logged.
struct StoredFile {
  std::string text;
  int priority = 0;  // the stored network's
  // One per setting or block left out, naming its line and the rule it breaks:
  // "line 7: network block not closed". The settings' first, then the blocks', each in
  // file order.
  std::vector<helpers::Error> leftOut;
  // One per block the check refuses that was written again, in file order, naming the line
  // of its "network={" and what changed: "line 9: left out frequency" (a rewrite), or
  // "line 1: only its ssid, psk and priority kept: line 3: not a field=value line" (a
  // record of a block the tool refuses).
  std::vector<helpers::Error> rewritten;
  // The blocks whose priority was lowered to stay below the stored network's, each by the
  // line of its "network={" ("line 4: 2147483647 to 2147483646, line 9: ..."); none when no
  // priority changed.
  helpers::Error lowered;
};

// The refusal of a save whose file the unit could not read back (ReadStationFile's limit on
// the stored file, kMaxStationFileSize).
extern const helpers::Error ErrStationFileTooLarge;  // "station file would be larger than
                                                     //  65536 bytes"

// The station file once the network of that SSID and passphrase is stored in it:
// - the header, then the other settings of `existing` that the check takes (the rest left
//   out, blob and cred blocks whole);
// - the network's block (as NetworkBlock writes it);
// - in file order, every block of `existing` whose SSID differs from the network's
//   (compared as bytes once decoded): a block the check takes with a record as NetworkBlock
//   writes that record, its priority its own; any other block the check takes as it was,
//   byte for byte; a block the check refuses as its rewrite, or else as its record, each
//   named in `rewritten`, or else left out and named in `leftOut`.
// Every kept network keeps the priority wpa_supplicant reads from it, records included.
// The network gets the priority the tool prefers: one above the highest priority of the
// networks kept, and 1 when none is above 0. Where a kept network has the largest priority
// an int holds, the network gets that one and the kept priorities are lowered below it,
// each as little as keeps the networks in their order (ties stay ties), named in
// `lowered`.
// Errors: the network's own (CheckCredentials, ErrKeyDerivation); ErrStationFileTooLarge
// when the file, once written with LF line ends, would be larger than kMaxStationFileSize;
// and, should the file still be one the check refuses, "station file not one wpa_supplicant
// takes: <the check's error>".
helpers::Result<StoredFile> StoreNetwork(std::string_view existing, std::string_view ssid,
                                         std::string_view passphrase);

}  // namespace wpaconf
