// Clearing logs and settings: the question chosen by the buttons held when "Clear Logs" is
// chosen, the clears themselves with the settings a reset keeps, and clearing the Wi-Fi
// passwords. Each ends in a dialog with the outcome.
#include <array>
#include <utility>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/menu/menu.hpp"
#include "vorrel/helpers/strings.hpp"

namespace menu {

namespace keys = tpconfig::keys;

namespace {

using buttons::ID;
using Opts = tpdisplay::DialogBtnOpts;
using tphalStorage::ClearDataType;

// The settings a reset of the user settings keeps, in this order.
constexpr std::array<const char*, 3> kPreservedKeys = {keys::kCalibGain, keys::kSysMonName,
                                                       keys::kLanguage};

// The message with its line breaks as blanks, for the log.
std::string oneLine(std::string text) {
  // Turns each line break into one blank, so "\n\n" becomes two blanks.
  for (char& c : text) {
    if (c == '\n') {
      c = ' ';
    }
  }
  return text;
}

}  // namespace

// The buttons held at the moment "Clear Logs" is chosen pick the question. Right and Pwr together
// mean everything, Right alone the user settings, Pwr alone the ancillary logs, and neither the
// sensor logs. Only a confirm runs the clear, because showDialog calls onOk only on a true answer.
void Menu::askClearLogs() {
  const bool right = display_->ButtonIsPressed(ID::Right);
  const bool pwr = display_->ButtonIsPressed(ID::Pwr);
  if (right && pwr) {
    showDialog("RESET **EVERYTHING**\nTO FACTORY DEFAULTS?", Opts::CancelOrConfirm,
               [this] { clearWithResult(clearAction::Everything); });
  } else if (right) {
    showDialog("Reset all USER SETTINGS\nto factory defaults?\n\n(except Wi-Fi passwords)",
               Opts::CancelOrConfirm, [this] { clearWithResult(clearAction::Settings); });
  } else if (pwr) {
    showDialog("Please confirm clearing\nancillary logs...", Opts::CancelOrConfirm,
               [this] { clearWithResult(clearAction::ActivityLog); });
  } else {
    showDialog("Please confirm clearing\nthe sensor logs...", Opts::CancelOrConfirm,
               [this] { clearWithResult(clearAction::SensorLog); });
  }
}

// Clears one kind of data and shows the outcome. For a factory reset or a settings reset, both
// steps sit in one braced list, so both always run, left to right, and their errors are joined.
void Menu::clearWithResult(clearAction what) {
  helpers::Error err;
  std::string success;
  std::string failure;
  if (what == clearAction::Everything) {
    // The NoHint wait notice takes no Ok or Left answer. It is closed by its id before the outcome
    // dialog opens.
    showDialog("Resetting to factory defaults\nPlease wait...", Opts::NoHint, nullptr, "ClrInProg");
    err = helpers::Join({clearLogData(ClearDataType::ClearAll), clearNonDBSettings(true)});
    display_->CloseConfirmDialog("ClrInProg");
    success = "ALL data restored\nto factory defaults";
    failure = "An error occured\nrestoring factory defaults\n\n";
  } else if (what == clearAction::Settings) {
    err = helpers::Join({clearLogData(ClearDataType::ClearSettings), clearNonDBSettings(false)});
    success = "User Settings restored\nto factory defaults";
    failure = "An error occured\nresetting Settings\n\n";
  } else if (what == clearAction::ActivityLog) {
    err = clearLogData(ClearDataType::ClearActivityLog);
    success = "Ancillary logs cleared";
    failure = "Error clearing\nancillary log\n\n";
  } else {
    err = clearLogData(ClearDataType::ClearSensorLog);
    success = "Sensor logs cleared";
    failure = "Error clearing\nSensor logs\n\n";
  }
  // A failure text ends in a blank line followed by the error message. In the log it reads, for
  // example, "Error clearing Sensor logs  database is locked".
  const std::string message = err ? failure + err.Message() : success;
  if (err) {
    logger_.Error(oneLine(message));
  } else {
    logger_.Info(oneLine(message));
  }
  showDialog(message, Opts::PressOk);
}

// For a settings clear, the preserved keys that have a value are read first. They are written back
// after the clear, even when the clear failed, and a failed restore is only logged, never
// returned. The config is reloaded after ClearAll and ClearSettings.
helpers::Error Menu::clearLogData(tphalStorage::ClearDataType kind) {
  std::vector<std::pair<std::string, std::string>> kept;
  if (kind == ClearDataType::ClearSettings) {
    for (const char* key : kPreservedKeys) {
      if (auto value = dataControl_.SettingsValue(key)) {
        kept.emplace_back(key, *value);
      }
    }
  }
  helpers::Error err = dataControl_.ClearData(kind);
  if (err) {
    logger_.Error("ERROR clearing data:", tphalStorage::String(kind), err);
  }
  for (const auto& [key, value] : kept) {
    if (helpers::Error restore = dataControl_.SetSettingsValue(key, value)) {
      logger_.Error("Error restoring preserved data for setting:", key, value, restore);
    }
  }
  if (kind == ClearDataType::ClearAll || kind == ClearDataType::ClearSettings) {
    config_.UpdateAllConfig();
  }
  return err;
}

// The access point services are reset only on a factory reset, and only when the access point
// setting is "On".
helpers::Error Menu::clearNonDBSettings(bool withHotspot) {
  if (withHotspot && config_.UserConfigStr(keys::kWifiAccessPoint) == "On") {
    display_->ResetAllAccessPtServices();
  }
  return config_.ClearNonDBSettings(withHotspot);
}

void Menu::clearCredentials() {
  helpers::Error err = wifi_.ClearWifiCredentials(true);
  // This is reported whether or not the clear succeeded.
  UserSettingChanged(keys::kWifiClearPassword);
  const std::string message =
      err ? "Error clearing\nWi-Fi passwords\n\n" + err.Message() : "Wi-Fi Passwords\ncleared ok";
  if (err) {
    logger_.Error(oneLine(message));
  } else {
    logger_.Info(oneLine(message));
  }
  showDialog(message, Opts::PressOk);
}

}  // namespace menu
