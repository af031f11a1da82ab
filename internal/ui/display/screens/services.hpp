// The services every screen receives, as the small interfaces the screens use, and the two
// interfaces between the screens, the display and the menu engine. The display builds one
// ScnIntfCommon and every screen keeps a copy; the providers outlive the screens.
//
// Nothing here holds state or a lock: the calls run on the caller's thread (the UI thread
// and the display's other callers).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/domain/buttons/buttons.hpp"
#include "internal/domain/timezone/timezone.hpp"
#include "internal/domain/wifi/wifi.hpp"
#include "internal/hal/halStorage/tphalStorage/tphalStorage.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"
#include "internal/ui/menu/tpmenu/tpmenu.hpp"
#include "internal/ui/sound/patternType.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace screens {

// The configuration and the user settings (config::Config).
class configer {
 public:
  virtual ~configer() = default;
  virtual tpconfig::AQIConfig AQISettings() const = 0;
  virtual std::string LumbraVersion() const = 0;
  virtual bool DatabaseIsOk() = 0;
  virtual tpconfig::DatabaseConfig DatabaseSettings() const = 0;
  virtual std::string DeLocalise(const std::string& key, const std::string& text) = 0;
  virtual tpconfig::DebugConfig DebugSettings() const = 0;
  virtual tpconfig::DisplayConfig DisplaySettings() const = 0;
  virtual tpconfig::LcdConfig LcdSettings() const = 0;
  // The number text in the user's number format (decimal mark).
  virtual std::string LocaliseNum(const std::string& text) = 0;
  virtual tpconfig::NetworkConfig NetworkSettings() const = 0;
  virtual std::string RawConfigStr(const std::string& key) = 0;
  virtual tpconfig::SensorConfig SensorSettings() const = 0;
  virtual void SetUserConfigOptions(const std::string& key, tpmenu::SettingOptInfo info) = 0;
  virtual helpers::Error SetUserConfigStr(const std::string& key, const std::string& value) = 0;
  virtual std::vector<tpmenu::SettingOptParams> SettingOptParams(
      const std::vector<std::string>& texts) = 0;
  // The time in the user's clock format, in the application's local zone.
  virtual std::string TimeInUserFormat(helpers::Time t) = 0;
  virtual void UpdateAllConfig() = 0;
  virtual std::vector<std::string> UserConfigOptions(const std::string& key) = 0;
  virtual std::string UserConfigStr(const std::string& key) = 0;
};

// The buzzer.
class sounder {
 public:
  virtual ~sounder() = default;
  virtual void Enable(sound::PatternType pattern) = 0;
  virtual void Disable(sound::PatternType pattern) = 0;
  virtual void StandardBeep(int count) = 0;
};

// The store's activity log.
class halStorager {
 public:
  virtual ~halStorager() = default;
  virtual helpers::Error LogUserActivity(const std::string& userID,
                                         tphalStorage::DBActivityType activity,
                                         const std::string& data) = 0;
};

// The Wi-Fi station.
class wifier {
 public:
  virtual ~wifier() = default;
  virtual bool Connected() = 0;
  virtual std::pair<wifi::ConnectionResult, helpers::Error> ReconfigurationResult() = 0;
  // Calls one of the three with the station's state: disconnected, connected without
  // internet, connected (signal strength in dBm).
  virtual void UpdateStatus(const std::function<void()>& disconnected,
                            const std::function<void()>& noInternet,
                            const std::function<void(double rssi)>& connected) = 0;
};

// The unit's serial numbers.
class serialNumber {
 public:
  virtual ~serialNumber() = default;
  virtual std::string Box() = 0;
  virtual std::string FCC() = 0;
  virtual std::string SOM() = 0;
};

// The sensor manager, as the screens use it.
class sensorProvider {
 public:
  virtual ~sensorProvider() = default;
  virtual void SetDesiredFanSpeed(unsigned speed, bool flag) = 0;
};

// The time-zone control.
class timezoneProvider {
 public:
  virtual ~timezoneProvider() = default;
  virtual std::vector<domain::timezone::Timezone> FilteredTimeZoneList(
      const std::string& query) = 0;
  virtual helpers::Error SetTimezone(const std::string& name) = 0;
};

class MenuDisplayer;

// What the screens and the display need of the menu engine (menu::Menu).
class Menuer {
 public:
  virtual ~Menuer() = default;
  virtual bool AllowButtonPressSound() = 0;
  // (allowed, answered) for a press of the button held for heldMs (0: the first press).
  virtual std::pair<bool, bool> CanProcessButtonPress(buttons::ID id, int heldMs) = 0;
  // Whether a confirm dialog shows, and its message.
  virtual std::pair<bool, std::string> ConfirmDialogShowing() = 0;
  virtual void DoButtonPressClick(bool held) = 0;
  virtual void HandleMenuBtnAction(buttons::ID id) = 0;
  // The current page's rows, shared with the menu: display flags the menu changes show the
  // next time the screen draws the rows. Null when the menu has no page.
  virtual std::shared_ptr<const tpmenu::PageContentCfg> MenuPageContent() = 0;
  virtual void MenuPageEnterCallBack(const std::string& pageName) = 0;
  // The selected row of the current page, -1 for none.
  virtual int MenuPageSelItem(bool adjust) = 0;
  virtual std::string MenuPageSelPurpose() = 0;
  virtual bool PowerBtnCanPowerDown() = 0;
  virtual void RegisterDisplay(MenuDisplayer* display) = 0;
  // The menu reads the buttons while the dialog shows and calls result with true (confirm)
  // or false (cancel).
  virtual void SetConfirmDialogShowing(const std::string& message, tpdisplay::DialogBtnOpts opts,
                                       std::function<void(bool)> result) = 0;
  // The dialog was closed without an answer from the menu (the display closed it): no
  // dialog shows any more.
  virtual void ConfirmDialogClosed() = 0;
  virtual void WifiCredentialsChanged() = 0;
};

// The argument of an edit action: for ValueChanged the value shown and the row's purpose,
// empty for the others.
struct MenuEditArgs {
  std::string Value;
  std::string Purpose;
};

// The argument of a query: for IsEditing a text that receives the purpose of the row being
// edited (may be null), for OnScreenSetting the setting's key.
struct MenuQueryArg {
  std::string Setting;
  std::string* Purpose = nullptr;
};

// A query's answer: a bool (IsEditing), a text (EditedValue), the on-screen setting
// (OnScreenSetting), or nothing from a screen that is not the menu.
struct MenuQueryAnswer {
  bool IsEditing = false;
  std::string Text;
  tpmenu::QryOnScreenSettingsResult Setting;
};

// A function that checks the text of an entry: no error when it is acceptable.
using TextValidator = std::function<helpers::Error(const std::string& text)>;

// What the menu engine needs of the display (display::Display).
class MenuDisplayer {
 public:
  virtual ~MenuDisplayer() = default;
  virtual bool ButtonIsPressed(buttons::ID id) = 0;
  virtual void CloseConfirmDialog(const std::string& id) = 0;
  virtual void DismissCurrentPopupScreen(buttons::ID id) = 0;
  virtual void DoAboutBattery() = 0;
  virtual void DoAboutKestle() = 0;
  virtual void DoAboutSensorHead() = 0;
  virtual void DoCalibrationStart() = 0;
  // The keyboard screen for a text. With secretInput (a password) the typed text never
  // appears in the screen description.
  virtual void DoKeyboard(const std::string& title, const std::string& inputLabel, bool alwaysValid,
                          std::function<void(const std::string&)> submit,
                          std::function<void()> cancel, TextValidator validator,
                          bool secretInput) = 0;
  virtual void DoTimezoneSelect(const std::string& query) = 0;
  virtual bool Navigate(buttons::ID id) = 0;
  virtual void OnAnalogOutChange() = 0;
  virtual MenuQueryAnswer OnQueryScreen(tpmenu::MenuQuery query, const MenuQueryArg& arg) = 0;
  virtual bool OnUpdateScreen(tpmenu::MenuAction action, const MenuEditArgs& args) = 0;
  struct PopupShowing {
    bool Showing = false;
    tpdisplay::ScreenMode Mode = tpdisplay::ScreenMode::Current;
    std::string ID;
  };
  virtual PopupShowing PopupScreenShowing() = 0;
  // The step that failed and its error; both empty when all went well.
  virtual std::pair<std::string, helpers::Error> ResetAllAccessPtServices() = 0;
  virtual bool ResetLCDBrightness() = 0;
  virtual void SelectItemOnCurrentScreen(const std::string& purpose, int index) = 0;
  virtual tpsensor::SensorReadData SensorData() = 0;
  virtual void SetScreen(const std::string& reason, tpdisplay::ScreenMode mode) = 0;
  virtual void ShowConfirmDialog(const std::string& id, const std::string& message,
                                 tpdisplay::DialogBtnOpts opts,
                                 std::function<void(bool)> result) = 0;
  virtual void UpdateMenuContent() = 0;
  virtual void UpdateMenuInfobar(const std::string& title, const std::vector<std::string>& lines,
                                 const std::vector<float>& sizes, int colour, bool flag) = 0;
  virtual void UpdateScreenTextData(tpdisplay::ScreenMode mode,
                                    const std::vector<std::string>& texts) = 0;
  virtual void ShowCurrentSensorCalib() = 0;
};

// The services of a screen. The pointers are not owned; any may be null in tests that do
// not need it, never in the program.
struct ScnIntfCommon {
  configer* Config = nullptr;
  Menuer* Menu = nullptr;
  sounder* Sound = nullptr;
  halStorager* Storage = nullptr;
  wifier* Wifi = nullptr;
  serialNumber* SerialNum = nullptr;
  sensorProvider* SensorProvider = nullptr;
  timezoneProvider* TimezoneProvider = nullptr;
};

}  // namespace screens
