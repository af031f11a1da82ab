#include "internal/ui/display/buttonActions.hpp"

#include <chrono>
#include <utility>

namespace display {

namespace {

using buttons::ID;
using tpdisplay::ScreenMode;

constexpr const char* kSettingAQIOn = "dAQIOn";
constexpr const char* kSettingLoggingOn = "dLoggingOn";
constexpr const char* kSettingLogLocation = "dLogLocation";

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
      tpmenu::StringToLCDBrightness(host_.UserConfigStr(kSettingLCDBrightness));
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

void dispBtnActions::sensorScroll(ScreenMode mode, ID id) {
  screens::Screener* cur = host_.screen(mode);
  if (cur == nullptr || !cur->Updater().SupportsLRNavigation()) {
    return;
  }
  std::optional<ssss> next = LRNavigation(mode, id);
  if (!next) {
    return;
  }
  // With the AQI screen off, skip over it: go where Left or Right leads from it.
  if (next->nextScrn == ScreenMode::SensorAQI && host_.UserConfigStr(kSettingAQIOn) == "Off") {
    next = LRNavigation(ScreenMode::SensorAQI, id);
  }
  if (next->resetLRNavCode != 0) {
    if (screens::Screener* target = host_.screen(next->nextScrn)) {
      target->Updater().ResetLRNavigation(next->resetLRNavCode);
    }
  }
  host_.setScreen("action.SensorScroll", next->nextScrn);
}

void dispBtnActions::detailsScroll(ID id) {
  screens::Screener* details = host_.screen(ScreenMode::SensorDetails);
  if (details == nullptr || !details->Updater().ShowNextSensor(id == ID::Right)) {
    return;
  }
  // Past the first channel (Left) to the AQI screen when it is on; past the last (Right),
  // or past the first with the AQI screen off, to the summary.
  if (id == ID::Left && host_.UserConfigStr(kSettingAQIOn) == "On") {
    host_.setScreen("action.LastNonDetail", ScreenMode::SensorAQI);
  } else {
    host_.setScreen("action.FirstNonDetail", ScreenMode::SensorSummary);
  }
}

bool dispBtnActions::handleTableAction(ID id) {
  if (!isNavButton(id)) {
    return false;
  }
  const ScreenMode mode = host_.currentScreenMode();
  switch (mode) {
    case ScreenMode::Splash: {
      // A failed check counts as a flag that is not set.
      const helpers::Result<bool> flag = host_.CheckUpgradeAvailable();
      if (flag.has_value() && *flag) {
        host_.setScreen("upgradeAvailable", ScreenMode::UpgradeBootSuccess);
      } else {
        host_.setScreen("action.Splash", ScreenMode::SensorSummary);
      }
      return true;
    }
    case ScreenMode::SensorDetails:
      if (id == ID::Up) {
        host_.reshowAlerts();
      } else if (id == ID::Left || id == ID::Right) {
        detailsScroll(id);
      }
      return true;
    case ScreenMode::SensorSummary:
    case ScreenMode::SensorAQI:
      if (id == ID::Up) {
        host_.reshowAlerts();
      } else if (id == ID::Left || id == ID::Right) {
        sensorScroll(mode, id);
      }
      return true;
    case ScreenMode::SensorAlarmPopup:
    case ScreenMode::WarningPopup:
    case ScreenMode::LowBatteryPopup:
      // The pop-ups dismiss themselves.
      return true;
    case ScreenMode::Settings:
      host_.menu().HandleMenuBtnAction(id);
      return true;
    case ScreenMode::UpgradeProgress:
      return true;
    case ScreenMode::UpgradeSuccess: {
      host_.setScreen("action.UpdgradeReboot", ScreenMode::UpgradeReboot);
      const std::function<void()> cb = host_.upgradeProgressCallback();
      if (cb) {
        cb();
      } else {
        logger_.Warning("Upgrade 'success callback' to REBOOT is not set");
      }
      return true;
    }
    case ScreenMode::UpgradeBootSuccess:
      // A failed clear leaves the flag: this screen comes again after the next splash.
      (void)host_.ResetUpgradeAvailable();
      host_.setScreen("action.UpgradeBootSuccess", ScreenMode::SensorSummary);
      return true;
    case ScreenMode::UpgradeFail:
      host_.setScreen("action.UpgradeFail", ScreenMode::SensorSummary);
      return true;
    case ScreenMode::UpgradeReboot:
    case ScreenMode::Shutdown:
    case ScreenMode::WiFiConnecting:
      return true;
    case ScreenMode::AboutKestle:
      if (id == ID::Up || id == ID::Down) {
        if (screens::Screener* about = host_.screen(ScreenMode::AboutKestle)) {
          if (id == ID::Up) {
            about->Updater().DoGatewayPing("Remote Internet", kRemotePingTarget);
          } else {
            about->Updater().DoGatewayPing("Local Gateway", "");
          }
        }
      } else {
        host_.setScreen("action.AboutKestle", ScreenMode::Settings);
      }
      return true;
    case ScreenMode::AboutBattery:
      host_.setScreen("action.AboutBat", ScreenMode::Settings);
      return true;
    case ScreenMode::AboutSensorHead:
      host_.setScreen("action.AboutSens", id == ID::Right ? ScreenMode::CurrentSensorCalibration
                                                          : ScreenMode::Settings);
      return true;
    case ScreenMode::CalibrationConfirmed:
    case ScreenMode::CalibrationInProgress:
      return true;
    case ScreenMode::CalibrationFinished:
    case ScreenMode::CalibrationFailed:
    case ScreenMode::CalibrationPrepFailed:
      host_.setScreen("action.Calibrate", ScreenMode::Settings);
      return true;
    case ScreenMode::CurrentSensorCalibration:
      host_.setScreen("action.CurSensCalib",
                      id == ID::Left ? ScreenMode::AboutSensorHead : ScreenMode::Settings);
      return true;
    case ScreenMode::WiFiFail:
    case ScreenMode::WifiSuccess:
      host_.setScreen("action.Wifi", ScreenMode::Settings);
      return true;
    default:
      // The keyboard, the time-zone selection and any other mode take their buttons
      // themselves.
      return false;
  }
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
  const std::string value = host_.UserConfigStr(kSettingLoggingOn) == "On" ? "Off" : "On";
  const helpers::Error err = host_.SetUserConfigStr(kSettingLoggingOn, value);
  std::string text;
  if (err) {
    text = "Logging State Err:\n" + err.Message();
  } else {
    text = "Logging turned " + value;
    if (value == "On") {
      text += "\nLocation: " + host_.UserConfigStr(kSettingLogLocation);
    }
  }
  host_.ShowConfirmDialog("", text, tpdisplay::DialogBtnOpts::PressOk, nullptr);
}

}  // namespace display
