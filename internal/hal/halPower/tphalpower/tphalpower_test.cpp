/*
 * Checks the power enumeration texts and the PowerStatus helpers against tables of expected
 * results. checkTable compares each enumeration's text table in both directions, including the
 * values just outside the table and texts in another case. The PowerStatus tests set ChargeState
 * and TimeTill on a fresh record, then compare IsCharging, IsDischarging and TimeLeft case by
 * case.
 */
#include "internal/hal/halPower/tphalpower/tphalpower.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "vorrel/helpers/text.hpp"

namespace tphalpower {
namespace {

using namespace std::chrono_literals;

std::string lower(std::string s) {
  // Lower-cases byte by byte through unsigned char, because std::tolower on a negative char is
  // undefined.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every table text by value, then "Unknown" for the values just outside the table; and
// StringTo... reads every text back whatever its case.
template <typename E>
void checkTable(const std::vector<std::string>& texts, E (*fromText)(std::string_view)) {
  // Index v is the expected enumeration value, so each list passed in must be in enumeration
  // order, starting from Unknown.
  for (std::size_t v = 0; v < texts.size(); ++v) {
    const auto e = static_cast<E>(v);
    EXPECT_EQ(helpers::TextOf(e), texts[v]) << v;
    EXPECT_EQ(fromText(texts[v]), e) << texts[v];
    // Reading the lower-cased text back to the same value shows that StringTo... ignores case.
    EXPECT_EQ(fromText(lower(texts[v])), e) << texts[v];
  }
  // -1 and the table size are the nearest values on either side that have no text.
  EXPECT_EQ(helpers::TextOf(static_cast<E>(-1)), "Unknown");
  EXPECT_EQ(helpers::TextOf(static_cast<E>(texts.size())), "Unknown");
  EXPECT_EQ(fromText(""), static_cast<E>(0));
  // A trailing space is enough to miss every entry, because texts are compared whole with no
  // trimming.
  EXPECT_EQ(fromText("Battery "), static_cast<E>(0));
}

TEST(PowerEnums, TextsAndReadBack) {
  checkTable<SupplySource>({"Unknown", "Battery", "UPS", "Mains", "USB", "Wireless"},
                           StringToSupplySource);
  checkTable<SupplyCapacityLevel>({"Unknown", "Critical", "Low", "Normal", "High", "Full"},
                                  StringToSupplyCapacityLevel);
  checkTable<ChargingState>({"Unknown", "TrickleCharge", "Charging", "FastCharge", "SuperCharge",
                             "Discharging", "Not Charging", "Full"},
                            StringToChargeState);
  checkTable<SupplyHealth>({"Unknown", "Dead", "Good", "OverHot", "OverVoltage", "OverCurrent",
                            "Cold", "Cool", "Warm", "Hot", "Needs Calibration", "Timer Expired"},
                           StringToSupplyHealth);
}

TEST(PowerEnums, ReadFromDriverTexts) {
  // Shows which driver texts match by case alone and which do not: the missing space in
  // "NotCharging" gives Unknown.
  EXPECT_EQ(StringToChargeState("Not charging"), ChargingState::NotCharging);
  EXPECT_EQ(StringToChargeState("full"), ChargingState::Full);
  EXPECT_EQ(StringToChargeState("NotCharging"), ChargingState::Unknown);
  EXPECT_EQ(StringToSupplyHealth("unknown"), SupplyHealth::Unknown);
  EXPECT_EQ(StringToSupplyHealth("needs calibration"), SupplyHealth::NeedsCalibration);
  EXPECT_EQ(StringToSupplySource("usb"), SupplySource::USB);
  EXPECT_EQ(StringToSupplyCapacityLevel("FULL"), SupplyCapacityLevel::Full);
}

TEST(PowerStatus, ChargingAndDischarging) {
  // 8 and -1 lie outside ChargingState. Like 0, 6 and 7, they count as neither charging nor
  // discharging, and only 5 counts as discharging.
  const struct {
    int state;
    bool charging;
    bool discharging;
  } cases[] = {{0, false, false}, {1, true, false},  {2, true, false},  {3, true, false},
               {4, true, false},  {5, false, true},  {6, false, false}, {7, false, false},
               {8, false, false}, {-1, false, false}};
  for (const auto& c : cases) {
    PowerStatus p;
    p.ChargeState = static_cast<ChargingState>(c.state);
    EXPECT_EQ(IsCharging(p.ChargeState), c.charging) << c.state;
    EXPECT_EQ(p.IsCharging(), c.charging) << c.state;
    EXPECT_EQ(p.IsDischarging(), c.discharging) << c.state;
  }
}

TEST(PowerStatus, TimeLeft) {
  // Rows sit on the layout boundaries: exactly 1h, 10h and 24h, and values just under 10h and 1h.
  // 24h plus 1ns is the first value that prints days ("1d 0h"), and 50h 59min truncates to "2d
  // 2h".
  const struct {
    ChargingState state;
    helpers::Duration till;
    int kind;
    const char* text;
  } cases[] = {
      {ChargingState::Charging, 90min, kTimeLeftToFull, "1h 30m"},
      {ChargingState::TrickleCharge, 1h, kTimeLeftToFull, "1h 0m"},
      {ChargingState::SuperCharge, 9h + 59min + 59s, kTimeLeftToFull, "9h 59m"},
      {ChargingState::FastCharge, 10h, kTimeLeftToFull, "10h"},
      {ChargingState::Discharging, 25h, kTimeLeftToEmpty, "1d 1h"},
      {ChargingState::Discharging, 24h, kTimeLeftToEmpty, "24h"},
      {ChargingState::Discharging, 24h + 1ns, kTimeLeftToEmpty, "1d 0h"},
      {ChargingState::Discharging, 50h + 59min, kTimeLeftToEmpty, "2d 2h"},
      {ChargingState::Discharging, 59min + 59s, kTimeLeftToEmpty, "59m"},
      {ChargingState::Discharging, 30s, kTimeLeftToEmpty, "0m"},
      {ChargingState::Discharging, 0ns, kTimeLeftUnknown, ""},
      {ChargingState::Charging, 0ns, kTimeLeftUnknown, ""},
      {ChargingState::NotCharging, 2h, kTimeLeftUnknown, ""},
      {ChargingState::Full, 2h, kTimeLeftUnknown, ""},
      {ChargingState::Unknown, 2h, kTimeLeftUnknown, ""},
  };
  for (const auto& c : cases) {
    PowerStatus p;
    p.ChargeState = c.state;
    p.TimeTill = c.till;
    const TimeLeftText got = p.TimeLeft();
    // Both expectations print the state and the duration, so a failing row can be told apart from
    // the others.
    EXPECT_EQ(got.kind, c.kind) << helpers::TextOf(c.state) << " " << helpers::TextOf(c.till);
    EXPECT_EQ(got.text, c.text) << helpers::TextOf(c.state) << " " << helpers::TextOf(c.till);
  }
}

}  // namespace
}  // namespace tphalpower
