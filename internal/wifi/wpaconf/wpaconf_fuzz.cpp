// Fuzz target for the station-file readers: any bytes must parse without a crash into at
// most ten records, and writing the records out and reading them back must give exactly
// the records that could be written. The check of a file from the stick must not crash
// either, and a file it takes holds no control byte but tab, CR and LF. Storing a network in
// any file keeps every other block, and a file the check takes stays one it takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "internal/wifi/wpaconf/credentials.hpp"
#include "internal/wifi/wpaconf/stationCheck.hpp"
#include "internal/wifi/wpaconf/stationFile.hpp"
#include "internal/wifi/wpaconf/wpaconf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<wpaconf::NetworkConfig> parsed = wpaconf::Parse(text);
  if (parsed.size() > wpaconf::kMaxBlocks) {
    std::abort();
  }
  std::vector<wpaconf::NetworkConfig> kept;
  for (const wpaconf::NetworkConfig& n : parsed) {
    if (!wpaconf::CheckCredentials(n.SSID, n.PSK)) {
      kept.push_back(n);
    }
  }
  if (wpaconf::Parse(wpaconf::Serialise(parsed)) != kept) {
    std::abort();
  }
  const bool taken = !wpaconf::CheckStationFile(text);
  if (taken) {
    for (const char c : text) {
      const auto b = static_cast<unsigned char>(c);
      if ((b < 0x20 && c != '\t' && c != '\r' && c != '\n') || b == 0x7F) {
        std::abort();
      }
    }
  }

  const wpaconf::NetworkConfig added{"New", "new-pass1", 1};
  const std::string stored = wpaconf::StoreNetwork(text, added);
  std::size_t others = 0;
  for (const wpaconf::StationBlock& b : wpaconf::SplitStationFile(text).blocks) {
    others += b.ssid == added.SSID ? 0 : 1;
  }
  const wpaconf::StationFileParts after = wpaconf::SplitStationFile(stored);
  if (after.blocks.empty() || after.blocks.front().ssid != added.SSID ||
      after.blocks.size() != others + 1) {
    std::abort();
  }
  if (taken && wpaconf::CheckStationFile(stored)) {
    std::abort();
  }
  return 0;
}
