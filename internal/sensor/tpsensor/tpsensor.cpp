/*
 * Converts sensor types and units between enum values and text, and formats channel, head and read
 * data as readable text. Type and unit parsing fold the case of the input before comparing it with
 * fixed tables. Unit parsing also turns ASCII '3' and 'u' into the superscript three and micro
 * sign, so both spellings match. Channel lookups scan the head's channel list by name or display
 * name and return a copy with a found flag.
 */
#include "internal/sensor/tpsensor/tpsensor.hpp"

#include <array>
#include <cstddef>

#include <fmt/format.h>

#include "vorrel/helpers/text.hpp"

namespace tpsensor {

const helpers::Error ErrSensorNotConnected = helpers::Error::New("Sensor not connected");
const helpers::Error ErrNoValuesYet = helpers::Error::New("No values from head yet");

namespace {

// The texts StrToSensorType compares with: the values 0 to 4, of which 3 and 4 are not
// types and read "Invalid".
constexpr int kSensorTypeLookupCount = 5;

constexpr std::array<std::string_view, 3> kSensorTypeTexts = {"Unkn", "GAS", "PM"};

constexpr std::array<std::string_view, 5> kUnitTexts = {"unknown", "ppm", "ppb", "mg/m\u00b3",
                                                        "\u00b5g/m\u00b3"};
constexpr std::array<std::string_view, 5> kUnitAsciiTexts = {"unknown", "PPM", "PPB", "mg/m3",
                                                             "ug/m3"};

// Expands each occurrence of one byte into a whole string, which lets a single ASCII character
// become a multi-byte UTF-8 sign.
std::string replaceAll(std::string_view s, char from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (c == from) {
      out += to;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string_view String(SensorType t) {
  return helpers::TableText(kSensorTypeTexts, t, "Invalid");
}

SensorType StrToSensorType(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // The input is upper-cased, so only all-caps table texts such as "GAS" and "PM" can match;
  // anything else falls through to Unknown.
  for (int v = 0; v < kSensorTypeLookupCount; ++v) {
    if (upper == String(static_cast<SensorType>(v))) {
      return static_cast<SensorType>(v);
    }
  }
  return SensorType::Unknown;
}

std::string_view String(SensorUnit u) {
  return helpers::TableText(kUnitTexts, u, kUnitTexts[0]);
}

std::string_view StringAscii(SensorUnit u) {
  return helpers::TableText(kUnitAsciiTexts, u, kUnitAsciiTexts[0]);
}

SensorUnit StrToUnitType(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Example: "UG/M3" is lowered to "ug/m3", then becomes "ug/m³" and then "µg/m³", which matches
  // index 4.
  const std::string wanted = replaceAll(replaceAll(lower, '3', "\u00b3"), 'u', "\u00b5");
  for (std::size_t v = 0; v < kUnitTexts.size(); ++v) {
    if (wanted == kUnitTexts[v]) {
      return static_cast<SensorUnit>(v);
    }
  }
  return SensorUnit::Unknown;
}

bool Channel::HasValidData() const {
  // Data counts as valid only with no error, a known type, and none of the failed, warm-up,
  // zero-calibration, calibration or standby flags set.
  return !Error && Type != SensorType::Unknown && !Status.IsSensorFailed && !Status.IsWarmingUp &&
         !Status.IsZeroCalibration && !Status.IsCalibration && !Status.IsStandby;
}

std::string Channel::String() const {
  return fmt::format(
      "{{ Name: '{}', Type: {},  Value: {:f}, DecimalPoints: {}, Status: '{}', Error: '{}'}}", Name,
      helpers::TextOf(Type), static_cast<double>(Value), DecimalPoints, Status.String(),
      helpers::TextOf(Error));
}

namespace {

// Compares the member chosen by the member pointer, so one scan serves both name and display-name
// lookups; it returns a copy of the first match, or a default Channel and false.
template <typename Key>
std::pair<Channel, bool> findChannel(const std::vector<Channel>& data, std::string_view key,
                                     Key Channel::*field) {
  for (const auto& ch : data) {
    if (ch.*field == key) {
      return {ch, true};
    }
  }
  return {Channel{}, false};
}

std::string fanSpeedText(const hvmsg::FanInfo& fan) {
  // Unknown fan info prints "-", and a head without a fan prints "(no fan)", before any speed is
  // shown.
  if (!fan.InfoKnown) {
    return "-";
  }
  if (!fan.HasFan) {
    return "(no fan)";
  }
  return fmt::format("{} Hz{}", fan.SpeedHz, fan.CanSetFanSpeed ? "" : " (fixed-Value)");
}

}  // namespace

std::pair<Channel, bool> SensorHeadData::ChannelData(std::string_view name) const {
  return findChannel(Data, name, &Channel::Name);
}

std::pair<Channel, bool> SensorHeadData::ChannelDataForDispName(
    std::string_view displayName) const {
  return findChannel(Data, displayName, &Channel::DisplayName);
}

std::string SensorHeadData::String() const {
  std::string s = "SensorHead data:";
  s += fmt::format("\n - Product: {}", ProductType);
  s += fmt::format("\n - SerNum: \"{}\"", SerialNumber);
  s += fmt::format("\n - Name: \"{}\"", HeadName);
  s += fmt::format("\n - FWVers: \"{}\"", FWVersion);
  s += fmt::format("\n - FanSpeed: {}", fanSpeedText(Fan));
  // The placeholder line keeps an empty channel list visible in the output instead of ending
  // silently.
  if (Data.empty()) {
    s += "\n - Data: No Channels";
  }
  for (std::size_t i = 0; i < Data.size(); ++i) {
    s += fmt::format("\n - chan {}: {}", i, Data[i].String());
  }
  return s;
}

std::string SensorReadData::String() const {
  // The head's own multi-line text follows the error and legacy lines.
  return fmt::format("Sensor data:\n - Head Err: {}\n - IsLegacy: {}\n{}", helpers::TextOf(Err),
                     IsLegacy ? "True" : "False", SensorHeadData::String());
}

}  // namespace tpsensor
