/*
 * Tests the snapshot texts and parsers. It covers the enum text tables, including values outside
 * the enums, and text-to-enum parsing where only case is folded. It also covers the span gain
 * default, channel validity by status flag, channel lookup by raw and by display name, and the
 * debug text of channels, heads and snapshots. Each table-driven loop streams the row's input into
 * the failure message, so a failing row names itself.
 */
#include "internal/sensor/tpsensor/tpsensor.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "vorrel/helpers/text.hpp"

namespace tpsensor {
namespace {

// The values 3 and -1 lie outside the enum but can be cast because its underlying type is int.
// String falls back to "Invalid" for both, and TextOf is expected to give the same text as String.
TEST(SensorType, Texts) {
  const struct {
    int value;
    const char* text;
  } cases[] = {{0, "Unkn"}, {1, "GAS"}, {2, "PM"}, {3, "Invalid"}, {-1, "Invalid"}};
  for (const auto& c : cases) {
    EXPECT_EQ(helpers::TextOf(static_cast<SensorType>(c.value)), c.text) << c.value;
  }
}

// Only letter case is folded: a trailing space ("gas ") or extra characters ("pm2.5") give
// Unknown. The "Unkn" and "Invalid" rows only check that no other type comes back, since Unknown
// is also the result when nothing matches.
TEST(SensorType, FromText) {
  const struct {
    const char* text;
    SensorType type;
  } cases[] = {
      {"gas", SensorType::Gas},       {"GAS", SensorType::Gas},
      {"Gas", SensorType::Gas},       {"pm", SensorType::PM},
      {"PM", SensorType::PM},         {"Unkn", SensorType::Unknown},
      {"UNKN", SensorType::Unknown},  {"Invalid", SensorType::Unknown},
      {"", SensorType::Unknown},      {"gas ", SensorType::Unknown},
      {"pm2.5", SensorType::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToSensorType(c.text), c.type) << c.text;
  }
}

// Rows 5 and -1 are outside the enum and give "unknown" in both the UTF-8 and the ASCII table.
// Only the last two units differ between the tables, by their superscript three and micro sign.
TEST(SensorUnit, Texts) {
  const struct {
    int value;
    const char* text;
    const char* ascii;
  } cases[] = {
      {0, "unknown", "unknown"},
      {1, "ppm", "PPM"},
      {2, "ppb", "PPB"},
      {3, "mg/m\u00b3", "mg/m3"},
      {4, "\u00b5g/m\u00b3", "ug/m3"},
      {5, "unknown", "unknown"},
      {-1, "unknown", "unknown"},
  };
  for (const auto& c : cases) {
    const auto u = static_cast<SensorUnit>(c.value);
    EXPECT_EQ(helpers::TextOf(u), c.text) << c.value;
    EXPECT_EQ(StringAscii(u), c.ascii) << c.value;
  }
}

TEST(SensorUnit, FromText) {
  const struct {
    const char* text;
    SensorUnit unit;
  } cases[] = {
      {"ug/m3", SensorUnit::UgPerM3},
      {"UG/M3", SensorUnit::UgPerM3},
      {"\u00b5g/m\u00b3", SensorUnit::UgPerM3},
      {"\u00b5G/M3", SensorUnit::UgPerM3},
      {"mg/m3", SensorUnit::MgPerM3},
      {"MG/M\u00b3", SensorUnit::MgPerM3},
      {"PPM", SensorUnit::Ppm},
      {"ppm", SensorUnit::Ppm},
      {"ppb", SensorUnit::Ppb},
      // "u" is read as the micro sign, so the unknown unit's own text never matches.
      {"unknown", SensorUnit::Unknown},
      {"UNKNOWN", SensorUnit::Unknown},
      {"", SensorUnit::Unknown},
      {"ppm ", SensorUnit::Unknown},
      {"%", SensorUnit::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToUnitType(c.text), c.unit) << c.text;
  }
}

// Gain 0, the value of a never-filled record, and gain 1 both count as default whatever the offset
// is. Any other gain, including -1, does not.
TEST(SpanInfo, GainIsDefault) {
  EXPECT_TRUE(SpanInfo{}.GainIsDefault());
  EXPECT_TRUE((SpanInfo{.Gain = 1, .Offset = 3}).GainIsDefault());
  EXPECT_FALSE((SpanInfo{.Gain = 1.05f}).GainIsDefault());
  EXPECT_FALSE((SpanInfo{.Gain = -1}).GainIsDefault());
}

TEST(Channel, HasValidData) {
  const Channel good{.Name = "NO2", .Type = SensorType::Gas, .Value = 1};
  // Each row is a copy of the good channel with exactly one field changed, so the row's verdict
  // comes from that field alone.
  const auto with = [&](auto change) {
    Channel ch = good;
    change(ch);
    return ch;
  };
  const struct {
    const char* what;
    Channel ch;
    bool valid;
  } cases[] = {
      {"good", good, true},
      {"aging only", with([](Channel& c) { c.Status.IsSensorAging = true; }), true},
      {"particulate", with([](Channel& c) { c.Type = SensorType::PM; }), true},
      {"unknown type", with([](Channel& c) { c.Type = SensorType::Unknown; }), false},
      {"error", with([](Channel& c) { c.Error = helpers::Error::New("no reading"); }), false},
      {"failed", with([](Channel& c) { c.Status.IsSensorFailed = true; }), false},
      {"warming up", with([](Channel& c) { c.Status.IsWarmingUp = true; }), false},
      {"zero calibration", with([](Channel& c) { c.Status.IsZeroCalibration = true; }), false},
      {"calibration", with([](Channel& c) { c.Status.IsCalibration = true; }), false},
      {"standby", with([](Channel& c) { c.Status.IsStandby = true; }), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.ch.HasValidData(), c.valid) << c.what;
  }
}

// Two channels share the raw name "NO2", which checks that lookup returns the first match and not
// the last.
TEST(SensorHeadData, ChannelLookups) {
  SensorReadData d;
  d.Data = {
      {.Name = "NO2", .DisplayName = "Nitrogen dioxide", .Value = 1},
      {.Name = "O3", .DisplayName = "Ozone", .Value = 2},
      {.Name = "NO2", .DisplayName = "Nitrogen dioxide 2", .Value = 3},
  };

  auto [ch, ok] = d.ChannelData("NO2");
  EXPECT_TRUE(ok);
  EXPECT_EQ(ch, d.Data[0]);  // the first of two with that name

  std::tie(ch, ok) = d.ChannelDataForDispName("Nitrogen dioxide 2");
  EXPECT_TRUE(ok);
  EXPECT_EQ(ch, d.Data[2]);

  // A miss returns a default-constructed Channel alongside false, so a caller that ignores the
  // flag gets empty fields rather than another channel's data.
  std::tie(ch, ok) = d.ChannelData("Ozone");  // a display name is not a raw name
  EXPECT_FALSE(ok);
  EXPECT_EQ(ch, Channel{});

  std::tie(ch, ok) = d.ChannelDataForDispName("O3");
  EXPECT_FALSE(ok);
  EXPECT_EQ(ch, Channel{});
}

// Status prints one letter per set flag, failed 'f' and standby 's' here. Type is followed by two
// spaces and Value always has six decimals.
TEST(Channel, DebugText) {
  Channel ch{.Name = "NO2",
             .DisplayName = "Nitrogen dioxide",
             .Type = SensorType::Gas,
             .Value = 1.5f,
             .DecimalPoints = 2,
             .Status = {.IsSensorFailed = true, .IsStandby = true}};
  EXPECT_EQ(ch.String(),
            "{ Name: 'NO2', Type: GAS,  Value: 1.500000, DecimalPoints: 2, Status: 'fs', "
            "Error: '<nil>'}");
  // Type 7 is outside the enum and prints "Invalid". An empty status prints '' and the channel
  // error prints its text instead of '<nil>'.
  ch.Type = static_cast<SensorType>(7);
  ch.Value = -0.25f;
  ch.Status = {};
  ch.Error = helpers::Error::New("timeout");
  EXPECT_EQ(helpers::TextOf(ch),
            "{ Name: 'NO2', Type: Invalid,  Value: -0.250000, DecimalPoints: 2, Status: '', "
            "Error: 'timeout'}");
}

// Snapshot text is the head error and legacy flag, then the head section. Every head string except
// Product is quoted, each channel line is "chan N" with its index, and there is no trailing
// newline.
TEST(SensorReadData, DebugText) {
  SensorReadData d;
  d.ProductType = "KVX";
  d.SerialNumber = "SN123";
  d.HeadName = "Ambient";
  d.FWVersion = "2.3";
  d.Fan = {.InfoKnown = true, .HasFan = true, .SpeedHz = 1200, .CanSetFanSpeed = false};
  d.Data = {
      {.Name = "NO2", .Type = SensorType::Gas, .Value = 1.5f, .DecimalPoints = 2},
      {.Name = "PM2.5", .Type = SensorType::PM, .Value = 12, .Status = {.IsSensorAging = true}},
  };
  d.Err = helpers::Error::New("no head");
  d.IsLegacy = true;
  EXPECT_EQ(d.String(),
            "Sensor data:\n"
            " - Head Err: no head\n"
            " - IsLegacy: True\n"
            "SensorHead data:\n"
            " - Product: KVX\n"
            " - SerNum: \"SN123\"\n"
            " - Name: \"Ambient\"\n"
            " - FWVers: \"2.3\"\n"
            " - FanSpeed: 1200 Hz (fixed-Value)\n"
            " - chan 0: { Name: 'NO2', Type: GAS,  Value: 1.500000, DecimalPoints: 2, Status: '', "
            "Error: '<nil>'}\n"
            " - chan 1: { Name: 'PM2.5', Type: PM,  Value: 12.000000, DecimalPoints: 0, Status: "
            "'a', Error: '<nil>'}");

  // With nothing set, the error prints "<nil>", the flag prints "False", the fan line prints "-"
  // and the channel list is replaced by "No Channels".
  EXPECT_EQ(SensorReadData{}.String(),
            "Sensor data:\n"
            " - Head Err: <nil>\n"
            " - IsLegacy: False\n"
            "SensorHead data:\n"
            " - Product: \n"
            " - SerNum: \"\"\n"
            " - Name: \"\"\n"
            " - FWVers: \"\"\n"
            " - FanSpeed: -\n"
            " - Data: No Channels");
}

// An unknown fan info prints "-" even when HasFan is set. A known info without a fan prints "(no
// fan)". Otherwise the speed is printed in Hz, with "(fixed-Value)" only when the speed cannot be
// set.
TEST(SensorHeadData, FanSpeedLine) {
  const struct {
    hvmsg::FanInfo fan;
    const char* line;
  } cases[] = {
      {{}, " - FanSpeed: -\n"},
      {{.InfoKnown = false, .HasFan = true, .SpeedHz = 50}, " - FanSpeed: -\n"},
      {{.InfoKnown = true, .HasFan = false, .SpeedHz = 50}, " - FanSpeed: (no fan)\n"},
      {{.InfoKnown = true, .HasFan = true, .SpeedHz = 0}, " - FanSpeed: 0 Hz (fixed-Value)\n"},
      {{true, true, 4294967295u, true}, " - FanSpeed: 4294967295 Hz\n"},
  };
  for (const auto& c : cases) {
    SensorHeadData d;
    d.Fan = c.fan;
    EXPECT_NE(d.String().find(c.line), std::string::npos) << d.String();
  }
}

}  // namespace
}  // namespace tpsensor
