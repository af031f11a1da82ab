#include "internal/wifi/wpaconf/stationFile.hpp"

#include <algorithm>
#include <array>

#include "internal/wifi/wpaconf/credentials.hpp"
#include "internal/wifi/wpaconf/wpaSyntax.hpp"

namespace wpaconf {

namespace {

constexpr std::array<std::string_view, 3> kHeaderSettings = {
    "ctrl_interface", "ctrl_interface_group", "update_config"};

// The name of a "name=value" line (the whole text when it has no "=").
std::string_view nameOf(std::string_view text) {
  return text.substr(0, text.find('='));
}

// The fields of one block, read while it is open.
class BlockReader {
 public:
  void Field(std::string_view text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
      plain_ = false;
      return;
    }
    const std::string_view name = text.substr(0, eq);
    const std::string_view value = text.substr(eq + 1);
    if (name == "ssid") {
      ssid_ = DecodeString(value);  // the last one, as the tool takes it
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

  StationBlock Done(std::string_view text, bool recordable) const {
    StationBlock block{text, ssid_, std::nullopt};
    if (!recordable || !plain_ || !ssidValue_ || !ssidValue_->starts_with('"') || !pskValue_ ||
        !pskValue_->starts_with('"')) {
      return block;
    }
    const std::optional<std::string> psk = DecodeString(*pskValue_);
    const std::optional<int> priority =
        priorityValue_ ? DecimalInt(*priorityValue_) : std::optional<int>(0);
    if (ssid_ && psk && priority && !CheckCredentials(*ssid_, *psk)) {
      block.record = NetworkConfig{*ssid_, *psk, *priority};
    }
    return block;
  }

 private:
  std::optional<std::string> ssid_;
  // The raw values of the fields a record holds; plain_ while the block has no other.
  std::optional<std::string_view> ssidValue_;
  std::optional<std::string_view> pskValue_;
  std::optional<std::string_view> priorityValue_;
  bool plain_ = true;
};

}  // namespace

StationFileParts SplitStationFile(std::string_view text) {
  StationFileParts parts;
  LineReader lines(text);
  std::optional<BlockReader> block;
  const char* blockStart = nullptr;
  const auto finish = [&](const char* end) {
    const std::string_view blockText(blockStart, static_cast<std::size_t>(end - blockStart));
    parts.blocks.push_back(block->Done(blockText, parts.blocks.size() < kMaxBlocks));
    block.reset();
  };
  while (const auto line = lines.Next()) {
    if (line->text.empty()) {
      continue;
    }
    if (!block) {
      if (line->text == "network={") {
        block.emplace();
        blockStart = line->raw.data();
      } else if (std::find(kHeaderSettings.begin(), kHeaderSettings.end(), nameOf(line->text)) ==
                 kHeaderSettings.end()) {
        parts.settings.push_back(line->raw);
      }
      continue;
    }
    if (line->text == "}") {
      finish(lines.Rest().data());
    } else {
      block->Field(line->text);
    }
  }
  if (block) {
    finish(text.data() + text.size());
  }
  return parts;
}

std::string StoreNetwork(std::string_view existing, const NetworkConfig& network) {
  const StationFileParts parts = SplitStationFile(existing);
  std::string out(kStationHeader);
  for (const std::string_view setting : parts.settings) {
    out += setting;
    out += '\n';
  }
  out += NetworkBlock(network);
  for (const StationBlock& block : parts.blocks) {
    if (block.ssid == network.SSID) {
      continue;
    }
    if (block.record) {
      NetworkConfig record = *block.record;
      record.Priority = 0;
      out += NetworkBlock(record);
      continue;
    }
    out += '\n';
    out += block.text;
    if (!block.text.ends_with('\n')) {
      out += '\n';
    }
  }
  return out;
}

}  // namespace wpaconf
