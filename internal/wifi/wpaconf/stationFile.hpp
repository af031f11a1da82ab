// The stored station file taken apart as wpa_supplicant reads it, so that storing a network
// rewrites the networks the NetworkConfig records hold and keeps every other block as it
// was: a network imported from a USB stick with a hexadecimal key, a P"..." SSID, no
// passphrase or more fields survives a later save of credentials.
//
// Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/wifi/wpaconf/wpaconf.hpp"

namespace wpaconf {

// A network block of a station file, as it stands there.
struct StationBlock {
  // Its lines from "network={" to "}", or to the end of the file when it is not closed,
  // each with its line end.
  std::string_view text;
  // Its SSID as wpa_supplicant decodes it, when it has one the tool reads.
  std::optional<std::string> ssid;
  // The record, when the block is one the record holds whole: among the first kMaxBlocks
  // blocks, an ssid and a psk as quoted text and an optional decimal priority, each once
  // and nothing else, with values Serialise writes back as they are (CheckCredentials).
  std::optional<NetworkConfig> record;
};

struct StationFileParts {
  // The lines outside the blocks that say something, other than the three settings of
  // the header (ctrl_interface, ctrl_interface_group, update_config), as they stand.
  std::vector<std::string_view> settings;
  std::vector<StationBlock> blocks;
};

// The parts of a station file. Any bytes are accepted.
StationFileParts SplitStationFile(std::string_view text);

// The station file once `network` is stored in it: the header and the other settings of
// `existing`; the network's block (as Serialise writes it); then, in file order, every block
// of `existing` whose SSID differs from the network's (compared as bytes once decoded): a
// block a record holds as Serialise writes it, with priority 0, any other as it was, byte
// for byte.
std::string StoreNetwork(std::string_view existing, const NetworkConfig& network);

}  // namespace wpaconf
