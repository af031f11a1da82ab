/*
 * Drives whole edits through the menu with the MenuTest fakes and checks what each ending leaves
 * behind. It covers the stored value and its activity row, and the previews (beeps, infobars,
 * brightness resets, fan speeds) with their reversal on cancel. It also covers the dialog and
 * single redraw when the store refuses a write, the write-back when Wi-Fi cannot be switched, and
 * the infobar colouring after an accepted span. Each test builds the menu and opens the page
 * holding the row before editing it.
 */
#include <gtest/gtest.h>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/menu/menuTestSupport.hpp"

namespace menu::testing {

namespace keys = tpconfig::keys;

namespace {

using tpsensor::SensorType;

class MenuEdit : public MenuTest {
 protected:
  // Starts editing the row, dials the values in (each a change on screen) and ends the
  // edit with Ok (accept) or Left (cancel).
  void edit(const std::string& purpose, const std::vector<std::string>& values, bool accept) {
    select(purpose);
    press(ID::Ok);
    ASSERT_TRUE(display_.editing) << purpose;
    for (const std::string& v : values) {
      // The lambda holds its own copy of v, so each Down press puts the next value on the edit
      // screen; the last value dialled is the one the closing press accepts or cancels.
      display_.onNavigate = [this, v](ID) {
        display_.editedValue = v;
        return true;
      };
      press(ID::Down);
    }
    // Cleared so the closing Ok or Left press leaves the dialled value as it is.
    display_.onNavigate = nullptr;
    press(accept ? ID::Ok : ID::Left);
    ASSERT_FALSE(display_.editing);
  }
  // nullopt means the store was never written for the key, which tells a skipped write apart from
  // a value that equals the default.
  std::optional<std::string> stored(const std::string& key) {
    const auto values = store_.Values();
    const auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
};

TEST_F(MenuEdit, AcceptingStoresANewValueWithItsActivityAndNothingForTheSameValue) {
  build();
  open("System");
  // High then Medium: the value shown at Ok equals the stored Medium, so editSettingsValueComplete
  // returns before updateConfig and nothing is written or logged.
  edit(keys::kButtonVolume, {"High", "Medium"}, true);
  EXPECT_EQ(stored(keys::kButtonVolume), std::nullopt);
  EXPECT_TRUE(data_.activities.empty());

  edit(keys::kButtonVolume, {"High"}, true);
  EXPECT_EQ(stored(keys::kButtonVolume), "High");
  // The activity detail ends in purpose;;old;;new as updateConfig builds it.
  EXPECT_EQ(data_.activities, std::vector<std::string>{"|5|dButtonVolume;;Medium;;High"});
}

TEST_F(MenuEdit, ChangesArePreviewedAndACancelTakesThePreviewBack) {
  store(keys::kAlarmVol, "60%");
  build();
  open("Alarms");
  // Two previews and a cancel give three beeps: one per dialled value and one from
  // updateSettingSideEffects with the stored 60%; the numbers beeped come from AlarmVolumePercent,
  // not from the labels.
  edit(keys::kAlarmVol, {"80%", "100%"}, false);
  EXPECT_EQ(sound_.beeps, (std::vector<unsigned>{17, 100, 6}));  // the last at the stored 60%
  EXPECT_EQ(stored(keys::kAlarmVol), "60%");

  open("Units");
  display_.infobars.clear();
  edit(keys::kUnitsSTP, {"IUPAC"}, false);
  ASSERT_GE(display_.infobars.size(), 2u);
  // The first infobar is the IUPAC preview, the last the one drawn again for the stored setting
  // after the cancel.
  EXPECT_EQ(display_.infobars[0].lines.at(1), "STP = 0°C 100.000kPa (1 bar)");
  EXPECT_EQ(display_.infobars.back().lines.at(1), "STP = 25°C 101.325kPa (1 atm)");

  open("LCD");
  display_.calls.clear();
  edit(keys::kLCDBrightness, {"Level 2"}, false);
  // Ok starting the edit, the change, the cancel.
  EXPECT_EQ(std::count(display_.calls.begin(), display_.calls.end(), "ResetLCDBrightness"), 3);
}

TEST_F(MenuEdit, TheFanSpeedGoesToTheHeadAndACancelSendsTheSavedSpeedBack) {
  build();
  display_.data.Data = {channel("NO2", "NO₂", SensorType::Gas)};
  display_.data.Fan = {.InfoKnown = true, .HasFan = true, .SpeedHz = 297, .CanSetFanSpeed = true};
  open("Calibrate");
  ASSERT_GE(rowOf(keys::kCalibFanSpeed), 0);

  // 300 previews at once; "fast" does not parse as a number, so it sends no speed. The cancel
  // sends the speed to return to twice, the head's reported 297: once through
  // updateSettingSideEffects and once after the shown "fast" is written back over in the store,
  // both with false.
  edit(keys::kCalibFanSpeed, {"300", "fast"}, false);
  EXPECT_EQ(sensor_.fans,
            (std::vector<std::pair<unsigned, bool>>{{300, false}, {297, false}, {297, false}}));
  EXPECT_EQ(stored(keys::kCalibFanSpeed), "297");  // written back, never saved to the head

  sensor_.fans.clear();
  // An accepted speed is previewed with false, then sent with true once stored, and becomes the
  // speed a later cancel returns to.
  edit(keys::kCalibFanSpeed, {"310"}, true);
  EXPECT_EQ(sensor_.fans, (std::vector<std::pair<unsigned, bool>>{{310, false}, {310, true}}));
  EXPECT_EQ(stored(keys::kCalibFanSpeed), "310");
  // The accepted speed is the one a later cancel returns to.
  sensor_.fans.clear();
  edit(keys::kCalibFanSpeed, {"320"}, false);
  EXPECT_EQ(sensor_.fans.back(), (std::pair<unsigned, bool>{310, false}));
}

TEST_F(MenuEdit, AValueTheStoreRefusesIsShownAndTheRowDrawnAgain) {
  build();
  open("System");
  store_.SetFailWrites(true);
  sound_.clicks.clear();
  const int drawn = display_.contentUpdates;
  // The write fails inside updateConfig, so the activity log is never reached; the refusal
  // previews the stored volume again, shows the dialog and asks for exactly one redraw.
  edit(keys::kButtonVolume, {"High"}, true);
  const std::string err = "Failed to save config 'dButtonVolume': settings store: write failed";
  EXPECT_EQ(display_.lastDialog(), "Setting not saved\n\n" + err);
  EXPECT_EQ(display_.lastOpts(), DialogBtnOpts::PressOk);
  EXPECT_EQ(display_.contentUpdates, drawn + 1);
  EXPECT_TRUE(logged("level=error msg=User-setting update error: dButtonVolume 'High' " + err));
  EXPECT_TRUE(data_.activities.empty());
  // The preview goes back to the stored volume, as after a cancel.
  EXPECT_EQ(sound_.clicks.back(), (std::pair<int, bool>{2, false}));
  store_.SetFailWrites(false);
  // With writes allowed again the configuration still answers the earlier value, so the refused
  // High never landed.
  EXPECT_EQ(cfg_->UserConfigStr(keys::kButtonVolume), "Medium");
}

TEST_F(MenuEdit, WifiThatCannotBeSwitchedIsWrittenBack) {
  build();
  open("Wi-Fi");
  wifi_.onErr = helpers::Error::New("wpa_supplicant failed");
  const int drawn = display_.contentUpdates;
  // The store takes On, then switching fails, so wifiSwitch writes Off back; that write-back
  // succeeds, so the dialog carries only the switching error.
  edit(keys::kWifiEnabled, {"On"}, true);
  EXPECT_EQ(display_.lastDialog(), "Error setting\nthe Wi-Fi ON");
  EXPECT_EQ(stored(keys::kWifiEnabled), "Off");
  EXPECT_TRUE(logged("level=error msg=error setting the wifi ON: wpa_supplicant failed"));
  EXPECT_EQ(display_.contentUpdates, drawn + 1);
  display_.answer(true);

  // The write-back refused too: both in one dialog.
  wifi_.onSwitchOn = [this] { store_.SetFailWrites(true); };
  // onErr is still set from above; onSwitchOn makes the store fail only after the accepted On was
  // written, so it is the write-back that is refused and its message is appended.
  edit(keys::kWifiEnabled, {"On"}, true);
  EXPECT_EQ(display_.lastDialog(),
            "Error setting\nthe Wi-Fi ON\n\nSetting not saved\n\nFailed to save config "
            "'dWifiEnabled': settings store: write failed");
  store_.SetFailWrites(false);
}

TEST_F(MenuEdit, AnAcceptedSpanColoursTheInfoBar) {
  build();
  display_.data.Data = {channel("NO2", "NO₂", SensorType::Gas)};
  open("Span Calibration");
  ASSERT_EQ(rowOf("dSpan-NO2"), 0);
  EXPECT_EQ(cfg_->UserConfigStr("dSpan-NO2"), "1.000");  // the built row's default
  display_.infobars.clear();
  // The purpose contains the span key, so accepting recolours the current page's infobar with
  // colour 37, background only.
  edit("dSpan-NO2", {"1.100"}, true);
  EXPECT_EQ(stored("dSpan-NO2"), "1.100");
  ASSERT_FALSE(display_.infobars.empty());
  EXPECT_EQ(display_.infobars.back().title, "Span Calibration");
  EXPECT_EQ(display_.infobars.back().colour, 37);
  EXPECT_TRUE(display_.infobars.back().bkgOnly);
}

}  // namespace
}  // namespace menu::testing
