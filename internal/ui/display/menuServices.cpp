// The display's services to the menu engine: the screens it opens (About pages, keyboard,
// time-zone list), the settings screen's page, info bar, selection, edit actions and
// queries, which always go to the settings screen whatever screen is current, and the
// hot-spot reset of net comms.
#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/display.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

using M = tpdisplay::ScreenMode;

}  // namespace

// Each About entry only switches to its screen.
void Display::DoAboutBattery() {
  setScreen("about.Battery", M::AboutBattery);
}

void Display::DoAboutKestle() {
  setScreen("about.Kestle", M::AboutKestle);
}

void Display::DoAboutSensorHead() {
  setScreen("about.SensHead", M::AboutSensorHead);
}

void Display::DoKeyboard(const std::string& title, const std::string& inputLabel, bool alwaysValid,
                         std::function<void(const std::string&)> submit,
                         std::function<void()> cancel, screens::TextValidator validator,
                         bool secretInput) {
  // The switch comes first. Setup happens only if the store then has a keyboard screen; otherwise
  // the callbacks are dropped unused.
  setScreen("DoKeyboard", M::KeyboardEdit);
  if (screens::KeyboardEditScreen* k = store_.keyboardScreen()) {
    k->SetupKeyboardEdit(title, inputLabel, "", alwaysValid, std::move(submit), std::move(cancel),
                         std::move(validator), secretInput);
  }
}

void Display::DoTimezoneSelect(const std::string& query) {
  d_.logger.Info("Do timezone select string: ", query);
  setScreen("DoTimeZone", M::TimezoneSelect);
  if (screens::TimezoneSelect* t = store_.timezoneScreen()) {
    t->SetTimezoneQuery(query);
  }
}

// An empty name goes back to the settings screen with nothing changed. Otherwise the zone is set
// on the device first and stored in the user config only if that succeeded; either way the
// settings screen returns.
void Display::timezoneChosen(const std::string& name) {
  if (name.empty()) {
    setScreen("prepScrnTZ0", M::Settings);
    return;
  }
  if (helpers::Error err = d_.device.timezone.SetTimezone(name)) {
    d_.logger.Warning("error setting timezone: ", err);
  } else if (helpers::Error stored = d_.config.SetUserConfigStr(keys::kSystemTimezone, name)) {
    d_.logger.Error("storing the time zone setting: ", stored);
  }
  setScreen("prepScrns", M::Settings);
}

// Leaving the zone list goes back to the keyboard so the search can be typed again.
void Display::timezoneLeft() {
  setScreen("prepScrnKbd", M::KeyboardEdit);
}

// Buttons reach the settings screen only while it is current; otherwise the result is false.
bool Display::Navigate(buttons::ID id) {
  screens::SettingsMenuScreen* s = store_.settingsScreen();
  return s != nullptr && store_.currentScreenMode() == M::Settings && s->Navigate(id);
}

// The selected item is read before the content. A missing or empty page leaves the screen as it
// is, and a failed update shows its error in a dialog with an OK button.
void Display::UpdateMenuContent() {
  screens::SettingsMenuScreen* s = store_.settingsScreen();
  if (s == nullptr) {
    return;
  }
  const int selected = d_.menu.MenuPageSelItem(true);
  std::shared_ptr<const tpmenu::PageContentCfg> content = d_.menu.MenuPageContent();
  if (!content || content->PageItems.empty()) {
    return;
  }
  if (helpers::Error err = s->UpdateMenuPageContent(std::move(content), selected)) {
    ShowConfirmDialog("", err.Message(), tpdisplay::DialogBtnOpts::PressOk, nullptr);
  }
}

void Display::UpdateMenuInfobar(const std::string& title, const std::vector<std::string>& lines,
                                const std::vector<float>& sizes, int colour, bool flag) {
  if (screens::SettingsMenuScreen* s = store_.settingsScreen()) {
    s->SetMenuInfoBarLabel(title, lines, sizes, colour, flag);
  }
}

// The list selection moves only while the settings screen is current. The span bar call is made
// whatever screen is current, and setSpanCalibrationInfoBar itself returns unless the settings
// screen is current.
void Display::SelectItemOnCurrentScreen(const std::string& pageName, int index) {
  screens::SettingsMenuScreen* s = store_.settingsScreen();
  if (s != nullptr && store_.currentScreenMode() == M::Settings) {
    s->SelectListItem(index);
  }
  const tpdisplay::SensorDisplayData& last = snapshots_.lastValidDispData();
  if (pageName == kSpanPage && index >= 0 && !last.DispData.empty()) {
    setSpanCalibrationInfoBar(last);
  }
}

// Without a settings screen, a default answer is returned.
screens::MenuQueryAnswer Display::OnQueryScreen(tpmenu::MenuQuery query,
                                                const screens::MenuQueryArg& arg) {
  screens::SettingsMenuScreen* s = store_.settingsScreen();
  return s != nullptr ? s->QueryMenuScrn(query, arg) : screens::MenuQueryAnswer{};
}

std::pair<std::string, helpers::Error> Display::ResetAllAccessPtServices() {
  return d_.device.wifiReset.ResetAllAccessPtServices();
}

// Without a settings screen, the edit is not applied and the result is false.
bool Display::OnUpdateScreen(tpmenu::MenuAction action, const screens::MenuEditArgs& args) {
  screens::SettingsMenuScreen* s = store_.settingsScreen();
  return s != nullptr && s->UpdateMenuScrn(action, args);
}

}  // namespace display
