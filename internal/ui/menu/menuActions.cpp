// What a chosen row does (its purpose), the keyboards for the time-zone search and the
// Wi-Fi password, the export question and the button clicks.
#include <array>
#include <string_view>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/menu/menu.hpp"

namespace menu {

namespace keys = tpconfig::keys;

namespace {

using Opts = tpdisplay::DialogBtnOpts;
using tpdisplay::ScreenMode;

// These are the only interval texts the export accepts. Any other stored value is shown and
// exported as "All logs".
constexpr std::array<std::string_view, 9> kExportIntervals = {
    "Today",         "Today and Yesterday", "Last Week", "Last 2 Weeks", "Last Month",
    "Last 2 Months", "Last 6 Months",       "Last Year", "All logs"};

}  // namespace

// Each purpose is compared in turn and the first match runs. A purpose that matches nothing is
// only logged. Network rows are recognized by NameIn, and a row whose extracted SSID is empty does
// nothing.
void Menu::handleMenuPurpose(const std::string& purpose) {
  logger_.Info("USER selected menu action", purpose);
  if (purpose == keys::kLCDAutoDim || purpose == keys::kLCDBrightness) {
    // The result of ResetLCDBrightness is ignored.
    display_->ResetLCDBrightness();
  } else if (purpose == keys::kButtonVolume) {
    // Choosing the volume row plays one unheld click at the volume now on screen.
    DoButtonPressClick(false);
  } else if (purpose == keys::kAboutKestle) {
    display_->DoAboutKestle();
  } else if (purpose == keys::kAboutBattery) {
    display_->DoAboutBattery();
  } else if (purpose == keys::kAboutSensorHead) {
    display_->DoAboutSensorHead();
  } else if (purpose == keys::kCalibRezero) {
    showDialog("Ready for\nZero Calibration? ", Opts::CancelOrConfirm,
               [this] { display_->DoCalibrationStart(); });
  } else if (purpose == keys::kClearSensLogs) {
    askClearLogs();
  } else if (purpose == keys::kExportSensLogs) {
    exportSensorLogs();
  } else if (purpose == keys::kSystemTimezone) {
    timezoneKeyboard();
  } else if (purpose == keys::kWifiClearPassword) {
    showDialog("Please confirm clearing\nall Wi-Fi Passwords...", Opts::CancelOrConfirm,
               [this] { clearCredentials(); });
  } else if (const auto ssid = keys::NameIn(keys::kWifiSelectNetworks, purpose);
             ssid && !ssid->empty()) {
    passwordKeyboard(std::string(*ssid));
  }
}

void Menu::exportSensorLogs() {
  // Format and interval are kept in members at question time. The confirm callback therefore
  // exports what the dialog named, even if the settings change before the answer.
  exportFormat_ = config_.UserConfigStr(keys::kExportSensLogsFormat);
  exportInterval_ = config_.UserConfigStr(keys::kExportSensLogsInterval);
  bool known = false;
  for (std::string_view i : kExportIntervals) {
    known = known || i == exportInterval_;
  }
  if (!known) {
    exportInterval_ = "All logs";
  }
  // The start is fixed when the question is asked. For example, with the clock at 2023-11-14
  // 22:13:20 UTC, "Today" starts at 1'699'920'000 s, so a late answer does not move it.
  exportStartUTC_ = tpmenu::SensDataExportInterval{exportInterval_}.StartTimeUTC(clock_.Now());
  // "All logs" gets no start line. Other intervals add a line such as "\n(starting November
  // 07/2023)".
  const std::string start =
      exportInterval_ == "All logs"
          ? std::string()
          : "\n(starting " + helpers::FormatLocal(exportStartUTC_, "January 02/2006") + ")";
  showDialog("Confirm Export to " + exportFormat_ + "\nFor: " + exportInterval_ + start +
                 "\n\nNote: Any existing exported\n" + exportFormat_ + " files will be deleted\n",
             Opts::CancelOrConfirm,
             [this] { dataControl_.ExportData(exportFormat_, exportInterval_, exportStartUTC_); });
}

void Menu::timezoneKeyboard() {
  // A submitted text goes to DoTimezoneSelect as the search text. Cancel returns to the
  // SysTimeZone settings screen. The validator accepts every text.
  display_->DoKeyboard(
      "System: Time Zone", "City/TZ", false,
      [this](const std::string& text) { display_->DoTimezoneSelect(text); },
      [this] { display_->SetScreen("SysTimeZone", ScreenMode::Settings); },
      [](const std::string&) { return helpers::Error(); }, false);
}

void Menu::passwordKeyboard(const std::string& ssid) {
  // The member is copied so that a null validator can be replaced by an accept-all one without
  // changing the menu's own; the keyboard always gets a callable validator.
  screens::TextValidator validator = passwordValidator_;
  if (!validator) {
    validator = [](const std::string&) { return helpers::Error(); };
  }
  display_->DoKeyboard(
      ssid, "Password", true,
      [this, ssid](const std::string& password) {
        // The connecting screen shows the SSID before credentials are stored. A failure is only
        // logged, and the screen stays on the connecting mode.
        display_->UpdateScreenTextData(ScreenMode::WiFiConnecting, {ssid});
        display_->SetScreen("DoKeyboard", ScreenMode::WiFiConnecting);
        if (helpers::Error err = wifi_.SetWifiCredentials(ssid, password, true)) {
          logger_.Error("setting wifi credentials:", err);
        }
      },
      [this] { display_->SetScreen("DoKeyboard", ScreenMode::Settings); }, std::move(validator),
      true);
}

bool Menu::AllowButtonPressSound() {
  // This is false only while the button-volume row itself is being edited.
  std::string purpose;
  return !(isEditing(&purpose) && purpose == keys::kButtonVolume);
}

void Menu::DoButtonPressClick(bool held) {
  // The volume is read from the screen, not from the stored setting, so while the row is edited
  // the click uses the dialled value. In the tests, "Very High" gives level 4.
  const std::string shown =
      display_->OnQueryScreen(tpmenu::MenuQuery::OnScreenSetting, {.Setting = keys::kButtonVolume})
          .Setting.Value;
  sound_.ExecButtonPressClick(static_cast<int>(tpmenu::StringToButtonVolume(shown)), held);
}

}  // namespace menu
