#include "internal/ui/display/buttonActions.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "internal/config/tpconfig/settingKeys.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

using buttons::ID;
using tpdisplay::ScreenMode;

// The buttons the action table knows.
bool isNavButton(ID id) {
  switch (id) {
    case ID::Left:
    case ID::Right:
    case ID::Up:
    case ID::Down:
    case ID::Ok:
      return true;
    default:
      return false;
  }
}

bool isSensorScreen(ScreenMode m) {
  return m == ScreenMode::SensorDetails || m == ScreenMode::SensorSummary ||
         m == ScreenMode::SensorAQI;
}

// --- The action table ----------------------------------------------------------------
// What a navigation button does on a screen, by the screen's mode. A mode in the table takes
// every navigation button (a handler may do nothing with some); a mode not in it leaves them
// to the screen.

// A navigation button on the screen of mode.
struct TableEvent {
  buttonHost& host;
  dbg::Logger& logger;
  ScreenMode mode;
  ID id;
};
using TableHandler = void (*)(const TableEvent&);

// Left or Right on the summary or AQI screen: the next sensor screen.
void sensorScroll(buttonHost& host, ScreenMode mode, ID id) {
  screens::Screener* cur = host.screen(mode);
  if (cur == nullptr || !cur->Updater().SupportsLRNavigation()) {
    return;
  }
  std::optional<ssss> next = LRNavigation(mode, id);
  if (!next) {
    return;
  }
  // With the AQI screen off, skip over it: go where Left or Right leads from it.
  if (next->nextScrn == ScreenMode::SensorAQI && host.UserConfigStr(keys::kAQIOn) == "Off") {
    next = LRNavigation(ScreenMode::SensorAQI, id);
  }
  if (next->resetLRNavCode != 0) {
    if (screens::Screener* target = host.screen(next->nextScrn)) {
      target->Updater().ResetLRNavigation(next->resetLRNavCode);
    }
  }
  host.setScreen("action.SensorScroll", next->nextScrn);
}

// Left or Right on the details screen: the next channel, or the next sensor screen past the
// first or last one.
void detailsScroll(buttonHost& host, ID id) {
  screens::Screener* details = host.screen(ScreenMode::SensorDetails);
  if (details == nullptr || !details->Updater().ShowNextSensor(id == ID::Right)) {
    return;
  }
  // Past the first channel (Left) to the AQI screen when it is on; past the last (Right),
  // or past the first with the AQI screen off, to the summary.
  if (id == ID::Left && host.UserConfigStr(keys::kAQIOn) == "On") {
    host.setScreen("action.LastNonDetail", ScreenMode::SensorAQI);
  } else {
    host.setScreen("action.FirstNonDetail", ScreenMode::SensorSummary);
  }
}

void splashAction(const TableEvent& e) {
  // A failed check counts as a flag that is not set.
  const helpers::Result<bool> flag = e.host.CheckUpgradeAvailable();
  if (flag.has_value() && *flag) {
    e.host.setScreen("upgradeAvailable", ScreenMode::UpgradeBootSuccess);
  } else {
    e.host.setScreen("action.Splash", ScreenMode::SensorSummary);
  }
}

// The details, summary and AQI screens: Up shows the dismissed alerts again, Left and Right
// scroll.
void sensorScreenAction(const TableEvent& e) {
  if (e.id == ID::Up) {
    e.host.reshowAlerts();
  } else if (e.id == ID::Left || e.id == ID::Right) {
    if (e.mode == ScreenMode::SensorDetails) {
      detailsScroll(e.host, e.id);
    } else {
      sensorScroll(e.host, e.mode, e.id);
    }
  }
}

// The button is taken and does nothing: the pop-ups dismiss themselves, and the screens of a
// running job wait for it.
void ignoreAction(const TableEvent&) {
}

void settingsAction(const TableEvent& e) {
  e.host.menu().HandleMenuBtnAction(e.id);
}

void upgradeSuccessAction(const TableEvent& e) {
  e.host.setScreen("action.UpdgradeReboot", ScreenMode::UpgradeReboot);
  const std::function<void()> cb = e.host.upgradeProgressCallback();
  if (cb) {
    cb();
  } else {
    e.logger.Warning("Upgrade 'success callback' to REBOOT is not set");
  }
}

void upgradeBootSuccessAction(const TableEvent& e) {
  // A failed clear leaves the flag: this screen comes again after the next splash.
  (void)e.host.ResetUpgradeAvailable();
  e.host.setScreen("action.UpgradeBootSuccess", ScreenMode::SensorSummary);
}

// Up and Down check the internet and the local gateway; the other buttons go back to the
// settings.
void aboutKestleAction(const TableEvent& e) {
  if (e.id == ID::Up || e.id == ID::Down) {
    if (screens::Screener* about = e.host.screen(ScreenMode::AboutKestle)) {
      if (e.id == ID::Up) {
        about->Updater().DoGatewayPing("Remote Internet", kRemotePingTarget);
      } else {
        about->Updater().DoGatewayPing("Local Gateway", "");
      }
    }
  } else {
    e.host.setScreen("action.AboutKestle", ScreenMode::Settings);
  }
}

void calibrationDoneAction(const TableEvent& e) {
  e.host.setScreen("action.Calibrate", ScreenMode::Settings);
}

void wifiDoneAction(const TableEvent& e) {
  e.host.setScreen("action.Wifi", ScreenMode::Settings);
}

struct TableEntry {
  ScreenMode mode;
  TableHandler handle;
};

constexpr std::array kActionTable{
    TableEntry{ScreenMode::Splash, splashAction},
    TableEntry{ScreenMode::SensorDetails, sensorScreenAction},
    TableEntry{ScreenMode::SensorSummary, sensorScreenAction},
    TableEntry{ScreenMode::SensorAQI, sensorScreenAction},
    TableEntry{ScreenMode::SensorAlarmPopup, ignoreAction},
    TableEntry{ScreenMode::WarningPopup, ignoreAction},
    TableEntry{ScreenMode::LowBatteryPopup, ignoreAction},
    TableEntry{ScreenMode::Settings, settingsAction},
    TableEntry{ScreenMode::UpgradeProgress, ignoreAction},
    TableEntry{ScreenMode::UpgradeSuccess, upgradeSuccessAction},
    TableEntry{ScreenMode::UpgradeBootSuccess, upgradeBootSuccessAction},
    TableEntry{ScreenMode::UpgradeFail,
               [](const TableEvent& e) {
                 e.host.setScreen("action.UpgradeFail", ScreenMode::SensorSummary);
               }},
    TableEntry{ScreenMode::UpgradeReboot, ignoreAction},
    TableEntry{ScreenMode::Shutdown, ignoreAction},
    TableEntry{ScreenMode::WiFiConnecting, ignoreAction},
    TableEntry{ScreenMode::AboutKestle, aboutKestleAction},
    TableEntry{
        ScreenMode::AboutBattery,
        [](const TableEvent& e) { e.host.setScreen("action.AboutBat", ScreenMode::Settings); }},
    TableEntry{ScreenMode::AboutSensorHead,
               [](const TableEvent& e) {
                 e.host.setScreen("action.AboutSens", e.id == ID::Right
                                                          ? ScreenMode::CurrentSensorCalibration
                                                          : ScreenMode::Settings);
               }},
    TableEntry{ScreenMode::CalibrationConfirmed, ignoreAction},
    TableEntry{ScreenMode::CalibrationInProgress, ignoreAction},
    TableEntry{ScreenMode::CalibrationFinished, calibrationDoneAction},
    TableEntry{ScreenMode::CalibrationFailed, calibrationDoneAction},
    TableEntry{ScreenMode::CalibrationPrepFailed, calibrationDoneAction},
    TableEntry{ScreenMode::CurrentSensorCalibration,
               [](const TableEvent& e) {
                 e.host.setScreen("action.CurSensCalib", e.id == ID::Left
                                                             ? ScreenMode::AboutSensorHead
                                                             : ScreenMode::Settings);
               }},
    TableEntry{ScreenMode::WiFiFail, wifiDoneAction},
    TableEntry{ScreenMode::WifiSuccess, wifiDoneAction},
};

// The handler of mode's buttons; null for a mode that is not in the table.
TableHandler tableHandler(ScreenMode mode) {
  const auto it = std::find_if(kActionTable.begin(), kActionTable.end(),
                               [mode](const TableEntry& entry) { return entry.mode == mode; });
  return it == kActionTable.end() ? nullptr : it->handle;
}

}  // namespace

std::optional<ssss> LRNavigation(ScreenMode mode, ID id) {
  if (mode == ScreenMode::SensorSummary) {
    if (id == ID::Left) return ssss{ScreenMode::SensorDetails, -1};
    if (id == ID::Right) return ssss{ScreenMode::SensorAQI, 0};
  } else if (mode == ScreenMode::SensorAQI) {
    if (id == ID::Left) return ssss{ScreenMode::SensorSummary, 0};
    if (id == ID::Right) return ssss{ScreenMode::SensorDetails, 1};
  }
  return std::nullopt;
}

dispBtnActions::dispBtnActions(buttonHost& host, dbg::Logger& logger)
    : host_(host), logger_(logger) {
  for (ID id : {ID::Left, ID::Right, ID::Up, ID::Down, ID::Ok, ID::Pwr}) {
    btnFlags_[id] = btnHoldFlags{};
  }
}

bool dispBtnActions::ButtonIsPressed(ID id) const {
  std::lock_guard lock(pressedM_);
  return pressedButtons_.contains(id);
}

void dispBtnActions::ButtonPressed(ID id, int ms) {
  {
    std::lock_guard lock(pressedM_);
    pressedButtons_.insert(id);
  }
  screens::Menuer& menu = host_.menu();
  const bool allowSound = menu.AllowButtonPressSound();
  if (ms == 0 && allowSound) {
    menu.DoButtonPressClick(false);
  }
  // Any button but Pwr wakes a dimmed LCD; the press that wakes it does nothing else.
  if (id != ID::Pwr && host_.ResetLCDBrightness()) {
    return;
  }
  if (!menu.CanProcessButtonPress(id, ms).first) {
    if (ms == 0) {
      logger_.Info("Button press ignored:", buttons::String(id), "(consumed by another screen)");
    }
    return;
  }
  if (ms == 0) {
    logger_.Info("Button pressed:", buttons::String(id));
    handleAction(id, false);
    return;
  }
  if (handleActionRepeat(id, ms) && allowSound) {
    menu.DoButtonPressClick(true);
  }
}

void dispBtnActions::ButtonReleased(ID id) {
  {
    std::lock_guard lock(pressedM_);
    pressedButtons_.erase(id);
  }
  logger_.Debug("Button released:", buttons::String(id));
  btnFlags_[id] = btnHoldFlags{};
  if (id == ID::Pwr) {
    pwrBtnCantReboot_ = false;
  }
}

bool dispBtnActions::handleAction(ID id, bool longPress) {
  if (const auto key = screens::KeyNameFor(id)) {
    if (screens::Screener* scr = host_.screen(host_.currentScreenMode())) {
      const screens::KeyEvent ev{std::string(*key)};
      if (longPress ? scr->OnLongPress(ev) : scr->OnPress(ev)) {
        return true;
      }
    }
  }
  if (longPress) {
    return handleLongPress(id);
  }
  if (id == ID::Pwr) {
    powerButtonPress();
    return true;
  }
  return handleTableAction(id);
}

bool dispBtnActions::handleLongPress(ID id) {
  if (id == ID::Pwr) {
    return true;
  }
  const ScreenMode mode = host_.currentScreenMode();
  if (isSensorScreen(mode)) {
    if (id == ID::Left) {
      host_.setScreen("Left longPush", ScreenMode::Settings);
      return true;
    }
    if (id == ID::Ok) {
      toggleLogging();
      return true;
    }
    return false;
  }
  if (mode == ScreenMode::Settings && id == ID::Left) {
    host_.setScreen("Left longPush", ScreenMode::SensorSummary);
    return true;
  }
  return false;
}

void dispBtnActions::powerButtonPress() {
  lcdBrightness& b = host_.brightness();
  const tpmenu::LCDBrightness user =
      tpmenu::StringToLCDBrightness(host_.UserConfigStr(keys::kLCDBrightness));
  if (b.Level() != user) {
    b.updateLCDBrightness(user, false);
    return;
  }
  // A Pwr press while another button auto-repeats (held in the settings menu) is taken as
  // accidental and does not dim.
  for (const auto& [other, f] : btnFlags_) {
    if (other != ID::Pwr && f.holdEventCount) {
      return;
    }
  }
  b.updateLCDBrightness(tpmenu::LCDBrightness::Dimmed, true);
}

bool dispBtnActions::handleTableAction(ID id) {
  if (!isNavButton(id)) {
    return false;
  }
  const ScreenMode mode = host_.currentScreenMode();
  const TableHandler handle = tableHandler(mode);
  if (handle == nullptr) {
    // The keyboard, the time-zone selection and any other mode take their buttons
    // themselves.
    return false;
  }
  handle(TableEvent{host_, logger_, mode, id});
  return true;
}

bool dispBtnActions::handleActionRepeat(ID id, int ms) {
  if (host_.poweringDown()) {
    return false;
  }
  if (!pwrBtnCantReboot_ && id == ID::Pwr && ms >= kPowerDownMs) {
    const bool allowed = host_.menu().PowerBtnCanPowerDown();
    pwrBtnCantReboot_ = !allowed;
    if (allowed) {
      host_.setPoweringDown(true);
      host_.StandardBeep(3);
      host_.ResetLCDBrightness();
      host_.setScreen("Powerdown", ScreenMode::Shutdown);
      const bool usb = host_.USBIsConnected();
      logger_.Debug("USB connected status:", usb);
      if (usb) {
        host_.Reboot();
      } else {
        host_.Shutdown();
      }
      return false;
    }
  }
  // poweringDown is clear here: it was clear on entry and nothing above set it.

  bool acted = false;
  if (host_.currentScreenMode() == ScreenMode::Settings && (id == ID::Up || id == ID::Down) &&
      ms >= kAutoRepeatStartMs) {
    const int step = ms / kAutoRepeatStepMs;
    btnHoldFlags& f = flags(id);
    if (f.holdEventCount != step) {
      f.holdEventCount = step;
      acted = handleAction(id, false) || acted;
    }
  }
  const auto longMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          host_.DisplaySettings().LongPressInterval)
                          .count();
  btnHoldFlags& f = flags(id);
  if (ms >= longMs && !f.longPushFlag) {
    f.longPushFlag = true;
    acted = handleAction(id, true) || acted;
  }
  return acted;
}

void dispBtnActions::toggleLogging() {
  // Anything but "On" (an unset or unknown value included) switches logging on.
  const std::string value = host_.UserConfigStr(keys::kLoggingOn) == "On" ? "Off" : "On";
  const helpers::Error err = host_.SetUserConfigStr(keys::kLoggingOn, value);
  std::string text;
  if (err) {
    text = "Logging State Err:\n" + err.Message();
  } else {
    text = "Logging turned " + value;
    if (value == "On") {
      text += "\nLocation: " + host_.UserConfigStr(keys::kLogLocation);
    }
  }
  host_.ShowConfirmDialog("", text, tpdisplay::DialogBtnOpts::PressOk, nullptr);
}

}  // namespace display
