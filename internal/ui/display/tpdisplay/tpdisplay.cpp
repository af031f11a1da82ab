/*
 * Gives the display's enums their text by looking up each value as a position in a fixed table
 * through helpers::TableText, with a fallback text per enum. Values outside a table, such as −1 or
 * 30 for a screen, get the fallback.
 */
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"

#include <array>
#include <cstddef>

#include "vorrel/helpers/text.hpp"

namespace tpdisplay {
namespace {

// The position must equal the ScreenMode number, with entry 0 for Current and 30 entries for modes
// 0 to 29. A new mode needs both a new entry here and a larger array size.
constexpr std::array<std::string_view, 30> kScreenNames = {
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

// Ordered by SensorDisplayStateFlag value, from Healthy (0) to Failed (4).
constexpr std::array<std::string_view, 5> kStateFlagTexts = {"Healthy", "Standby", "Warming-Up",
                                                             "Calibrating", "FAILED"};

// Position 0 is NoHint, so it maps to the empty text.
constexpr std::array<std::string_view, 3> kHints = {"", "Press Ok to continue",
                                                    "LEFT: Cancel   OK: Confirm"};

}  // namespace

std::string_view String(ScreenMode m) {
  return helpers::TableText(kScreenNames, m, "-?-");
}

std::string_view String(SensorDisplayStateFlag f) {
  return helpers::TableText(kStateFlagTexts, f, "?");
}

// The fallback is also empty, so NoHint and any unknown value give the same empty hint.
std::string_view HintText(DialogBtnOpts opts) {
  return helpers::TableText(kHints, opts, "");
}

}  // namespace tpdisplay
