// The monitor's user-interface controller: between the measurement snapshot and the pixels.
// It owns the screens (built once), the shared bars, the pop-up queue, the alerts, the button
// dispatcher, the brightness and the canvas, and it is what the menu engine, the screens and
// the exit road call. It is also what data control (export and analogue-output notices),
// the upgrade manager (its questions and progress), the set-up web server (changed
// credentials) and the user settings (changed settings, the menu's state texts) reach.
//
// Threads: every method runs on the UI thread. Callers on other threads (the main loop, the
// set-up web server, setting writers) reach the display through the UI executor, which runs
// their call on the UI thread; the display itself takes no lock apart from the held-button
// record of the dispatcher, which any thread may read. So data control's event receiver, the
// upgrade manager's displayer, the web server's displayer and the setting listener are
// wrappers that post to the UI executor, never the display itself. The state texts the
// display registers with the configuration run on the thread that reads a state setting:
// the menu engine's, the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/dataControl/tpdataControl/tpdataControl.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "internal/ui/display/alertChecks.hpp"
#include "internal/ui/display/brightness.hpp"
#include "internal/ui/display/buttonActions.hpp"
#include "internal/ui/display/device.hpp"
#include "internal/ui/display/popupQueue.hpp"
#include "internal/ui/display/render.hpp"
#include "internal/ui/display/screenStore.hpp"
#include "internal/ui/display/screens/commonData.hpp"
#include "internal/ui/display/sensorDisplayData.hpp"
#include "internal/ui/sound/alertSound.hpp"
#include "internal/upgrade/tpupgrade/tpupgrade.hpp"

namespace display {

// The configuration as the parts of the display read it; one object serves every role
// (ConfigFor in configFor.hpp).
class configer : public screens::configer,
                 public alertChecksConfiger,
                 public lcdConfiger,
                 public displaySettingser {
 public:
  tpconfig::DisplayConfig DisplaySettings() const override = 0;
  tpconfig::SensorConfig SensorSettings() const override = 0;
  std::string LocaliseNum(const std::string& text) override = 0;
  std::string UserConfigStr(const std::string& key) override = 0;
  tpconfig::LcdConfig LcdSettings() const override = 0;

  // The settings menu's state texts (config::StateTextFn, config::SensorDisplayStateFn): a
  // later registration replaces an earlier one; empty functions unregister.
  using StateTextFn = std::function<std::string()>;
  using SensorDisplayStateFn = std::function<tpdisplay::SensorDisplayStateFlag(
      bool failed, bool warmingUp, bool calibrating, bool standby)>;
  virtual void RegisterGetMenuStateStrCallback(StateTextFn sensorHealth, StateTextFn alarms,
                                               StateTextFn units, StateTextFn analogue) = 0;
  virtual void RegisterGetSensorDisplayStateCallback(SensorDisplayStateFn fn) = 0;
};

// The display state of a channel from its status flags: the first one set of failed (4),
// calibrating (3), warming up (2) and standby (1), else healthy (0).
tpdisplay::SensorDisplayStateFlag SensorDisplayState(bool failed, bool warmingUp, bool calibrating,
                                                     bool standby);

// The alert sound as the alerts drive it (sound::AlertSound).
template <typename A>
class AlertSounderFor final : public alertSounder {
 public:
  explicit AlertSounderFor(A& a) : a_(a) {}
  void SetBuzzerByAlarmStage(internal::alarm::Stage stage, unsigned volume) override {
    a_.SetBuzzerByAlarmStage(stage, volume);
  }
  bool Silent() override { return a_.Silent(); }

 private:
  A& a_;
};

// The device services of the display and its screens; each must outlive the display.
struct Device {
  Sensorer& sensor;
  Sounder& sound;
  screens::sounder& screenSound;
  sound::patternDriver& alertDriver;
  USBer& usb;
  AQIer& aqi;
  AQIUpdater& aqiFeed;
  Powerer& power;
  powerViewer& discharging;
  screens::powerStater& powerStater;
  screens::sysInfoer& sysInfo;
  screens::netInfoer& net;
  screens::wifier& wifi;
  screens::serialNumber& serialNumber;
  screens::sensorProvider& sensorProvider;
  SensorStater& stats;
  screens::timezoneProvider& timezone;
  analogOutputter& analogOutput;  // data control
  wifiReseter& wifiReset;         // net comms
  // Runs the boot loader's environment tools for the upgrade flag (upgrade::RunnerCommander
  // over the application's command runner).
  tpupgrade::OSCommander& bootEnv;
};

// The rest of what the display is built from; each must outlive the display.
struct Deps {
  dbg::Logger& logger;
  configer& config;
  halLCDer& backlight;
  lcdUpdater& lcd;
  screens::Menuer& menu;
  screens::halStorager& storage;
  screenNumberer& marker;
  exiter& exit;
  Device device;
  const platform::Clock& clock = platform::DefaultClock();
};

class Display final : public screens::MenuDisplayer,
                      public tpdataControl::ExportActions,
                      public tpupgrade::displayer,
                      private buttonHost,
                      private popupScreener,
                      private setScreener,
                      private batteryStater,
                      private brightnessReseter,
                      private panelShower,
                      private shownSettinger,
                      private confirmDialogShowinger {
 public:
  // Registers with the menu engine and builds the shared bars, the pop-up queue, the alerts,
  // the brightness and the canvas; registers the menu's state texts with the configuration
  // (the destructor takes them back).
  explicit Display(Deps deps);
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
  ~Display() override;

  // Builds every screen, renders the splash screen once and builds the button dispatcher.
  void Init();
  // The brightness, the splash screen's logging line and the first switch (to the splash).
  void InitsComplete();
  // The one-second tick: screen work, the LCD, auto-dim.
  void Update();
  // The redraw after a button press; the description is logged when it changed.
  void UpdateFromUserInput();
  void ButtonPressed(buttons::ID id, int heldMs);
  void ButtonReleased(buttons::ID id);
  helpers::Error Close() { return {}; }

  // --- screens::MenuDisplayer ---
  bool ButtonIsPressed(buttons::ID id) override;
  void CloseConfirmDialog(const std::string& id) override;
  void DismissCurrentPopupScreen(buttons::ID id) override;
  void DoAboutBattery() override;
  void DoAboutKestle() override;
  void DoAboutSensorHead() override;
  // Asks the sensor manager for a zero calibration: refused, the failure screen (20);
  // accepted, the preparing screen (17) with the preparation deadline (calibrationWatch.cpp).
  void DoCalibrationStart() override;
  void DoKeyboard(const std::string& title, const std::string& inputLabel, bool alwaysValid,
                  std::function<void(const std::string&)> submit, std::function<void()> cancel,
                  screens::TextValidator validator, bool secretInput) override;
  void DoTimezoneSelect(const std::string& query) override;
  bool Navigate(buttons::ID id) override;
  // Also data control's notice: the analogue output's info bar (menuInfoBars.cpp).
  void OnAnalogOutChange() override;
  screens::MenuQueryAnswer OnQueryScreen(tpmenu::MenuQuery query,
                                         const screens::MenuQueryArg& arg) override;
  bool OnUpdateScreen(tpmenu::MenuAction action, const screens::MenuEditArgs& args) override;
  PopupShowing PopupScreenShowing() override;
  std::pair<std::string, helpers::Error> ResetAllAccessPtServices() override;
  bool ResetLCDBrightness() override;
  // Selects the row while the settings screen is current; on the span page (a row selected
  // and channels known) also the span info bar.
  void SelectItemOnCurrentScreen(const std::string& pageName, int index) override;
  tpsensor::SensorReadData SensorData() override;
  void SetScreen(const std::string& reason, tpdisplay::ScreenMode mode) override;
  void ShowConfirmDialog(const std::string& id, const std::string& message,
                         tpdisplay::DialogBtnOpts opts, std::function<void(bool)> result) override;
  void UpdateMenuContent() override;
  void UpdateMenuInfobar(const std::string& title, const std::vector<std::string>& lines,
                         const std::vector<float>& sizes, int colour, bool flag) override;
  void UpdateScreenTextData(tpdisplay::ScreenMode mode,
                            const std::vector<std::string>& texts) override;
  void ShowCurrentSensorCalib() override {}

  // --- tpdataControl::ExportActions (exportNotices.cpp): a dialog for each ---
  void OnStart(const std::string& format, const std::string& interval) override;
  void OnSuccess(const std::string& format, const std::string& interval, int logsExported) override;
  void OnFailure(const std::string& format, const std::string& interval,
                 const std::string& errorMessage) override;

  // --- tpupgrade::displayer (upgradeNotices.cpp) ---
  // The question with the version comparison (upgradeVersion.hpp) and two beeps.
  void UpgradeFileDetected(const std::string& version, std::function<void(bool)> answer) override;
  void UpgradeBootloaderDetected(const std::string& version,
                                 std::function<void(bool)> answer) override;
  // By the report's state: the progress screen (8), a dialog, the failure screen (11), the
  // success screen (9, whose Ok press calls done), or the current screen's progress.
  void UpdateUpgradeProgress(const tpupgrade::UpgradeProgress& progress,
                             std::function<void()> done) override;

  // The set-up web server's notice: the menu engine takes the new credentials.
  void WifiCredentialsChanged();
  // The screen manager's reaction to a changed user setting (settingChanges.cpp): the alarm
  // keys evaluate the alarms again with the last valid data, then the current screen
  // updates its items.
  void UserSettingChanged(const std::string& key);

  // The exit road's answer after a failed power-off: the screen work resumes on the summary.
  void RecoverFromFailedShutdown(bool answer);

  // For tests and the upgrade notices: the mode shown and the last image rendered.
  tpdisplay::ScreenMode CurrentMode() const { return store_.currentScreenMode(); }
  const QImage& LastImage() const { return lastImage_; }
  // For tests: the settings screen (null before Init).
  screens::SettingsMenuScreen* SettingsScreen() const { return store_.settingsScreen(); }
  // The upgrade-success screen's Ok press calls this (none: a warning is logged).
  void SetUpgradeProgressCallback(std::function<void()> fn) { upgradeCallback_ = std::move(fn); }

 private:
  // The switch itself.
  void setScreen(const std::string& reason, tpdisplay::ScreenMode mode) override;
  void screenIsChanging(tpdisplay::ScreenMode from, tpdisplay::ScreenMode to);
  // The screen-manager update: sensors, battery, Wi-Fi, USB, pop-ups, the current screen.
  void update();
  void updateSensorDisplays();
  // Renders the current screen, hands the image to the LCD and, with log, writes the
  // screen's description to the debug log when it changed.
  void updateExternalDisplays(bool log);
  std::string getScreenAsObject();
  // The time-zone screen's answers (menuServices.cpp).
  void timezoneChosen(const std::string& name);
  void timezoneLeft();
  // The zero-calibration watch of the sensor step (calibrationWatch.cpp): on the preparing
  // (17) and calibrating (18) screens, the sensor manager's state against the deadline.
  void checkForZeroCalibration();
  // The span page's info bar for its selected channel (menuInfoBars.cpp); only while the
  // settings screen is current and the selected row is a span row.
  static constexpr const char* kSpanPage = "Span Calibration";
  void setSpanCalibrationInfoBar(const tpdisplay::SensorDisplayData& disp);
  // The menu's state texts (stateTexts.cpp).
  void registerStateTexts();
  std::string sensorHealthText();
  std::string alarmsText();
  std::string unitsText();
  std::string analogueText();

  // --- buttonHost ---
  tpdisplay::ScreenMode currentScreenMode() override { return store_.currentScreenMode(); }
  screens::Screener* screen(tpdisplay::ScreenMode mode) override { return store_.screen(mode); }
  bool reshowAlerts() override { return alerts_.reshowAlerts(); }
  lcdBrightness& brightness() override { return brightness_; }
  bool poweringDown() override { return poweringDown_; }
  void setPoweringDown(bool on) override { poweringDown_ = on; }
  screens::Menuer& menu() override { return d_.menu; }
  void StandardBeep(int count) override { d_.device.sound.StandardBeep(count); }
  bool USBIsConnected() override { return d_.device.usb.IsConnected(); }
  void Reboot() override { d_.exit.Reboot(); }
  void Shutdown() override { d_.exit.Shutdown(); }
  std::string UserConfigStr(const std::string& key) override;
  helpers::Error SetUserConfigStr(const std::string& key, const std::string& value) override;
  tpconfig::DisplayConfig DisplaySettings() override { return d_.config.DisplaySettings(); }
  std::function<void()> upgradeProgressCallback() override { return upgradeCallback_; }
  helpers::Result<bool> CheckUpgradeAvailable() override;
  helpers::Error ResetUpgradeAvailable() override;

  // --- popupScreener ---
  screens::PopupAlarmScreen& alarmPopupScreen() override { return *store_.alarmPopupScreen(); }
  tpdisplay::ScreenMode currentScreenMode() const override { return store_.currentScreenMode(); }
  screens::PopupSensorWarningScreen& sensWarningPopupScreen() override {
    return *store_.sensWarningPopupScreen();
  }
  screens::PopupLowBatteryScreen& lowBatteryPopupScreen() override {
    return *store_.lowBatteryPopupScreen();
  }

  // --- batteryStater, panelShower: the shared bars ---
  void SetBatteryState(const tphalpower::PowerStatus& status) override;
  void ShowAlertFooter(bool show) override;
  void ShowTopbarIcon(images::IconID id, bool show) override;

  // --- shownSettinger: the value the settings screen shows (the stored one without it) ---
  std::string ShownSetting(const std::string& key) override;

  // --- confirmDialogShowinger: the menu engine's ---
  std::pair<bool, std::string> ConfirmDialogShowing() override {
    return d_.menu.ConfirmDialogShowing();
  }

  Deps d_;
  screens::ScnDataCommon commonData_;
  screenStore store_;
  sound::AlertSound alertBuzzer_;
  AlertSounderFor<sound::AlertSound> alertSounder_;
  dispPopupScrnMgr popups_;
  alertChecks alerts_;
  sensorSnapshots snapshots_;
  lcdBrightness brightness_;
  lcdCanvas canvas_;
  std::unique_ptr<dispBtnActions> buttons_;

  bool poweringDown_ = false;
  platform::SteadyTime calibrationTimeout_{};  // the deadline of the zero-calibration phase
  std::function<void()> upgradeCallback_;
  std::string previousDebugText_;
  QImage lastImage_;
};

}  // namespace display
