/*
 * Parses "iw" output with RE2 patterns and line scans; each Poll function runs one iw command
 * through the commander and hands its output to the matching parser. ParseLink and ParseAuthorized
 * never fail and fall back to empty and false, while ParseSignal reports a missing or unreadable
 * number as an error.
 */
#include "internal/wifi/station.hpp"

#include <re2/re2.h>

#include <cmath>

#include "internal/wifi/wpaconf/byteRegex.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace wifi {

namespace {

// Reports whether re matches anywhere in text, storing its first capture in group; text is wrapped
// without a copy.
bool firstGroup(std::string_view text, const RE2& re, std::string* group) {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re, group);
}

}  // namespace

LinkState ParseLink(std::string_view linkOutput) {
  static const RE2 ssidRe(R"(\s*SSID: (.*))", wpaconf::ByteRegexOptions());
  static const RE2 connectedRe(R"((\w*) to (?:[0-9A-f]{2}:){5}[0-9A-f]{2})",
                               wpaconf::ByteRegexOptions());
  LinkState link;
  firstGroup(linkOutput, ssidRe, &link.SSID);
  std::string word;
  if (firstGroup(linkOutput, connectedRe, &word)) {
    // Example: "Connected to aa:bb:cc:dd:ee:ff (on wlan0)" captures "Connected", lowercased to
    // match; "Not connected." has no address, so Connected stays false.
    link.Connected = helpers::ToLower(word) == "connected";
  }
  return link;
}

bool ParseAuthorized(std::string_view stationDumpOutput) {
  // The leading line break keeps the match off the first line; the value runs to the line end, so
  // "authorized:\tyes" gives true and "authorized:\tno" false.
  static const RE2 re(R"([\n\r].*?authorized:\s*([^\n\r]*))", wpaconf::ByteRegexOptions());
  std::string value;
  return firstGroup(stationDumpOutput, re, &value) && value.find("yes") != std::string::npos;
}

helpers::Result<LinkState> PollLink(OSCommander& commander) {
  auto out = commander.RunCombinedOutput("iw", {"dev", "wlan0", "link"});
  if (!out) {
    return helpers::Fail(out.error());
  }
  return ParseLink(*out);
}

helpers::Result<bool> PollAuthorized(OSCommander& commander) {
  auto dump = commander.RunCombinedOutput("iw", {"wlan0", "station", "dump"});
  if (!dump) {
    return helpers::Fail(helpers::Errorf("error getting ssid {}", dump.error()));
  }
  return ParseAuthorized(*dump);
}

helpers::Result<double> ParseSignal(std::string_view linkOutput) {
  for (const std::string_view raw : helpers::Split(linkOutput, "\n")) {
    const std::string_view line = helpers::TrimSpace(raw);
    if (line.find("signal:") == std::string_view::npos) {
      continue;
    }
    // "signal: -52 dBm": the number is the first word after the label.
    constexpr std::string_view kLabel = "signal:";
    // Only the first line mentioning the label counts: if it does not start with it, the function
    // fails rather than scanning on. "signal: -52 dBm" gives "-52", then -52.0.
    if (!line.starts_with(kLabel)) {
      return helpers::Fail(helpers::Errorf("signal strength: input does not match format, test: {}",
                                           helpers::Quote(line)));
    }
    const std::string_view rest = helpers::TrimSpace(line.substr(kLabel.size()));
    const std::string_view number = rest.substr(0, rest.find_first_of(" \t"));
    auto value = helpers::ParseFloat(number, 64);
    // A number that parses but is not finite becomes an error here, so one report below covers
    // both cases.
    if (value && !std::isfinite(*value)) {
      value = helpers::Fail(helpers::Errorf("not a level: {}", helpers::Quote(number)));
    }
    if (!value) {
      return helpers::Fail(
          helpers::Errorf("signal strength: {}, test: {}", value.error(), helpers::Quote(line)));
    }
    return *value;
  }
  return helpers::Fail(helpers::Error::New("signal strength not found in command output"));
}

helpers::Result<double> PollSignal(OSCommander& commander) {
  auto out = commander.RunCombinedOutput("iw", {"dev", "wlan0", "link"});
  if (!out) {
    return helpers::Fail(helpers::Wrap(out.error(), "signal strength"));
  }
  return ParseSignal(*out);
}

}  // namespace wifi
