// Rows that follow other settings: Wi-Fi switching and its rows, the stored Wi-Fi
// credentials and the analogue-output levels.
#include <fmt/format.h>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/menu/menu.hpp"

namespace menu {

namespace keys = tpconfig::keys;

namespace {

using tpmenu::MenuDispFlag;

MenuDispFlag enabledIf(bool enabled) {
  return enabled ? MenuDispFlag::Shown : MenuDispFlag::Disabled;
}

}  // namespace

void Menu::UserSettingChanged(const std::string& key) {
  if (key.empty()) {
    for (const char* k : {keys::kWifiEnabled, keys::kWifiClearPassword, keys::kAnalogChannel}) {
      UserSettingChanged(k);
    }
    return;
  }
  if (key == keys::kWifiEnabled) {
    const std::string value = config_.UserConfigStr(key);
    const bool on = value == "On";
    if (helpers::Error err = on ? wifi_.On() : wifi_.Off()) {
      logger_.Error(fmt::format("error setting the wifi {} in UserSettingChanged: {}",
                                on ? "ON" : "OFF", err));
    }
    const MenuDispFlag flag = enabledIf(value != "Off");
    setItemDispFlag(keys::kWifiAccessPoint, flag);
    setItemDispFlag(keys::kWifiViewNetworks, flag);
  } else if (key == keys::kWifiClearPassword) {
    const bool stored = wifi_.CredentialsDefined();
    setItemDispFlag(key, enabledIf(stored));
    PageList* p = currentPage();
    if (!stored && p != nullptr && p->Name == "Wi-Fi") {
      if (const auto [moved, selection] = scrollToNextEnabledItem(); moved) {
        display_->SelectItemOnCurrentScreen("Wi-Fi", selection);
      }
    }
  } else if (key == keys::kAnalogChannel) {
    const MenuDispFlag flag = enabledIf(config_.UserConfigStr(key) != "None");
    setItemDispFlag(keys::kAnalog0VLevel, flag);
    setItemDispFlag(keys::kAnalog5VLevel, flag);
  }
}

void Menu::setItemDispFlag(const std::string& purpose, tpmenu::MenuDispFlag flag) {
  tpmenu::PageItemCfg* tableRow = config_.FindConfigMenuItemForPurpose(purpose);
  if (tableRow != nullptr && tableRow->DispFlag == MenuDispFlag::Hidden) {
    // A row the table leaves out (the hot-spot switch) joins the menu once a setting
    // decides whether it is usable.
    SetMenuItemDispFlag(purpose, flag);
  } else if (tableRow != nullptr) {
    // The table row keeps the flag too: every rebuild of the pages starts from the table.
    tableRow->DispFlag = flag;
  }
  for (PageList& p : mainMenu_.pages) {
    for (tpmenu::PageItemCfg& row : p.pgContentCfg->PageItems) {
      if (row.Purpose == purpose) {
        row.DispFlag = flag;
      }
    }
  }
  logger_.Debug("Menu item", purpose, flag == MenuDispFlag::Shown ? "enabled" : "disabled");
}

void Menu::WifiCredentialsChanged() {
  UserSettingChanged(keys::kWifiClearPassword);
}

}  // namespace menu
