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

#include "internal/wifi/wpaconf/stationCheck.hpp"
#include "internal/wifi/wpaconf/wpaconf.hpp"
#include "vorrel/helpers/errors.hpp"

namespace wpaconf {

// A network block of a station file, as it stands there.
struct StationBlock {
  // Its lines from "network={" to "}", or to the end of the file when it is not closed,
  // each with its line end.
  std::string_view text;
  std::size_t line = 0;  // the line of its "network={", from 1
  // Its SSID as wpa_supplicant decodes it, when it has one the tool reads.
  std::optional<std::string> ssid;
  // Why the station-file check refuses the block; none when it takes it.
  helpers::Error err;
  // The record a save writes in place of the block, when it does not keep the block as it
  // stands. For a block the check takes: when the record holds it whole (among the first
  // kMaxBlocks blocks, an ssid and a psk as quoted text and an optional decimal priority,
  // each once and nothing else, with values CheckCredentials takes). For a block the check
  // refuses: the network Parse reads from it, when CheckCredentials takes its SSID and
  // passphrase (the priority is not kept).
  std::optional<NetworkConfig> record;
};

struct StationFileParts {
  // The lines outside the blocks that say something, other than the three settings of the
  // header (ctrl_interface, ctrl_interface_group, update_config), with the check's verdict.
  std::vector<StationPart> settings;
  std::vector<StationBlock> blocks;
};

// The parts of a station file. Any bytes are accepted.
StationFileParts SplitStationFile(std::string_view text);

// A station file once a network is stored in it, and what of the old one was left out.
struct StoredFile {
  std::string text;
  // One error per setting or block left out, naming its line and the rule it breaks (never
  // a value): "line 7: network block not closed". The settings' first, then the blocks',
  // each in file order.
  std::vector<helpers::Error> leftOut;
};

// The refusal of a save whose file the unit could not read back (ReadStationFile's limit on
// the stored file, kMaxStationFileSize).
extern const helpers::Error ErrStationFileTooLarge;  // "station file would be larger than
                                                     //  65536 bytes"

// The station file once `network` is stored in it:
// - the header, then the other settings of `existing` that the check takes (the rest left
//   out);
// - the network's block (as NetworkBlock writes it);
// - in file order, every block of `existing` whose SSID differs from the network's
//   (compared as bytes once decoded): a block with a record as NetworkBlock writes that
//   record, with priority 0; any other block the check takes as it was, byte for byte; a
//   block the check refuses and no record holds is left out.
// Errors: the network's own (CheckCredentials, ErrKeyDerivation); ErrStationFileTooLarge
// when the file, once written with LF line ends, would be larger than kMaxStationFileSize;
// and, should the file still be one the check refuses, "station file not one wpa_supplicant
// takes: <the check's error>".
helpers::Result<StoredFile> StoreNetwork(std::string_view existing, const NetworkConfig& network);

}  // namespace wpaconf
