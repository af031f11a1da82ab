/*
 * Builds every screen once into a map keyed by the mode each screen reports, and keeps raw
 * pointers to the three pop-up screens the map owns. Lookups by mode fall back to the sensor
 * summary's screen. The menu's screens are found by mode and checked by type, and the stored modes
 * can be listed in map order. Lookups give null until prepareScreens or add has stored screens.
 */
#include "internal/ui/display/screenStore.hpp"

#include "internal/ui/display/screens/aboutSensorHead.hpp"
#include "internal/ui/display/screens/calibrationInfoScreens.hpp"
#include "internal/ui/display/screens/calibrationTable.hpp"
#include "internal/ui/display/screens/infoScreens.hpp"
#include "internal/ui/display/screens/sensorAQI.hpp"
#include "internal/ui/display/screens/sensorDetails.hpp"
#include "internal/ui/display/screens/sensorSummary.hpp"
#include "internal/ui/display/screens/upgradeScreens.hpp"
#include "internal/ui/display/screens/wifiScreens.hpp"

namespace display {

namespace {

using M = tpdisplay::ScreenMode;

}  // namespace

bool IsModeWithoutActivityRow(M mode) {
  return mode == M::UpgradeReboot || mode == M::Shutdown || mode == M::Background;
}

void screenStore::prepareScreens(const screens::ScreenDeps& d, const screenServices& s) {
  using namespace screens;
  // Each screen is filed under the mode it reports itself, so this order does not decide the map's
  // order. A later screen reporting a mode already stored replaces the earlier one.
  add(std::make_unique<SplashScreen>(d));
  add(std::make_unique<SensorDetailsScreen>(d));
  add(std::make_unique<SensorSummaryInfoScreen>(d));
  add(std::make_unique<SensorAQIScreen>(d));
  // The raw pointer is taken before the unique_ptr is moved into the map. After the move, alarm is
  // empty and the map owns the screen.
  auto alarm = std::make_unique<PopupAlarmScreen>(d, *s.buzzer);
  alarmPopup_ = alarm.get();
  add(std::move(alarm));
  auto warning = std::make_unique<PopupSensorWarningScreen>(d);
  sensWarningPopup_ = warning.get();
  add(std::move(warning));
  add(std::make_unique<UpgradeProgressScreen>(d));
  add(std::make_unique<UpgradeSuccessScreen>(d));
  add(std::make_unique<UpgradeBootSuccessScreen>(d));
  add(std::make_unique<UpgradeFailScreen>(d));
  add(std::make_unique<UpgradeRebootScreen>(d));
  add(std::make_unique<ShutdownScreen>(d));
  add(std::make_unique<SettingsMenuScreen>(d));
  add(std::make_unique<AboutKestleScreen>(d, *s.sysInfo, *s.net));
  add(std::make_unique<AboutBatteryScreen>(d, *s.power));
  add(std::make_unique<AboutSensorHeadScreen>(d));
  add(std::make_unique<CalibrationConfirmScreen>(d));
  add(std::make_unique<CalibratingScreen>(d));
  add(std::make_unique<CalibratedScreen>(d));
  add(std::make_unique<CalibrationPrepFailScreen>(d));
  add(std::make_unique<CalibrationFailScreen>(d));
  add(std::make_unique<CurSensorCalibScreen>(d));
  auto battery = std::make_unique<PopupLowBatteryScreen>(d);
  lowBatteryPopup_ = battery.get();
  add(std::move(battery));
  add(std::make_unique<WiFiConnectingScreen>(d));
  add(std::make_unique<WiFiFailScreen>(d));
  add(std::make_unique<WiFiSuccessScreen>(d));
  add(std::make_unique<KeyboardEditScreen>(d));
  add(std::make_unique<TimezoneSelect>(d, s.timezoneChosen, s.timezoneLeft));
  // The mode is reset to -1 after building, so the first switch to any mode is seen as a change.
  m_ = static_cast<M>(-1);
}

void screenStore::add(std::unique_ptr<screens::Screener> screen) {
  const M mode = screen->Mode();
  // operator[] replaces, and so destroys, any screen already stored under this mode.
  screens_[mode] = std::move(screen);
}

// A mode without a screen falls back to SensorSummary, and the result is null only if that is
// missing too. For example, mode -1, the value before the first switch, gives the summary screen.
screens::Screener* screenStore::screen(M mode) const {
  auto it = screens_.find(mode);
  if (it == screens_.end()) {
    it = screens_.find(M::SensorSummary);
  }
  return it != screens_.end() ? it->second.get() : nullptr;
}

namespace {

// The screen stored under the mode when it is of type T.
template <typename T>
T* screenOfType(const std::map<M, std::unique_ptr<screens::Screener>>& screens, M mode) {
  auto it = screens.find(mode);
  // dynamic_cast gives null when the screen stored under the mode is of another type, for example
  // a test double.
  return it != screens.end() ? dynamic_cast<T*>(it->second.get()) : nullptr;
}

}  // namespace

screens::SettingsMenuScreen* screenStore::settingsScreen() const {
  return screenOfType<screens::SettingsMenuScreen>(screens_, M::Settings);
}

screens::KeyboardEditScreen* screenStore::keyboardScreen() const {
  return screenOfType<screens::KeyboardEditScreen>(screens_, M::KeyboardEdit);
}

screens::TimezoneSelect* screenStore::timezoneScreen() const {
  return screenOfType<screens::TimezoneSelect>(screens_, M::TimezoneSelect);
}

// std::map iterates its keys in ascending order, so the modes come out sorted by their numeric
// value.
std::vector<M> screenStore::screenList() const {
  std::vector<M> modes;
  modes.reserve(screens_.size());
  for (const auto& [mode, screen] : screens_) {
    modes.push_back(mode);
  }
  return modes;
}

}  // namespace display
