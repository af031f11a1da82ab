#include "internal/wifi/wpaconf/stationFile.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "internal/home/home.hpp"
#include "internal/wifi/wpaconf/configFile.hpp"
#include "internal/wifi/wpaconf/credentials.hpp"
#include "internal/wifi/wpaconf/wpaSyntax.hpp"

namespace wpaconf {

const helpers::Error ErrStationFileTooLarge = helpers::Error::New(
    fmt::format("station file would be larger than {} bytes", kMaxStationFileSize));

namespace {

constexpr std::array<std::string_view, 3> kHeaderSettings = {
    "ctrl_interface", "ctrl_interface_group", "update_config"};

bool headerSetting(std::string_view name) {
  return std::find(kHeaderSettings.begin(), kHeaderSettings.end(), name) != kHeaderSettings.end();
}

// The fields of one block: its SSID as the tool takes it, and what a record needs.
class BlockReader {
 public:
  // Reads the lines of a block's text.
  explicit BlockReader(std::string_view blockText) {
    LineReader lines(blockText);
    while (const auto line = lines.Next()) {
      if (!line->text.empty() && line->text != "network={" && line->text != "}") {
        field(line->text);
      }
    }
  }

  // The last ssid line's SSID, as the tool takes it.
  const std::optional<std::string>& SSID() const { return ssid_; }

  // The record, when it holds the block whole.
  std::optional<NetworkConfig> Record() const {
    if (!plain_ || !ssidValue_ || !ssidValue_->starts_with('"') || !pskValue_ ||
        !pskValue_->starts_with('"')) {
      return std::nullopt;
    }
    const std::optional<std::string> psk = DecodeString(*pskValue_);
    const std::optional<int> priority =
        priorityValue_ ? DecimalInt(*priorityValue_) : std::optional<int>(0);
    if (!ssid_ || !psk || !priority || CheckCredentials(*ssid_, *psk)) {
      return std::nullopt;
    }
    return NetworkConfig{*ssid_, *psk, *priority};
  }

 private:
  void field(std::string_view text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
      plain_ = false;
      return;
    }
    const std::string_view name = text.substr(0, eq);
    const std::string_view value = text.substr(eq + 1);
    if (name == "ssid") {
      ssid_ = DecodeString(value);
    }
    std::optional<std::string_view>* slot = name == "ssid"       ? &ssidValue_
                                            : name == "psk"      ? &pskValue_
                                            : name == "priority" ? &priorityValue_
                                                                 : nullptr;
    if (slot == nullptr || slot->has_value()) {
      plain_ = false;  // another field, or one given twice
      return;
    }
    *slot = value;
  }

  std::optional<std::string> ssid_;
  // The raw values of the fields a record holds; plain_ while the block has no other.
  std::optional<std::string_view> ssidValue_;
  std::optional<std::string_view> pskValue_;
  std::optional<std::string_view> priorityValue_;
  bool plain_ = true;
};

// The network the records' own reading finds in a block the check refuses, when its SSID
// and passphrase can be written.
std::optional<NetworkConfig> recoveredRecord(std::string_view blockText) {
  const std::vector<NetworkConfig> found = Parse(blockText);
  if (found.empty() || CheckCredentials(found.front().SSID, found.front().PSK)) {
    return std::nullopt;
  }
  return NetworkConfig{found.front().SSID, found.front().PSK, 0};
}

}  // namespace

StationFileParts SplitStationFile(std::string_view text) {
  StationFileParts parts;
  for (StationPart& part : StationParts(text)) {
    if (part.kind == StationPart::Kind::Setting && !headerSetting(part.name)) {
      parts.settings.push_back(std::move(part));
    } else if (part.kind == StationPart::Kind::Block) {
      const BlockReader fields(part.text);
      StationBlock block{part.text, part.line, fields.SSID(), part.err, std::nullopt};
      if (part.err) {
        block.record = recoveredRecord(part.text);
      } else if (parts.blocks.size() < kMaxBlocks) {
        block.record = fields.Record();
      }
      parts.blocks.push_back(std::move(block));
    }
  }
  return parts;
}

helpers::Result<StoredFile> StoreNetwork(std::string_view existing, const NetworkConfig& network) {
  if (helpers::Error err = CheckCredentials(network.SSID, network.PSK)) {
    return helpers::Fail(err);
  }
  const StationFileParts parts = SplitStationFile(existing);
  StoredFile stored{std::string(kStationHeader), {}};
  std::string& out = stored.text;
  for (const StationPart& setting : parts.settings) {
    if (setting.err) {
      stored.leftOut.push_back(setting.err);
      continue;
    }
    out += setting.text;
    out += '\n';
  }
  const auto addRecord = [&](const NetworkConfig& record) {
    const std::string block = NetworkBlock(record);
    out += block;
    return !block.empty();
  };
  if (!addRecord(network)) {
    return helpers::Fail(ErrKeyDerivation);
  }
  for (const StationBlock& block : parts.blocks) {
    if (block.ssid == network.SSID || (block.record && block.record->SSID == network.SSID)) {
      continue;
    }
    if (block.record) {
      if (!addRecord({block.record->SSID, block.record->PSK, 0})) {
        return helpers::Fail(ErrKeyDerivation);
      }
    } else if (block.err) {
      stored.leftOut.push_back(block.err);
    } else {
      out += '\n';
      out += block.text;
      if (!block.text.ends_with('\n')) {
        out += '\n';
      }
    }
  }
  // The size written: every CR LF pair (of a block kept as it was) becomes LF.
  if (home::CrlfToLf(out).size() > kMaxStationFileSize) {
    return helpers::Fail(ErrStationFileTooLarge);
  }
  // Every part written is one the check takes; this holds the whole file to it.
  if (helpers::Error err = CheckStationFile(out)) {
    return helpers::Fail(helpers::Wrap(err, "station file not one wpa_supplicant takes"));
  }
  return stored;
}

}  // namespace wpaconf
