/*
 * Converts the power enumerations to and from their texts, with one table per enumeration indexed
 * by the enumeration value, and formats the time a PowerStatus has left. String looks a value up
 * in its table and falls back to "Unknown". Each StringTo... reads a text back through fromText.
 * TimeLeft picks a kind from the charge state, then a text layout from the size of TimeTill.
 */
#include "internal/hal/halPower/tphalpower/tphalpower.hpp"

#include <array>
#include <chrono>
#include <cstddef>

#include <fmt/format.h>

#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace tphalpower {
namespace {

constexpr std::string_view kUnknown = "Unknown";

// Each table must list its texts in enumeration order from value 0, because the value is the index
// in both directions.
constexpr std::array<std::string_view, 6> kSourceTexts = {"Unknown", "Battery", "UPS",
                                                          "Mains",   "USB",     "Wireless"};
constexpr std::array<std::string_view, 6> kLevelTexts = {"Unknown", "Critical", "Low",
                                                         "Normal",  "High",     "Full"};
constexpr std::array<std::string_view, 8> kChargeTexts = {
    "Unknown",     "TrickleCharge", "Charging",     "FastCharge",
    "SuperCharge", "Discharging",   "Not Charging", "Full"};
constexpr std::array<std::string_view, 12> kHealthTexts = {
    "Unknown", "Dead", "Good", "OverHot", "OverVoltage",       "OverCurrent",
    "Cold",    "Cool", "Warm", "Hot",     "Needs Calibration", "Timer Expired"};

// Case is ignored but spacing is not, so "Not charging" matches "Not Charging" while "NotCharging"
// gives 0. Index 0 is skipped, and a text that matches nothing also gives 0, so "unknown" and ""
// both read as Unknown.
template <typename E, std::size_t N>
E fromText(const std::array<std::string_view, N>& texts, std::string_view text) {
  const std::string upper = helpers::ToUpper(text);
  for (std::size_t v = 1; v < N; ++v) {
    if (upper == helpers::ToUpper(texts[v])) {
      return static_cast<E>(v);
    }
  }
  return static_cast<E>(0);
}

}  // namespace

std::string_view String(SupplySource s) {
  return helpers::TableText(kSourceTexts, s, kUnknown);
}
SupplySource StringToSupplySource(std::string_view text) {
  return fromText<SupplySource>(kSourceTexts, text);
}

std::string_view String(SupplyCapacityLevel l) {
  return helpers::TableText(kLevelTexts, l, kUnknown);
}
SupplyCapacityLevel StringToSupplyCapacityLevel(std::string_view text) {
  return fromText<SupplyCapacityLevel>(kLevelTexts, text);
}

std::string_view String(ChargingState s) {
  return helpers::TableText(kChargeTexts, s, kUnknown);
}
ChargingState StringToChargeState(std::string_view text) {
  return fromText<ChargingState>(kChargeTexts, text);
}

bool IsCharging(ChargingState s) {
  // Relies on TrickleCharge to SuperCharge being the consecutive values 1 to 4.
  return s >= ChargingState::TrickleCharge && s <= ChargingState::SuperCharge;
}

std::string_view String(SupplyHealth h) {
  return helpers::TableText(kHealthTexts, h, kUnknown);
}
SupplyHealth StringToSupplyHealth(std::string_view text) {
  return fromText<SupplyHealth>(kHealthTexts, text);
}

TimeLeftText PowerStatus::TimeLeft() const {
  const bool charging = IsCharging();
  // A zero TimeTill counts as unknown, even while charging or discharging.
  if (TimeTill == helpers::Duration::zero() || (!charging && !IsDischarging())) {
    return {kTimeLeftUnknown, ""};
  }
  const int kind = charging ? kTimeLeftToFull : kTimeLeftToEmpty;

  // Whole hours and minutes, truncated like the fractional hours they stand for.
  using std::chrono::duration_cast;
  // duration_cast truncates, so 90 minutes gives hours 1 and minutes 90, which prints as "1h 30m".
  // 59 minutes 59 seconds gives "59m".
  const auto hours = duration_cast<std::chrono::hours>(TimeTill).count();
  const auto minutes = duration_cast<std::chrono::minutes>(TimeTill).count();
  // The test is strictly more than 24 hours: exactly 24 hours still prints "24h", while 25 hours
  // gives days 1 and "1d 1h".
  if (TimeTill > std::chrono::hours(24)) {
    const auto days = hours / 24;
    return {kind, fmt::format("{}d {}h", days, hours - days * 24)};
  }
  if (TimeTill >= std::chrono::hours(10)) {
    return {kind, fmt::format("{}h", hours)};
  }
  if (TimeTill >= std::chrono::hours(1)) {
    return {kind, fmt::format("{}h {}m", hours, minutes - hours * 60)};
  }
  return {kind, fmt::format("{}m", minutes)};
}

}  // namespace tphalpower
