/*
 * Each screen mode maps to a fixed spec: the screen type's name, its top and bottom bars and its
 * background theme colour number. SpecFor looks a mode up in a 28-row table, and FrameFor turns
 * the result into frame options. A mode with no row gets frame options carrying only the mode, so
 * a screen is still built, with no bars and no background.
 */
#include "internal/ui/display/screens/screenTable.hpp"

#include <array>

namespace screens {

namespace {

using M = tpdisplay::ScreenMode;

// Pairs a mode with its spec. SpecFor scans the rows in order, so if a mode were listed twice, the
// first row would win.
struct row {
  M mode;
  ScreenSpec spec;
};

// Modes 20 and 21 build the screens named here ("failed to start" for 20, "reset the
// sensor" for 21), whatever the modes' own names say.
constexpr std::array<row, 28> kTable = {{
    {M::Splash, {"SplashScreen", false, false, 10}},
    {M::SensorDetails, {"SensorDetailsScreen", true, true, 5}},
    {M::SensorSummary, {"SensorSummaryInfoScreen", true, true, 5}},
    {M::SensorAQI, {"SensorAQIScreen", true, true, 5}},
    {M::SensorAlarmPopup, {"PopupAlarmScreen", true, false, 16}},
    {M::WarningPopup, {"PopupSensorWarningScreen", true, false, 16}},
    {M::Settings, {"SettingsMenuScreen", false, false, 0}},
    {M::UpgradeProgress, {"UpgradeProgressScreen", false, false, 26}},
    {M::UpgradeSuccess, {"UpgradeSuccessScreen", false, false, 27}},
    {M::UpgradeBootSuccess, {"UpgradeBootSuccessScreen", false, false, 27}},
    {M::UpgradeFail, {"UpgradeFailScreen", false, false, 28}},
    {M::UpgradeReboot, {"UpgradeRebootScreen", false, false, 26}},
    {M::Shutdown, {"ShutdownScreen", false, false, 1}},
    {M::AboutKestle, {"AboutKestleScreen", false, false, 29}},
    {M::AboutBattery, {"AboutBatteryScreen", false, false, 29}},
    {M::AboutSensorHead, {"AboutSensorHeadScreen", false, false, 29}},
    {M::CalibrationConfirmed, {"CalibrationConfirmScreen", false, false, 26}},
    {M::CalibrationInProgress, {"CalibratingScreen", false, false, 26}},
    {M::CalibrationFinished, {"CalibratedScreen", false, false, 27}},
    {M::CalibrationFailed, {"CalibrationPrepFailScreen", false, false, 28}},
    {M::CalibrationPrepFailed, {"CalibrationFailScreen", false, false, 28}},
    {M::CurrentSensorCalibration, {"CurSensorCalibScreen", false, false, 29}},
    {M::LowBatteryPopup, {"PopupLowBatteryScreen", true, false, 35}},
    {M::KeyboardEdit, {"KeyboardEditScreen", false, false, 5}},
    {M::WiFiConnecting, {"WiFiConnectingScreen", false, false, 1}},
    {M::WiFiFail, {"WiFiFailScreen", false, false, 2}},
    {M::WifiSuccess, {"WiFiSuccessScreen", false, false, 27}},
    {M::TimezoneSelect, {"TimezoneSelect", false, false, 5}},
}};

}  // namespace

// A linear scan over the rows that returns the first match. A mode with no row gives nullopt
// rather than a default spec.
std::optional<ScreenSpec> SpecFor(tpdisplay::ScreenMode mode) {
  for (const row& r : kTable) {
    if (r.mode == mode) {
      return r.spec;
    }
  }
  return std::nullopt;
}

// For example, SensorAlarmPopup gives a top bar, no bottom bar and background 16. An unknown mode
// keeps FrameOptions' defaults for everything except the mode.
FrameOptions FrameFor(tpdisplay::ScreenMode mode) {
  const auto spec = SpecFor(mode);
  if (!spec) {
    return FrameOptions{.mode = mode};
  }
  return FrameOptions{.mode = mode,
                      .hasTopBar = spec->TopBar,
                      .hasBotBar = spec->BottomBar,
                      .bkgColour = spec->Background};
}

}  // namespace screens
