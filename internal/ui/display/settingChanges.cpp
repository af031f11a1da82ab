// Changes made elsewhere that the display passes on: a changed user setting (the alarms for
// the alarm and index keys, then the current screen's items) and new Wi-Fi credentials from
// the set-up web page (to the menu engine).
#include <array>
#include <string>
#include <string_view>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/display.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

// The settings the alarms depend on.
constexpr std::array<std::string_view, 5> kAlarmKeys = {
    keys::kAQIOn, keys::kAQIIndex, keys::kAlarmActive, keys::kAlarmTrigLev, keys::kAlarmWarningLev};

}  // namespace

void Display::UserSettingChanged(const std::string& key) {
  for (const std::string_view alarmKey : kAlarmKeys) {
    if (key == alarmKey) {
      alerts_.checkForAlarms(snapshots_.lastValidDispData(), snapshots_.lastValidSensData());
      break;
    }
  }
  if (static_cast<int>(store_.currentScreenMode()) >= 1) {
    if (screens::Screener* s = store_.screen(store_.currentScreenMode())) {
      s->Updater().UpdateUserConfigItems(key);
    }
  }
}

void Display::WifiCredentialsChanged() {
  d_.menu.WifiCredentialsChanged();
}

}  // namespace display
