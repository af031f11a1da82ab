// The table of screens by mode: every screen is built once by prepareScreens and lives as
// long as the store; the store also knows which mode is current.
//
// UI thread only (the display runs every caller there); no lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/ui/display/screens/aboutBattery.hpp"
#include "internal/ui/display/screens/aboutKestle.hpp"
#include "internal/ui/display/screens/baseScreens.hpp"
#include "internal/ui/display/screens/keyboardEdit.hpp"
#include "internal/ui/display/screens/popupScreens.hpp"
#include "internal/ui/display/screens/screener.hpp"
#include "internal/ui/display/screens/settingsMenu.hpp"
#include "internal/ui/display/screens/timezoneSelect.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"

namespace display {

// The device services some screens need beyond the common record; each must outlive the
// store.
struct screenServices {
  screens::sysInfoer* sysInfo = nullptr;
  screens::netInfoer* net = nullptr;
  screens::powerStater* power = nullptr;
  screens::Silenter* buzzer = nullptr;
  // The time-zone screen's two answers: a zone chosen (empty: left without one) and Left.
  std::function<void(const std::string&)> timezoneChosen;
  std::function<void()> timezoneLeft;
};

// The modes whose switch writes no activity row: upgrade reboot, shutdown, background.
bool IsModeWithoutActivityRow(tpdisplay::ScreenMode mode);

class screenStore {
 public:
  // Builds every screen of the program and makes the current mode -1, so that the first
  // switch always takes place.
  void prepareScreens(const screens::ScreenDeps& deps, const screenServices& services);
  // Stores a screen under its own mode (replacing one there).
  void add(std::unique_ptr<screens::Screener> screen);

  // The screen of the mode; a mode without a screen gives the sensor summary's; null when
  // the store is empty.
  screens::Screener* screen(tpdisplay::ScreenMode mode) const;
  // Every mode that has a screen.
  std::vector<tpdisplay::ScreenMode> screenList() const;

  tpdisplay::ScreenMode currentScreenMode() const { return m_; }
  void setScreenMode(tpdisplay::ScreenMode mode) { m_ = mode; }

  // The three pop-up screens (null before prepareScreens).
  screens::PopupAlarmScreen* alarmPopupScreen() const { return alarmPopup_; }
  screens::PopupSensorWarningScreen* sensWarningPopupScreen() const { return sensWarningPopup_; }
  screens::PopupLowBatteryScreen* lowBatteryPopupScreen() const { return lowBatteryPopup_; }
  // The menu's screens by type (null before prepareScreens or when a test replaced them).
  screens::SettingsMenuScreen* settingsScreen() const;
  screens::KeyboardEditScreen* keyboardScreen() const;
  screens::TimezoneSelect* timezoneScreen() const;

 private:
  std::map<tpdisplay::ScreenMode, std::unique_ptr<screens::Screener>> screens_;
  tpdisplay::ScreenMode m_ = static_cast<tpdisplay::ScreenMode>(-1);
  screens::PopupAlarmScreen* alarmPopup_ = nullptr;
  screens::PopupSensorWarningScreen* sensWarningPopup_ = nullptr;
  screens::PopupLowBatteryScreen* lowBatteryPopup_ = nullptr;
};

}  // namespace display
