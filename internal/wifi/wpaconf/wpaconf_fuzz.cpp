// Fuzz target for the station-file readers: any bytes must parse without a crash into at
// most ten records, and writing the records out must give blocks wpa_supplicant reads back
// as the same SSIDs. The check of a file from the stick must not crash either, and a file it
// takes holds no control byte but tab, CR and LF. Storing a network in any file gives a file
// the check takes, with the network first, at a priority above every other block's, and every
// other block the check took (or its record, or its rewrite: a block the check takes with
// the same SSID) after it. A block the tool may read never becomes a record, and its rewrite
// reads as the same network; the error of a blob or cred block names only its lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "internal/wifi/wpaconf/credentials.hpp"
#include "internal/wifi/wpaconf/stationCheck.hpp"
#include "internal/wifi/wpaconf/stationFile.hpp"
#include "internal/wifi/wpaconf/wpaSyntax.hpp"
#include "internal/wifi/wpaconf/wpaconf.hpp"

namespace {

void require(bool holds) {
  if (!holds) {
    std::abort();
  }
}

// The records Serialise writes come back, in order, as blocks of the same SSIDs that the
// check takes.
void serialisedRecordsReadBack(const std::vector<wpaconf::NetworkConfig>& parsed) {
  std::vector<std::string> written;
  for (const wpaconf::NetworkConfig& n : parsed) {
    if (!wpaconf::CheckCredentials(n.SSID, n.PSK)) {
      written.push_back(n.SSID);
    }
  }
  const std::string text = wpaconf::Serialise(parsed);
  const wpaconf::StationFileParts parts = wpaconf::SplitStationFile(text);
  require(parts.blocks.size() == written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    require(!parts.blocks[i].err && parts.blocks[i].ssid == written[i]);
  }
  require(written.empty() || !wpaconf::CheckStationFile(text));
}

// The priority of a block the check takes: its priority line's value, 0 without one.
int priorityOf(std::string_view block) {
  constexpr std::string_view kField = "priority=";
  int priority = 0;
  wpaconf::LineReader lines(block);
  while (const auto line = lines.Next()) {
    if (line->text.starts_with(kField)) {
      const auto value = wpaconf::DecimalInt(line->text.substr(kField.size()));
      require(value.has_value());
      priority = *value;
    }
  }
  return priority;
}

void storingKeepsWhatTheCheckTakes(std::string_view text) {
  const wpaconf::NetworkConfig added{"New", "new-pass1", 1};
  const auto stored = wpaconf::StoreNetwork(text, added.SSID, added.PSK);
  if (!stored) {
    require(helpers::Is(stored.error(), wpaconf::ErrStationFileTooLarge));
    return;
  }
  require(!wpaconf::CheckStationFile(stored->text));
  std::size_t kept = 0;
  std::size_t leftOut = 0;
  for (const wpaconf::StationBlock& b : wpaconf::SplitStationFile(text).blocks) {
    if (b.ssid == added.SSID || (b.record && b.record->SSID == added.SSID)) {
      continue;
    }
    if (b.rewrite || b.record || !b.err) {
      ++kept;
    } else {
      ++leftOut;
    }
    // A block kept is written as it was, unless its priority had to be lowered.
    if (!b.err && !b.record && !stored->lowered) {
      require(stored->text.find(b.text) != std::string::npos);
    }
    if (b.rewrite) {
      // A rewrite is a block the check takes, of the same SSID, written as it is, from which
      // the tool reads the same network.
      require(stored->lowered || stored->text.find(b.rewrite->text) != std::string::npos);
      const wpaconf::StationFileParts alone = wpaconf::SplitStationFile(b.rewrite->text);
      require(alone.blocks.size() == 1 && !alone.blocks.front().err &&
              alone.blocks.front().ssid == b.ssid && !b.rewrite->note.empty());
      const wpaconf::BlockReading again = wpaconf::ReadNetworkBlock(b.rewrite->text);
      require(again.verdict == wpaconf::BlockVerdict::Reads && again.network == b.reading.network);
    }
    // Only a block the tool refuses becomes a record where the check refuses it.
    if (b.err && b.record) {
      require(b.reading.verdict == wpaconf::BlockVerdict::Refuses);
    }
  }
  const wpaconf::StationFileParts after = wpaconf::SplitStationFile(stored->text);
  require(!after.blocks.empty() && after.blocks.front().ssid == added.SSID);
  require(after.blocks.size() == kept + 1);
  // wpa_supplicant prefers the stored network: no other priority ties or passes it.
  require(priorityOf(after.blocks.front().text) == stored->priority);
  for (std::size_t i = 1; i < after.blocks.size(); ++i) {
    require(priorityOf(after.blocks[i].text) < stored->priority);
  }
  require(stored->leftOut.size() >= leftOut);
  // A blob or cred block is named by its lines and kind only.
  for (const wpaconf::StationPart& part : wpaconf::StationParts(text)) {
    if (part.kind == wpaconf::StationPart::Kind::Blob ||
        part.kind == wpaconf::StationPart::Kind::Cred) {
      for (const char c : part.err.Message()) {
        require((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == ':');
      }
    }
  }
  for (const helpers::Error& err : stored->rewritten) {
    require(err.Message().starts_with("line "));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<wpaconf::NetworkConfig> parsed = wpaconf::Parse(text);
  require(parsed.size() <= wpaconf::kMaxBlocks);
  serialisedRecordsReadBack(parsed);
  if (!wpaconf::CheckStationFile(text)) {
    for (const char c : text) {
      const auto b = static_cast<unsigned char>(c);
      require(!((b < 0x20 && c != '\t' && c != '\r' && c != '\n') || b == 0x7F));
    }
  }
  storingKeepsWhatTheCheckTakes(text);
  return 0;
}
