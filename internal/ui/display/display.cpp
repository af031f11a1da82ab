/*
 * Builds the display from its dependencies, wires the pop-up queue, alerts, brightness and canvas
 * to each other and to the display itself, and runs screen switches and redraws. Construction
 * needs only Deps; Init must follow to build the screens and the button dispatcher, and
 * InitsComplete then makes the first switch. Update and UpdateFromUserInput both run the
 * screen-manager update and a redraw. Only Update also runs auto-dim, and only UpdateFromUserInput
 * logs the screen description. SetScreen filters switches through the pop-up gate and hands the
 * rest to setScreen, which runs the leave/enter hooks, the marker, the activity log and the
 * redraw.
 */
#include "internal/ui/display/display.hpp"

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/screens/images/images.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

using M = tpdisplay::ScreenMode;

// The service record every screen receives.
screens::ScnIntfCommon servicesOf(const Deps& d) {
  // Deps and Device hold references, so these addresses point at the providers themselves, not
  // into the Deps copy.
  return screens::ScnIntfCommon{.Config = &d.config,
                                .Menu = &d.menu,
                                .Sound = &d.device.screenSound,
                                .Storage = &d.storage,
                                .Wifi = &d.device.wifi,
                                .SerialNum = &d.device.serialNumber,
                                .SensorProvider = &d.device.sensorProvider,
                                .TimezoneProvider = &d.device.timezone};
}

// The configured resolution becomes the canvas size in floats, e.g. 320 by 240 gives {320.0,
// 240.0}.
toolkit::Size lcdSize(configer& config) {
  const auto res = config.LcdSettings().LCDResolution;
  return {static_cast<float>(res.Width), static_cast<float>(res.Height)};
}

}  // namespace

// Members initialise in declaration order: d_ first, because every later member reads it;
// alertBuzzer_ before alertSounder_, which wraps it; popups_ before alerts_, which takes it. *this
// is handed to several members before the body runs.
Display::Display(Deps deps)
    : d_(std::move(deps)),
      commonData_(servicesOf(d_), d_.clock),
      alertBuzzer_(d_.device.alertDriver),
      alertSounder_(alertBuzzer_),
      popups_(d_.config, *this, *this, d_.clock),
      alerts_(alertChecksDeps{.logger = d_.logger,
                              .config = d_.config,
                              .sound = alertSounder_,
                              .popups = popups_,
                              .panels = *this,
                              .bars = *this,
                              .screens = *this,
                              .display = *this,
                              .brightness = *this,
                              .aqi = d_.device.aqi,
                              .power = d_.device.power,
                              .clock = d_.clock}),
      snapshots_(d_.config, d_.device.stats, d_.clock, d_.logger),
      brightness_(d_.logger, d_.clock, d_.backlight, d_.config, *this, d_.device.sound,
                  d_.device.discharging),
      canvas_(lcdSize(d_.config)) {
  d_.menu.RegisterDisplay(this);
  // The overlay is hidden only when the confirm dialog has one.
  if (auto& overlay = commonData_.ConfirmDialog().overlay) {
    overlay->Hide();
  }
  registerStateTexts();
}

Display::~Display() {
  // Empty functions unregister the state texts, so the configuration stops calling into this
  // object once it is gone.
  d_.config.RegisterGetMenuStateStrCallback({}, {}, {}, {});
}

void Display::Init() {
  d_.logger.Info("Initialising Display Package");
  d_.logger.Debug("Display Font: ", "roboto");
  // The time-zone callbacks capture this, so the screens they are given must not outlive the
  // display.
  store_.prepareScreens(
      screens::ScreenDeps{
          .logger = d_.logger, .dataCommon = &commonData_, .services = servicesOf(d_)},
      screenServices{.sysInfo = &d_.device.sysInfo,
                     .net = &d_.device.net,
                     .power = &d_.device.powerStater,
                     .buzzer = &alertSounder_,
                     .timezoneChosen = [this](const std::string& name) { timezoneChosen(name); },
                     .timezoneLeft = [this] { timezoneLeft(); }});
  // The splash image is only stored here; nothing reaches the LCD until the next
  // updateExternalDisplays.
  lastImage_ = canvas_.getScreenBitmap(M::Splash, store_.screen(M::Splash));
  // Until this runs, ButtonPressed and ButtonReleased do nothing and ButtonIsPressed answers
  // false.
  buttons_ = std::make_unique<dispBtnActions>(static_cast<buttonHost&>(*this), d_.logger);
  brightness_.Init();
}

void Display::InitsComplete() {
  ResetLCDBrightness();
  UpdateMenuContent();
  // Only the exact text "On" adds the logging line to the splash screen.
  if (d_.config.UserConfigStr(keys::kLoggingOn) == "On") {
    UpdateScreenTextData(M::Splash, {"(Sensor data logging is Active)"});
  }
  // setScreen, not SetScreen: the first switch skips the pop-up gate. It still does nothing if
  // Splash is already the current mode.
  setScreen("Init", M::Splash);
}

void Display::Update() {
  update();
  updateExternalDisplays(false);
  brightness_.Update();
}

void Display::UpdateFromUserInput() {
  update();
  updateExternalDisplays(true);
}

void Display::ButtonPressed(buttons::ID id, int heldMs) {
  if (buttons_) {
    buttons_->ButtonPressed(id, heldMs);
  }
}

void Display::ButtonReleased(buttons::ID id) {
  if (buttons_) {
    buttons_->ButtonReleased(id);
  }
}

bool Display::ButtonIsPressed(buttons::ID id) {
  return buttons_ && buttons_->ButtonIsPressed(id);
}

void Display::SetScreen(const std::string& reason, M mode) {
  // While a pop-up shows, only blocking modes get through; any other request is dropped without a
  // log line.
  if (popups_.popupShowing().Showing && !IsBlockingMode(mode)) {
    return;
  }
  setScreen(reason, mode);
}

void Display::setScreen(const std::string& reason, M mode) {
  const M current = store_.currentScreenMode();
  // M::Current and the mode already shown are no-ops: no hooks, no marker write, no log and no
  // redraw.
  if (mode == M::Current || mode == current) {
    return;
  }
  // The hooks run before the new mode is stored, so a dialog raised from their errors goes to the
  // screen being left.
  screenIsChanging(current, mode);
  d_.logger.Info("Changing screen to", tpdisplay::String(mode), "(by " + reason + ")");
  store_.setScreenMode(mode);
  // A failed marker write is only logged; the switch goes on.
  if (auto err = d_.marker.SetScreenNumber(static_cast<int>(mode))) {
    d_.logger.Error("writing the screen number:", err);
  }
  // The activity text is the mode's name, plus ":" and the screen's extension when both are
  // non-empty, e.g. "Name:Extn".
  if (!IsModeWithoutActivityRow(mode)) {
    std::string text(tpdisplay::String(mode));
    if (screens::Screener* s = store_.screen(mode)) {
      const std::string extn = s->Updater().ScreenNameExtn();
      if (!text.empty() && !extn.empty()) {
        text += ":" + extn;
      }
    }
    if (auto err = d_.storage.LogUserActivity("", tphalStorage::DBActivityType::Scrn, text)) {
      d_.logger.Error("recording the screen change:", err);
    }
  }
  updateExternalDisplays(true);
}

void Display::screenIsChanging(M from, M to) {
  helpers::Error leaving;
  helpers::Error entering;
  // Negative modes have no screen to leave, so their hook is skipped.
  if (static_cast<int>(from) >= 0) {
    if (screens::Screener* s = store_.screen(from)) {
      leaving = s->Updater().OnScreenChange(false);
    }
  }
  if (screens::Screener* s = store_.screen(to)) {
    entering = s->Updater().OnScreenChange(true);
  }
  // Both hook errors, joined by a newline, appear in one Ok dialog with no result callback.
  if (leaving || entering) {
    std::string text = leaving ? leaving.Message() : std::string();
    if (leaving && entering) {
      text += "\n";
    }
    if (entering) {
      text += entering.Message();
    }
    ShowConfirmDialog("", text, tpdisplay::DialogBtnOpts::PressOk, nullptr);
  }
}

void Display::updateExternalDisplays(bool log) {
  const M mode = store_.currentScreenMode();
  lastImage_ = canvas_.getScreenBitmap(mode, store_.screen(mode));
  // The image wraps lastImage_ and lives only for this call. A null bitmap sends nullptr, and the
  // encoded copy is discarded since no PNG is asked for.
  const halLCD::Image image = LcdImage(lastImage_);
  d_.lcd.UpdateLCD(lastImage_.isNull() ? nullptr : &image, false);
  // The description is written only when it differs from the last one logged, so redraws of an
  // unchanged screen log once.
  if (log && !d_.logger.IsConditional("h")) {
    std::string description = getScreenAsObject();
    if (description != previousDebugText_) {
      d_.logger.Debug(description);
      previousDebugText_ = std::move(description);
    }
  }
}

std::string Display::getScreenAsObject() {
  auto [showing, text] = d_.menu.ConfirmDialogShowing();
  // The screen described is the one the canvas last rendered, with the menu engine's dialog text
  // when a dialog shows.
  return ScreenAsObject(showing ? std::optional<std::string>(std::move(text)) : std::nullopt,
                        store_.screen(canvas_.curScreenBitmap()));
}

void Display::CloseConfirmDialog(const std::string& id) {
  // Modes numbered below 1 take no dialog calls and leave the brightness as it is.
  if (static_cast<int>(store_.currentScreenMode()) < 1) {
    return;
  }
  ResetLCDBrightness();
  if (screens::Screener* s = store_.screen(store_.currentScreenMode())) {
    s->CloseConfirmDialog(id);
  }
}

void Display::ShowConfirmDialog(const std::string& id, const std::string& message,
                                tpdisplay::DialogBtnOpts opts, std::function<void(bool)> result) {
  if (static_cast<int>(store_.currentScreenMode()) < 1) {
    return;
  }
  // Showing a dialog cancels a pending power-down and wakes the backlight.
  poweringDown_ = false;
  ResetLCDBrightness();
  if (screens::Screener* s = store_.screen(store_.currentScreenMode())) {
    s->ShowConfirmDialogOverlay(id, message, opts, std::move(result));
  }
}

void Display::DismissCurrentPopupScreen(buttons::ID id) {
  // The queue answers the mode to show next, which still passes the pop-up gate.
  SetScreen("DismissPopup", popups_.dismissCurrentPopup(id));
}

Display::PopupShowing Display::PopupScreenShowing() {
  return popups_.popupShowing();
}

bool Display::ResetLCDBrightness() {
  return brightness_.ResetLCDBrightness();
}

void Display::UpdateScreenTextData(M mode, const std::vector<std::string>& texts) {
  if (screens::Screener* s = store_.screen(mode)) {
    s->Updater().UpdateTextData(texts);
  }
}

void Display::RecoverFromFailedShutdown(bool) {
  // The answer is ignored: the flag is always cleared and the summary requested through the pop-up
  // gate.
  poweringDown_ = false;
  SetScreen("ShutDnFail", M::SensorSummary);
}

std::string Display::UserConfigStr(const std::string& key) {
  return d_.config.UserConfigStr(key);
}

helpers::Error Display::SetUserConfigStr(const std::string& key, const std::string& value) {
  return d_.config.SetUserConfigStr(key, value);
}

void Display::SetBatteryState(const tphalpower::PowerStatus& status) {
  commonData_.SetBatteryState(status);
}

void Display::ShowAlertFooter(bool show) {
  commonData_.ShowAlertFooter(show);
}

void Display::ShowTopbarIcon(images::IconID id, bool show) {
  commonData_.ShowTopbarIcon(id, show);
}

std::string Display::ShownSetting(const std::string& key) {
  // The settings screen answers with what it shows; without one, the stored value.
  screens::Screener* s = store_.screen(M::Settings);
  // The stored value is read only when no settings screen object exists. A screen that answers,
  // even with an empty value, is taken as is.
  if (s != nullptr && s->Mode() == M::Settings) {
    const auto answer = s->Updater().QueryMenuScrn(tpmenu::MenuQuery::OnScreenSetting,
                                                   screens::MenuQueryArg{.Setting = key});
    return answer.Setting.Value;
  }
  return d_.config.UserConfigStr(key);
}

}  // namespace display
