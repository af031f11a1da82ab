// Fuzz target for the station-file reader: any bytes must parse without a crash into at
// most ten records, and writing the records out and reading them back must give exactly
// the records that could be written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "internal/wifi/wpaconf/credentials.hpp"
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
  return 0;
}
