#include "internal/wifi/scan.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "internal/wifi/wpaconf/byteRegex.hpp"
#include "internal/wifi/wpaconf/credentials.hpp"
#include "internal/wifi/wpaconf/wpaSyntax.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/strings.hpp"

namespace wifi {

namespace {

// The SSID up to its first zero byte: what tells two scanned networks apart.
std::string_view ssidKey(std::string_view ssid) {
  return ssid.substr(0, ssid.find('\0'));
}

}  // namespace

std::string UnEscapeData(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  std::size_t i = 0;
  while (i < data.size()) {
    if (data[i] == '\\' && i + 3 < data.size() && data[i + 1] == 'x') {
      const std::optional<int> hi = helpers::HexDigit(data[i + 2]);
      const std::optional<int> lo = helpers::HexDigit(data[i + 3]);
      if (hi && lo) {
        out.push_back(static_cast<char>((*hi << 4) | *lo));
      } else {
        out.push_back('\\');
      }
      i += 4;
      continue;
    }
    out.push_back(data[i]);
    ++i;
  }
  return out;
}

std::string CurrentSSID(std::string_view iwDevOutput) {
  static const RE2 re("ssid (.+)", wpaconf::ByteRegexOptions());
  std::string ssid;
  re2::StringPiece input(iwDevOutput.data(), iwDevOutput.size());
  if (!RE2::PartialMatch(input, re, &ssid)) {
    return {};
  }
  // Decoded once the line is found: an escaped line break stays inside the name.
  return UnEscapeData(ssid);
}

std::vector<Network> ParseScanResults(std::string_view scanOutput, std::string_view currentSSID) {
  std::vector<Network> networks;
  std::unordered_map<std::string, std::size_t> bySSID;  // key -> index in networks
  for (const std::string_view rawLine : helpers::Split(scanOutput, "\n")) {
    const std::string_view line = helpers::TrimSpace(rawLine);
    if (line.size() < 4 || line[2] != ':') {
      continue;
    }
    // The tool escapes every tab and line break inside an SSID: the line is split on the
    // tool's own separators before anything is decoded.
    const std::vector<std::string_view> fields = helpers::Split(line, "\t");
    if (fields.size() < 5) {
      continue;
    }
    // A level that is not a whole number (or not a plausible one) marks a broken line.
    const auto level = helpers::ParseInt(fields[2], 10, 32);
    if (!level) {
      continue;
    }
    // No network name is longer: such a line is as broken as one without a level.
    std::string ssid = wpaconf::PrintfDecode(fields[4]);
    if (ssid.size() > wpaconf::kMaxSSIDLength) {
      continue;
    }
    std::string key(ssidKey(ssid));
    if (key.empty()) {
      continue;
    }
    const bool connected = ssid == currentSSID;
    Network net{std::move(ssid), static_cast<int>(*level), connected};
    if (auto it = bySSID.find(key); it != bySSID.end()) {
      if (net.SigLevel > networks[it->second].SigLevel) {
        networks[it->second] = std::move(net);
      }
      continue;
    }
    bySSID.emplace(std::move(key), networks.size());
    networks.push_back(std::move(net));
  }
  std::stable_sort(networks.begin(), networks.end(),
                   [](const Network& a, const Network& b) { return a.SigLevel > b.SigLevel; });
  return networks;
}

helpers::Result<std::vector<Network>> NetworkList(OSCommander& commander) {
  auto dev = commander.RunCombinedOutput("iw", {"dev"});
  if (!dev) {
    return helpers::Fail(helpers::Wrap(dev.error(), "'getting current' Err"));
  }
  const std::string current = CurrentSSID(*dev);
  auto results = commander.RunCombinedOutput("wpa_cli", {"scan_results"});
  if (!results) {
    return helpers::Fail(helpers::Wrap(results.error(), "'wpa_cli scan_results' Err"));
  }
  return ParseScanResults(*results, current);
}

helpers::Result<std::vector<std::string>> SSIDList(OSCommander& commander) {
  auto networks = NetworkList(commander);
  if (!networks) {
    return helpers::Fail(networks.error());
  }
  std::vector<std::string> ssids;
  ssids.reserve(networks->size());
  for (Network& net : *networks) {
    ssids.push_back(std::move(net.SSID));
  }
  return ssids;
}

}  // namespace wifi
