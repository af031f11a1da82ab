/*
 * Checks the text forms of the display enums, both through helpers::TextOf and through String and
 * HintText, including the fallbacks for numbers outside each enum. It also checks that a
 * DisplayDetail reads as its base channel.
 */
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"

#include <gtest/gtest.h>

#include "vorrel/helpers/text.hpp"

namespace tpdisplay {
namespace {

TEST(ScreenMode, Names) {
  const char* const names[] = {
      "<current>",
      "Splash",
      "SensorDetails",
      "SensorSummary",
      "SensorAQI",
      "SensorAlarmPopup",
      "WarningPopup",
      "Settings",
      "UpgradeProgress",
      "UpgradeSuccess",
      "Upgrade Boot Success",
      "UpgradeFail",
      "UpgradeReboot",
      "Shutdown",
      "About Kestle",
      "About Battery",
      "About SensorHead",
      "Calibration Confirmed",
      "Calibration in progress",
      "Calibrating finished",
      "Calibration failed",
      "Calibration preparation failed",
      "Current Sensor Calibration",
      "LowBatteryPopup",
      "KeyboardEdit",
      "WiFiConnecting",
      "WiFiFail",
      "WifiSuccess",
      "TimezoneSelect",
      "Background",
  };
  // Counts through the names in order, so each name's position must equal its enum number.
  int mode = 0;
  for (const char* name : names) {
    EXPECT_EQ(helpers::TextOf(static_cast<ScreenMode>(mode)), name) << mode;
    ++mode;
  }
  EXPECT_EQ(String(ScreenMode::Background), "Background");
  // -1 is what an unreadable clean-exit marker leaves.
  EXPECT_EQ(String(static_cast<ScreenMode>(-1)), "-?-");
  // 30 is one past Background, the last mode.
  EXPECT_EQ(String(static_cast<ScreenMode>(30)), "-?-");
}

TEST(SensorDisplayStateFlag, Texts) {
  const struct {
    int value;
    const char* text;
  } cases[] = {{0, "Healthy"}, {1, "Standby"}, {2, "Warming-Up"}, {3, "Calibrating"},
               {4, "FAILED"},  {5, "?"},       {-1, "?"}};
  for (const auto& c : cases) {
    EXPECT_EQ(helpers::TextOf(static_cast<SensorDisplayStateFlag>(c.value)), c.text) << c.value;
  }
}

TEST(DialogBtnOpts, HintText) {
  EXPECT_EQ(HintText(DialogBtnOpts::NoHint), "");
  EXPECT_EQ(HintText(DialogBtnOpts::PressOk), "Press Ok to continue");
  EXPECT_EQ(HintText(DialogBtnOpts::CancelOrConfirm), "LEFT: Cancel   OK: Confirm");
  // 3 lies past CancelOrConfirm, so it has no hint.
  EXPECT_EQ(HintText(static_cast<DialogBtnOpts>(3)), "");
  // The generic text of a hint option is its number, not its hint line.
  EXPECT_EQ(helpers::TextOf(DialogBtnOpts::PressOk), "1");
}

TEST(DisplayDetail, IsReadAsItsChannel) {
  DisplayDetail d;
  d.Name = "NO2";
  d.Type = tpsensor::SensorType::Gas;
  d.Value = 2;
  d.DisplayValue = 3760;  // the display fields do not enter the channel's text
  d.DisplayUnits = tpsensor::SensorUnit::UgPerM3;
  d.StateFlag = SensorDisplayStateFlag::Failed;
  // The same object viewed as its base channel, whose String gives the expected text.
  const tpsensor::Channel& ch = d;
  EXPECT_TRUE(d.HasValidData());
  EXPECT_EQ(helpers::TextOf(d), ch.String());
  // The expected text holds only channel fields: the display value, unit and state flag set above
  // do not appear.
  EXPECT_EQ(helpers::TextOf(d),
            "{ Name: 'NO2', Type: GAS,  Value: 2.000000, DecimalPoints: 0, Status: '', Error: "
            "'<nil>'}");
}

}  // namespace
}  // namespace tpdisplay
