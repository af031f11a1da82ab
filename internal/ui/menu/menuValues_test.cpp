/*
 * Tests the menu's conversions in both directions between alarm option texts such as "200 ppb" and
 * stored standard values, and the default warning and alarm levels it offers. The tests use the
 * real configuration and spec files. The table-driven cases clear the log sink before each case,
 * then check both the returned value and whether the matching warning or error line was logged.
 */
#include <gtest/gtest.h>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/menu/menuTestSupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace menu::testing {

namespace keys = tpconfig::keys;

namespace {

class MenuValues : public MenuTest {};

TEST_F(MenuValues, OptionTextsBecomeStandardValues) {
  const struct {
    const char* channel;
    const char* option;
    // On failure this is the parsed number unchanged, or 0 when the number itself does not parse.
    float want;
    // Checked below as *c.reason != 0: an empty reason means no error line may appear.
    const char* reason;  // the logged reason; empty when none
  } cases[] = {
      {"NO₂", "200 ppb", 0.2F, ""},
      {"NO₂", "2 ppm", 2, ""},
      {"NO₂", "0005.000 ppm", 5, ""},
      {"NO₂", "1 mg/m³", 0.531737F, ""},
      {"PM₂.₅", "0.05 mg/m³", 50, ""},
      {"PM₂.₅", "35 µg/m³", 35, ""},
      {"NO₂", "200", 200, "expected 2 parts"},
      {"NO₂", "2 ppm extra", 2, "expected 2 parts"},
      {"NO₂", "abc ppm", 0, "strconv.ParseFloat: parsing \"abc\": invalid syntax"},
      {"NO₂", "2 bananas", 2, "Unknown units"},
      {"Nothing", "2 ppm", 2, "not in spec"},
  };
  build();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.channel) + " " + c.option);
    sink_.Clear();
    // The tolerance absorbs the float rounding in unit conversions, such as mg/m³ to ppm for NO₂.
    EXPECT_NEAR(menu_->MenuOptionToStdValue(c.channel, c.option), c.want, 1e-5);
    const std::string line = std::string(
                                 "level=error msg=sensval menu option migration failed for "
                                 "sensor ") +
                             helpers::Quote(c.channel) + ", Option: " + c.option + " (" + c.reason +
                             ")";
    // The whole line is built from the case, so it also checks that the logged reason is exactly
    // the expected one.
    EXPECT_EQ(logged(line), *c.reason != 0);
  }
}

TEST_F(MenuValues, StandardValuesBecomeOptionTextsInTheUsersUnit) {
  const struct {
    const char* channel;
    const char* stored;
    const char* unitsGas;
    const char* unitsPM;
    const char* want;
    bool warned;
  } cases[] = {
      {"NO₂", "0.2", "ppb", "µg/m³", "200 ppb", false},
      {"NO₂", "0.2", "ppm", "µg/m³", "0.2 ppm", false},
      {"PM₂.₅", "35", "ppm", "µg/m³", "35 µg/m³", false},
      {"PM₂.₅", "35", "ppm", "mg/m³", "0.035 mg/m³", false},
      {"NO₂", "x", "ppm", "µg/m³", "x", true},
      {"AQI", "150", "ppm", "µg/m³", "150", true},
  };
  build();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.channel) + " " + c.stored);
    // Stored before each case because the option text follows the user's gas and particulate
    // units.
    store(keys::kUnitsGas, c.unitsGas);
    store(keys::kUnitsPM, c.unitsPM);
    sink_.Clear();
    // A value that does not parse, or a channel with no spec row (AQI), returns the stored text
    // unchanged with a warning.
    EXPECT_EQ(menu_->StdValueToMenuOption(c.channel, c.stored), c.want);
    EXPECT_EQ(logged("level=warning msg=Conversion to menu option value failed (not in spec "
                     "file) for sensor " +
                     helpers::Quote(c.channel) + ". Sensor value unchanged: " + c.stored),
              c.warned);
  }
}

TEST_F(MenuValues, DefaultLevelsComeFromTheIndexOrTheSpec) {
  store(keys::kUnitsGas, "ppb");
  build();
  // Non-empty only because the configured jurisdiction is CalOSHA; any other jurisdiction gives an
  // empty pair. The warning level comes first, then the alarm level.
  EXPECT_EQ(menu_->DefaultTriggerOptions("AQI"),
            (std::pair<std::string, std::string>{"101", "151"}));
  EXPECT_EQ(menu_->DefaultTriggerOptions("NO₂"),
            (std::pair<std::string, std::string>{"1000 ppb", "2000 ppb"}));
  EXPECT_EQ(menu_->DefaultTriggerOptions("PM₂.₅"),
            (std::pair<std::string, std::string>{"25 µg/m³", "50 µg/m³"}));
  // A channel with no spec row gives an empty pair.
  EXPECT_EQ(menu_->DefaultTriggerOptions("Nothing"), (std::pair<std::string, std::string>{}));
}

TEST_F(MenuValues, TheConfigurationStoresLevelsThroughTheMenu) {
  store(keys::kAlarmChannel, "NO₂");
  store(keys::kUnitsGas, "ppb");
  build();
  // A falsy result means success; the level is stored under a channel-suffixed key in ppm (200 ppb
  // becomes 0.2).
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kAlarmTrigLev, "200 ppb"));
  EXPECT_EQ(store_.Values().at("dAlarmTrigLev-NO₂"), "0.2");
  EXPECT_EQ(cfg_->UserConfigStr(keys::kAlarmTrigLev), "200 ppb");
  // Without a stored level the spec's default shows, in the user's number format.
  EXPECT_EQ(cfg_->UserConfigStr(keys::kAlarmWarningLev), "1,000 ppb");
}

}  // namespace
}  // namespace menu::testing
