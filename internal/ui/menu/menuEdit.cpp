// Editing a value: the edit actions passed to the settings screen, the preview of a value
// while it changes on screen, and the end of an edit: the value stored with its activity
// row and its side effects, or, on cancel, the preview taken back. A value the store
// refuses is shown to the user and the row shows the stored value again.
#include <fmt/format.h>

#include <optional>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/menu/menu.hpp"
#include "vorrel/helpers/numbers.hpp"

namespace menu {

namespace keys = tpconfig::keys;

namespace {

using tpmenu::MenuAction;

// The value as a fan speed in Hz: an unsigned decimal number.
std::optional<unsigned> fanSpeed(const std::string& value) {
  const auto v = helpers::ParseUint(value, 10, 32);
  return v ? std::optional<unsigned>(static_cast<unsigned>(*v)) : std::nullopt;
}

}  // namespace

void Menu::settingsEditAction(tpmenu::MenuAction action, const screens::MenuEditArgs& args) {
  display_->OnUpdateScreen(action, args);
  switch (action) {
    case MenuAction::CancelEdit:
      editSettingsValueComplete(true);
      break;
    case MenuAction::AcceptEdit:
      editSettingsValueComplete(false);
      break;
    case MenuAction::ValueChanged:
      updateSettingSideEffects(args.Purpose, args.Value);
      break;
    case MenuAction::StartEdit:
      break;
  }
}

void Menu::updateSettingSideEffects(const std::string& purpose, const std::string& value) {
  if (purpose == keys::kAlarmVol) {
    const auto percent = tpmenu::AlarmVolumePercent(value);
    sound_.AlarmBeep(percent ? static_cast<unsigned>(*percent) : 0U);
  } else if (purpose == keys::kUnitsSTP) {
    PageList* p = currentPage();
    updateSTPInfobar(p != nullptr ? p->Name : std::string());
  } else if (purpose == keys::kButtonVolume) {
    DoButtonPressClick(false);
  } else if (purpose == keys::kCalibFanSpeed) {
    if (const auto speed = fanSpeed(value)) {
      sensor_.SetDesiredFanSpeed(*speed, false);
    }
  } else if (purpose == keys::kLCDBrightness) {
    display_->ResetLCDBrightness();
  }
}

void Menu::editSettingsValueComplete(bool cancelled) {
  const tpmenu::PageItemCfg* row = selectedRow();
  if (row == nullptr) {
    return;
  }
  const std::string purpose = row->Purpose;
  const bool fan = purpose == keys::kCalibFanSpeed;
  const std::string old = fan ? cancelFanSpeed_ : config_.UserConfigStr(purpose);
  const std::string shown = display_->OnQueryScreen(tpmenu::MenuQuery::EditedValue, {}).Text;

  // A refused write is shown, and the page drawn again from the stored values.
  const auto refused = [this](const helpers::Error& err) {
    showDialog("Setting not saved\n\n" + err.Message(), tpdisplay::DialogBtnOpts::PressOk);
    display_->UpdateMenuContent();
  };

  if (cancelled) {
    updateSettingSideEffects(purpose, old);
    if (fan && shown != old) {
      if (helpers::Error err = updateConfig(purpose, shown, old)) {
        refused(err);
      }
      if (const auto speed = fanSpeed(old)) {
        sensor_.SetDesiredFanSpeed(*speed, false);
      }
    }
    return;
  }
  if (shown == old) {
    return;
  }
  if (helpers::Error err = updateConfig(purpose, old, shown)) {
    // Ends as a cancel would: the preview goes back to the stored value.
    updateSettingSideEffects(purpose, old);
    refused(err);
    return;
  }

  if (fan) {
    cancelFanSpeed_ = shown;
    if (const auto speed = fanSpeed(shown)) {
      sensor_.SetDesiredFanSpeed(*speed, true);
    }
  } else if (purpose == keys::kWifiAccessPoint) {
    hotspotChanged(shown);
  } else if (purpose == keys::kWifiEnabled) {
    wifiSwitch(old, shown);
  } else if (purpose.find(keys::kSpan) != std::string::npos) {
    PageList* p = currentPage();
    display_->UpdateMenuInfobar(p != nullptr ? p->Name : std::string(), {}, {}, 37, true);
  }
}

helpers::Error Menu::updateConfig(const std::string& purpose, const std::string& oldValue,
                                  const std::string& newValue) {
  if (helpers::Error err = config_.SetUserConfigStr(purpose, newValue)) {
    logger_.Error("User-setting update error:", purpose, "'" + newValue + "'", err);
    return err;
  }
  // The activity log is a record only; a failure to write it changes nothing here.
  (void)dataControl_.LogUserActivity("", tphalStorage::DBActivityType::Setting,
                                     purpose + ";;" + oldValue + ";;" + newValue);
  return {};
}

void Menu::wifiSwitch(const std::string& oldValue, const std::string& shown) {
  const bool on = shown == "On";
  const char* state = on ? "ON" : "OFF";
  helpers::Error err = on ? wifi_.On() : wifi_.Off();
  if (!err) {
    return;
  }
  logger_.Error(fmt::format("error setting the wifi {}: {}", state, err));
  std::string message = std::string("Error setting\nthe Wi-Fi ") + state;
  if (helpers::Error back = updateConfig(keys::kWifiEnabled, shown, oldValue)) {
    message += "\n\nSetting not saved\n\n" + back.Message();
  }
  showDialog(message, tpdisplay::DialogBtnOpts::PressOk);
  display_->UpdateMenuContent();
}

}  // namespace menu
