/*
 * Tests SensorToDisp against a fake configuration whose unit settings the tests change between
 * calls, which relies on the converter reading them afresh each time. conv builds a new converter
 * for each check, looking its row up in the fake's spec file; other tests pass a row directly. The
 * expectations cover the mass value and factor at each standard, the decimal counts after
 * conversions, and the paths with no row or no configuration. A final table traces every unit pair
 * through the public methods, against stpScale's own factors.
 */
#include "internal/ui/display/sensorToDisp.hpp"

#include <gtest/gtest.h>

#include <string>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/sensorDataTestSupport.hpp"
#include "internal/ui/display/stpScale/stpScale.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

using tpsensor::SensorType;
using tpsensor::SensorUnit;
using U = SensorUnit;

// The number of digits after the point of a value text.
int decimalsOf(const std::string& text) {
  const auto dot = text.find('.');
  // Counts the characters after the first '.', so it assumes the default number format; text with
  // no point has 0 decimals.
  return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

class SensorToDispTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both kinds start in their standard units, so each test changes only the setting it checks.
    cfg.settings = {
        {keys::kUnitsGas, "ppm"}, {keys::kUnitsPM, "µg/m³"}, {keys::kUnitsSTP, "US EPA"}};
  }
  // The row is looked up on each call, so specs added after SetUp are found.
  SensorToDisp conv(const std::string& name) { return SensorToDisp(name, &cfg); }

  testing::FakeSensorConfig cfg;
};

// At 1 ppm the mass value equals the factor itself. The shift is 0, so the row's 2 decimals stay.
// The NIST row expects an unlisted name to give the same value as US EPA.
TEST_F(SensorToDispTest, CarbonMonoxideInMassAtEachStandard) {
  cfg.AddSpec("CO", SensorType::Gas, U::Ppm, 2, 28.01F);
  cfg.settings[keys::kUnitsGas] = "mg/m³";
  struct row {
    const char* stp;
    float value;
    const char* text;
  };
  const row rows[] = {
      {"US EPA", 1.1449F, "1.14 mg/m³"},
      {"EC, UK", 1.1644F, "1.16 mg/m³"},
      {"IUPAC", 1.2333F, "1.23 mg/m³"},
      {"NIST", 1.1449F, "1.14 mg/m³"},  // not in the list: as the first
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.stp);
    cfg.settings[keys::kUnitsSTP] = r.stp;
    const Converted c = conv("CO").DisplayData(1.0F);
    EXPECT_NEAR(c.Value, r.value, 1e-4);
    EXPECT_EQ(c.Factor, c.Value);
    EXPECT_EQ(c.DecimalShift, 0);
    EXPECT_EQ(conv("CO").DisplayValueStr(1.0F, true), r.text);
    EXPECT_EQ(conv("CO").DisplayUnit(), U::MgPerM3);
  }
}

TEST_F(SensorToDispTest, DecimalsFollowTheConversion) {
  cfg.AddSpec("NO2", SensorType::Gas, U::Ppm, 3, 46.01F);
  cfg.AddSpec("PM2.5", SensorType::PM, U::MgPerM3, 4);  // the program's particulate rows
  cfg.AddSpec("PMx", SensorType::PM, U::UgPerM3, 0);
  cfg.AddSpec("CO2", SensorType::Gas, U::Ppm, -1, 44.01F);  // head's decimals, no shift
  cfg.settings[keys::kUnitsGas] = "ppb";
  // 0.123 ppm becomes 123 ppb: the row's 3 decimals plus the -3 shift leave none.
  EXPECT_EQ(conv("NO2").DisplayValueStr(0.123F, false), "123");
  EXPECT_EQ(conv("NO2").DisplayValueStr(0.123F, true), "123 ppb");
  cfg.settings[keys::kUnitsPM] = "mg/m³";
  // PMx's µg/m³ row has 0 decimals, and the +3 shift to mg/m³ gives "0.035".
  EXPECT_EQ(conv("PMx").DisplayValueStr(35.0F, false), "0.035");
  EXPECT_EQ(conv("PM2.5").DisplayValueStr(35.0F, false), "0.0350");
  cfg.settings[keys::kUnitsPM] = "µg/m³";
  EXPECT_EQ(conv("PM2.5").DisplayValueStr(35.0F, true), "35.0 µg/m³");
  cfg.settings[keys::kUnitsGas] = "ppm";
  // The row's -1 decimals clamp to 0 with no shift, so 412.4 shows as "412".
  EXPECT_EQ(conv("CO2").DisplayValueStr(412.4F, false), "412");
  cfg.settings[keys::kNumberFormat] = "1234,56";
  // With the comma number format, LocaliseNum changes the decimal mark of the 3-decimal text.
  EXPECT_EQ(conv("NO2").DisplayValueStr(0.5F, false), "0,500");
}

TEST_F(SensorToDispTest, WithoutARow) {
  const SensorToDisp sd = conv("XYZ");
  EXPECT_FALSE(sd.Spec().has_value());
  EXPECT_EQ(sd.DisplayUnit(), U::Unknown);
  EXPECT_EQ(sd.DisplayValueStr(1.23456F, true), "1.235 unknown");
  const Converted c = sd.DisplayData(7.5F);
  EXPECT_EQ(c.Value, 7.5F);
  EXPECT_EQ(c.Factor, 0);
  EXPECT_EQ(c.DecimalShift, 0);
  EXPECT_EQ(sd.StandardValue(7.5F), 7.5F);
  EXPECT_EQ(sd.ValueFromSpec(7.5F), 7.5F);
  // No configuration at all: nothing to look up, nothing to localise.
  EXPECT_EQ(SensorToDisp("CO", nullptr).DisplayValueStr(2.0F, true), "2.000 unknown");
}

TEST_F(SensorToDispTest, AGivenRowIsUsedAsIs) {
  cfg.AddSpec("CO", SensorType::Gas, U::Ppm, 2, 28.01F);
  tpconfig::SensorSpec own = cfg.sensor.Specs["CO"];
  own.DecPlaces = 0;
  // The given row's 0 decimals beat the spec file row's 2.
  EXPECT_EQ(SensorToDisp("CO", &cfg, own).DisplayValueStr(3.0F, false), "3");
  EXPECT_EQ(SensorToDisp("CO", &cfg).DisplayValueStr(3.0F, false), "3.00");
}

TEST_F(SensorToDispTest, UnknownUserUnitLeavesTheValue) {
  cfg.AddSpec("CO", SensorType::Gas, U::Ppm, 2, 28.01F);
  cfg.settings[keys::kUnitsGas] = "furlongs";
  // An unrecognised unit setting leaves the value and the row's decimals as they are, and prints
  // the Unknown unit.
  EXPECT_EQ(conv("CO").DisplayValueStr(1.5F, true), "1.50 unknown");
  EXPECT_EQ(conv("CO").ValueFromSpec(1.5F), 1.5F);
}

TEST_F(SensorToDispTest, NoMolecularWeightGivesZeroMass) {
  cfg.AddSpec("NMHC", SensorType::Gas, U::Ppm, 1);
  cfg.settings[keys::kUnitsGas] = "µg/m³";
  EXPECT_EQ(conv("NMHC").DisplayData(3.0F).Value, 0);
  EXPECT_EQ(conv("NMHC").DisplayValueStr(3.0F, true), "0 µg/m³");  // 1 - 3 decimals
}

// Every pair of units, through the public entry points: ValueFromSpec converts from the
// row's unit to the user's, DisplayData from the standard unit (with factor and shift), and
// the decimals of DisplayValueStr carry the shift from the row's unit to the standard one.
TEST_F(SensorToDispTest, ConversionTable) {
  constexpr float mw = 2.0F;  // factor ~0.0817 with shift 1: every shift is visible
  // Expected values are rebuilt from stpScale at index 0 with the same operand order as convertTo,
  // so float comparisons hold.
  const auto [f, d] = stpScale::Factor(0, mw);
  const auto [fi, di] = stpScale::InverseFactor(0, mw);
  constexpr float v = 10.0F;
  struct row {
    U from, to;
    float value, factor;
    int shift;
  };
  const row rows[] = {
      {U::Ppm, U::Ppb, 1000 * v, 0, -3},
      {U::Ppm, U::MgPerM3, f * v, f, d},
      {U::Ppm, U::UgPerM3, (f * v) * 1000, f, d - 3},
      {U::Ppb, U::Ppm, v / 1000, 0, 3},
      {U::Ppb, U::MgPerM3, (f * v) / 1000, f, d + 3},
      {U::Ppb, U::UgPerM3, f * v, f, d},
      {U::MgPerM3, U::Ppm, fi * v, fi, di},
      {U::MgPerM3, U::Ppb, fi * (1000 * v), fi, di - 3},
      {U::MgPerM3, U::UgPerM3, 1000 * v, 0, -3},
      {U::UgPerM3, U::Ppm, fi * (v / 1000), fi, di},
      {U::UgPerM3, U::Ppb, fi * v, fi, di - 3},
      {U::UgPerM3, U::MgPerM3, v / 1000, 0, 3},
      {U::Ppm, U::Ppm, v, 0, 0},
      {U::UgPerM3, U::UgPerM3, v, 0, 0},
      {U::Unknown, U::Ppm, v, 0, 0},
  };
  constexpr int places = 5;
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message()
                 << "from " << static_cast<int>(r.from) << " to " << static_cast<int>(r.to));
    // For a Gas row the gas unit setting is the target, so ValueFromSpec converts from the row's
    // unit to it.
    cfg.settings[keys::kUnitsGas] = std::string(tpsensor::String(r.to));
    const tpconfig::SensorSpec spec{.DisplayName = "G",
                                    .Type = SensorType::Gas,
                                    .Unit = r.from,
                                    .DecPlaces = places,
                                    .MolecularWeight = mw};
    EXPECT_FLOAT_EQ(SensorToDisp("G", &cfg, spec).ValueFromSpec(v), r.value);

    // From a standard unit: the display conversion, with its factor and shift.
    for (const SensorType kind : {SensorType::Gas, SensorType::PM}) {
      const U standard = kind == SensorType::Gas ? U::Ppm : U::UgPerM3;
      // DisplayData always starts from the kind's standard unit, so only rows whose source is that
      // unit apply: ppm rows for Gas, µg/m³ rows for PM.
      if (r.from != standard) {
        continue;
      }
      cfg.settings[kind == SensorType::Gas ? keys::kUnitsGas : keys::kUnitsPM] =
          std::string(tpsensor::String(r.to));
      tpconfig::SensorSpec s = spec;
      s.Type = kind;
      const Converted c = SensorToDisp("G", &cfg, s).DisplayData(v);
      EXPECT_FLOAT_EQ(c.Value, r.value);
      EXPECT_FLOAT_EQ(c.Factor, r.factor);
      EXPECT_EQ(c.DecimalShift, r.shift);
    }
    // To a standard unit: the row's decimals move by the shift.
    for (const SensorType kind : {SensorType::Gas, SensorType::PM}) {
      const U standard = kind == SensorType::Gas ? U::Ppm : U::UgPerM3;
      if (r.to != standard) {
        continue;
      }
      // With the user units back at the standard ones, DisplayValueStr adds no display shift. The
      // decimals then show only the shift from the row to the standard unit, clamped at 0.
      cfg.settings[keys::kUnitsGas] = "ppm";
      cfg.settings[keys::kUnitsPM] = "µg/m³";
      tpconfig::SensorSpec s = spec;
      s.Type = kind;
      EXPECT_EQ(decimalsOf(SensorToDisp("G", &cfg, s).DisplayValueStr(1, false)),
                std::max(0, places + r.shift));
      // StandardValue must match the table's value for the conversion from the row's unit to the
      // standard unit.
      EXPECT_FLOAT_EQ(SensorToDisp("G", &cfg, s).StandardValue(v), r.value);
    }
  }
}

}  // namespace
}  // namespace display
