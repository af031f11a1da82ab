// The alarm levels: decoding of level texts, the settings key, the spec row's defaults,
// the AQI's defaults, the cache, the volume and the short number form.
#include "internal/ui/display/alertConfig.hpp"

#include <gtest/gtest.h>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/alertTestSupport.hpp"

namespace display::alerttest {

namespace keys = tpconfig::keys;

namespace {

using tpsensor::SensorType;
using tpsensor::SensorUnit;

// Cutting, not rounding, shows where 150.99 gives "150.9" rather than "151". Large values lose
// digits to zeros, as 1234567 gives "1234000".
TEST(ShortNumber, KeepsThreeSignificantDigitsCutNotRounded) {
  const struct {
    float v;
    const char* text;
  } cases[] = {
      {0.04567f, "0.0456"}, {5, "5"},       {12.345f, "12.34"}, {12345, "12340"},     {0, "0"},
      {-12.345f, "-12.34"}, {1000, "1000"}, {150.99f, "150.9"}, {1234567, "1234000"}, {0.5f, "0.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortNumber(c.v), c.text) << c.v;
  }
}

// "35 ppb" becomes 0.035 ppm and "2 mg/m³" becomes 2000 µg/m³. A failed number stays 0 whatever
// the unit, and an unknown unit leaves the number as it is.
TEST(DecodeLevel, ReadsTheNumberAndConvertsByTheUnit) {
  const struct {
    const char* text;
    float v;
  } cases[] = {
      {"35", 35},       {"35 ppb", 0.035f}, {"2 mg/m³", 2000}, {"2 mg/m3", 2000}, {"0.5 ppm", 0.5f},
      {"10 µg/m³", 10}, {"abc", 0},         {"", 0},           {"abc ppb", 0},    {"7 furlongs", 7},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(decodeLevel(c.text), c.v) << c.text;
  }
}

class Thresholds : public ::testing::Test {
 protected:
  // NO2 is a ppb channel whose display name differs from its raw name, with defaults of 200 and
  // 100 ppb.
  Thresholds() {
    cfg_.spec("NO2", 0, SensorType::Gas, SensorUnit::Ppb, "Nitrogen dioxide");
    cfg_.sensor.Specs["NO2"].DefaultAlarm = 200;
    cfg_.sensor.Specs["NO2"].DefaultWarning = 100;
  }
  FakeAlertConfig cfg_;
  alertSensorConfiger th_{cfg_};
};

// "0.2 ppm" stays 0.2, and "100 ppb" becomes 100 ÷ 1000 = 0.1 ppm; both are found under "Nitrogen
// dioxide", not "NO2".
TEST_F(Thresholds, ChannelLevelsAreReadUnderTheDisplayNameInStandardUnits) {
  cfg_.levels["Nitrogen dioxide"] = {.active = true, .alarm = "0.2 ppm", .warning = "100 ppb"};
  cfg_.levels["CO"] = {.active = true, .alarm = "35", .warning = "9"};
  EXPECT_TRUE(th_.HasConfig("NO2"));
  EXPECT_TRUE(th_.AlarmActive("NO2"));
  EXPECT_FLOAT_EQ(th_.AlarmThreshold("NO2"), 0.2f);
  EXPECT_FLOAT_EQ(th_.WarningThreshold("NO2"), 0.1f);
  // Without a spec row the raw name is the key.
  EXPECT_TRUE(th_.AlarmActive("CO"));
  EXPECT_FLOAT_EQ(th_.AlarmThreshold("CO"), 35);
}

TEST_F(Thresholds, UnreadableLevelsFallBackToTheSpecRowOrToNoConfiguration) {
  cfg_.levelsFail = true;
  EXPECT_TRUE(th_.HasConfig("NO2"));
  EXPECT_FALSE(th_.AlarmActive("NO2"));
  EXPECT_FLOAT_EQ(th_.AlarmThreshold("NO2"), 0.2f);
  EXPECT_FLOAT_EQ(th_.WarningThreshold("NO2"), 0.1f);
  EXPECT_FALSE(th_.HasConfig("CO"));
}

TEST_F(Thresholds, TheIndexStartsFromTheJurisdictionsDefaults) {
  const auto [alarm, warning] = aqi::DefaultAlarmThresholds(aqi::Jurisdiction::CalOSHA);
  const struct {
    levelTexts levels;
    bool fail;
    bool active;
    float alarm;
    float warning;
  } cases[] = {
      {{.active = true, .alarm = "", .warning = ""}, false, true, alarm, warning},
      {{.active = true, .alarm = "200", .warning = "x"}, false, true, 200, warning},
      {{.active = false, .alarm = "200 ppb", .warning = "120"}, false, false, alarm, 120},
      {{}, true, false, alarm, warning},
  };
  // Each case resets the cache first; otherwise the first case's levels would be returned for
  // every case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels.alarm + "/" + c.levels.warning);
    cfg_.levels["AQI"] = c.levels;
    cfg_.levelsFail = c.fail;
    th_.ResetThresholds();
    EXPECT_TRUE(th_.HasConfig("AQI"));
    EXPECT_EQ(th_.AlarmActive("AQI"), c.active);
    EXPECT_FLOAT_EQ(th_.AlarmThreshold("AQI"), c.alarm);
    EXPECT_FLOAT_EQ(th_.WarningThreshold("AQI"), c.warning);
  }
}

// The changed setting is not seen until ResetThresholds empties the cache.
TEST_F(Thresholds, ChangedSettingsApplyAfterTheReset) {
  cfg_.levels["CO"] = {.active = true, .alarm = "35", .warning = "9"};
  EXPECT_FLOAT_EQ(th_.AlarmThreshold("CO"), 35);
  cfg_.levels["CO"].alarm = "50";
  EXPECT_FLOAT_EQ(th_.AlarmThreshold("CO"), 35);
  th_.ResetThresholds();
  EXPECT_FLOAT_EQ(th_.AlarmThreshold("CO"), 50);
}

// "Off" gives 0, and text that AlarmVolumePercent cannot read gives the full 100.
TEST_F(Thresholds, VolumeFollowsTheSettingAndIsFullWhenUnreadable) {
  const struct {
    const char* setting;
    unsigned volume;
  } cases[] = {{"100%", 100}, {"50%", 6}, {"Off", 0}, {"loud", 100}, {"", 100}};
  for (const auto& c : cases) {
    cfg_.settings[keys::kAlarmVol] = c.setting;
    EXPECT_EQ(th_.Volume(), c.volume) << c.setting;
  }
}

}  // namespace
}  // namespace display::alerttest
