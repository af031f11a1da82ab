/*
 * Builds the bars and the confirm dialog that every screen shares, and updates their widgets from
 * power, Wi-Fi, clock and user settings. The constructor builds the top bar and then the bottom
 * bar. The dialog widgets are built only on the first ConfirmDialog call, and the same ones are
 * returned after that. The bottom bar keeps a drawn flag: ShowAlertFooter clears it and update()
 * sets it again. Config may be null; each method then skips only the parts that need a setting.
 */
#include "internal/ui/display/screens/commonData.hpp"

#include <chrono>
#include <string_view>
#include <utility>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/screens/hvColours/hvColours.hpp"
#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/toolkit/layouts.hpp"
#include "internal/ui/toolkit/theme.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace screens {

namespace keys = tpconfig::keys;

namespace {

using images::IconID;

// The only icons put in the top bar's map, so ShowTopbarIcon ignores any other id.
constexpr IconID kStatusIcons[] = {IconID::LogEnabled, IconID::Bell, IconID::BellSilenced,
                                   IconID::USB};

// The date under the sensor screens: "Jan 2/06".
constexpr std::string_view kBottomBarDateLayout = "Jan 2/06";

// Each status icon starts hidden; the layout sizes it, and ShowTopbarIcon shows it.
std::shared_ptr<toolkit::Icon> statusIcon(IconID id) {
  auto icon = toolkit::NewIcon(ToResource(images::GetIcon(id)));
  icon->Resize({0, 0});  // the layout gives it its size
  icon->Hide();
  return icon;
}

// "11:35" and "0%" are placeholders that stay until the first clock refresh and the first
// SetBatteryState.
void newTopContainer(bkgndTopContainer& top) {
  top.clock = toolkit::NewLabelWithStyle("11:35", toolkit::TextAlign::Leading, {});
  top.battLabel = flexlabel::NewFlexLabel("0%");
  top.batteryIndicator = std::make_shared<battery::Indicator>();
  top.batteryIndicator->percentage = 0;
  top.batteryIndicator->chargeState = battery::ChargeState::NotCharging;
  top.wifiIndicator = std::make_shared<wifi::Indicator>();
  top.wifiIndicator->State = wifi::IndicatorState::Disconnected;
  top.wifiIndicator->rssi = 0;
  for (const IconID id : kStatusIcons) {
    top.icon[id] = statusIcon(id);
  }
  // Left group: clock and three status icons. Right group: battery text, battery gauge, USB icon
  // and Wi-Fi.
  top.container = layouts::NewLeftAndRightContainer(
      {top.clock, top.icon[IconID::LogEnabled], top.icon[IconID::Bell],
       top.icon[IconID::BellSilenced]},
      {top.battLabel, top.batteryIndicator, top.icon[IconID::USB], top.wifiIndicator});
}

// The bottom bar has location on the left, date on the right and the alert hint in the centre; the
// date stays empty until refreshClockAndDate.
void newBottomContainer(bkgndBotContainer& bot) {
  bot.locationLabel = toolkit::NewLabel("Location 01");
  bot.dateLabel = toolkit::NewLabelWithStyle("", toolkit::TextAlign::Trailing, {});
  bot.alertLabel = flexlabel::NewFlexLabel(
      "Press ^ for Alarm details", {flexlabel::WithFontColour(QColor(Qt::white)),
                                    flexlabel::WithAligment(toolkit::TextAlign::Center),
                                    flexlabel::WithBackground(ThemeColour(16), 0),
                                    flexlabel::WithFillMode(flexlabel::FillMode::FillSpace)});
  // Hidden so the bar starts with location and date; ShowAlertFooter reads this label's visibility
  // as the bar's current form.
  bot.alertLabel->Hide();
  bot.container =
      toolkit::NewBorder(nullptr, nullptr, bot.locationLabel, bot.dateLabel, {bot.alertLabel});
}

// Only the three charging states map to a charging look; any other value, Discharging included,
// maps to NotCharging.
battery::ChargeState indicatorState(tphalpower::ChargingState s) {
  switch (s) {
    case tphalpower::ChargingState::Charging:
      return battery::ChargeState::Charging;
    case tphalpower::ChargingState::FastCharge:
      return battery::ChargeState::FastCharging;
    case tphalpower::ChargingState::SuperCharge:
      return battery::ChargeState::SuperCharging;
    default:
      return battery::ChargeState::NotCharging;
  }
}

}  // namespace

toolkit::Color ThemeColour(int number) {
  return hvColours::Colour(hvColours::HalvornThemeColour{number});
}

toolkit::ResourcePtr ToResource(const images::Resource& picture) {
  return std::make_shared<const toolkit::Resource>(picture.Name, picture.Content);
}

// Calls Show or Hide only when the state actually changes.
void SetVisible(toolkit::CanvasObject& object, bool visible) {
  if (object.Visible() == visible) {
    return;
  }
  if (visible) {
    object.Show();
  } else {
    object.Hide();
  }
}

// Returns true once after each change: the first call sets drawn, and later calls return false
// until ShowAlertFooter clears the flag again.
bool bkgndBotContainer::update() {
  if (drawn) {
    return false;
  }
  drawn = true;
  return true;
}

// A null Config or any kind other than Gas and PM gives an empty string.
std::string UnitText::String() const {
  if (Config == nullptr) {
    return "";
  }
  switch (SensorType) {
    case tpsensor::SensorType::Gas:
      return Config->UserConfigStr(keys::kUnitsGas);
    case tpsensor::SensorType::PM:
      return Config->UserConfigStr(keys::kUnitsPM);
    default:
      return "";
  }
}

ScnDataCommon::ScnDataCommon(const ScnIntfCommon& deps, const platform::Clock& clock)
    : deps_(deps), clock_(clock) {
  newTopContainer(top_);
  newBottomContainer(bot_);
}

// A non-null overlay marks the dialog as built, so the widgets are made once and every frame gets
// the same ones; HasConfirmDialog checks the same pointer.
confirmDialog& ScnDataCommon::ConfirmDialog() {
  if (dialog_.overlay) {
    return dialog_;
  }
  dialog_.rect = toolkit::NewRectangle(ThemeColour(6));
  dialog_.rect->StrokeColor = QColor(Qt::black);
  dialog_.rect->StrokeWidth = toolkit::Padding();
  dialog_.message = toolkit::NewLabelWithStyle("", toolkit::TextAlign::Center, {});
  // "--" stays as the hint text until an option sets one; options that set none keep the last
  // text.
  dialog_.hint = toolkit::NewLabelWithStyle("--", toolkit::TextAlign::Center, {});
  // The rectangle sits behind the centred message and hint.
  dialog_.overlay = toolkit::NewStack(
      {dialog_.rect, toolkit::NewCenter({toolkit::NewVBox({dialog_.message, dialog_.hint})})});
  dialog_.overlay->Hide();
  return dialog_;
}

// Does nothing for an id not in the map (find does not insert) or for an icon already in the asked
// state.
void ScnDataCommon::ShowTopbarIcon(images::IconID id, bool show) {
  const auto it = top_.icon.find(id);
  if (it == top_.icon.end() || it->second->Visible() == show) {
    return;
  }
  if (show) {
    it->second->Show();
  } else {
    it->second->Hide();
  }
}

// An unchanged call returns before touching drawn; a real switch clears it, so the next update()
// reports true.
void ScnDataCommon::ShowAlertFooter(bool show) {
  if (bot_.alertLabel->Visible() == show) {
    return;
  }
  if (show) {
    bot_.locationLabel->Hide();
    bot_.dateLabel->Hide();
    bot_.alertLabel->Show();
  } else {
    bot_.locationLabel->Show();
    bot_.dateLabel->Show();
    bot_.alertLabel->Hide();
  }
  bot_.drawn = false;
}

// A disabled monitor returns before any widget is touched, so the last values stay on screen.
void ScnDataCommon::SetBatteryState(const tphalpower::PowerStatus& status) {
  if (!status.MonitorEnabled) {
    return;
  }
  // Time-left mode needs a config and a setting equal to exactly "Time left"; anything else means
  // percent.
  const bool timeLeftMode =
      deps_.Config != nullptr && deps_.Config->UserConfigStr(keys::kBatteryLabel) == "Time left";
  const tphalpower::TimeLeftText left = status.TimeLeft();
  const bool toEmpty = left.kind == tphalpower::kTimeLeftToEmpty;
  // Shows time text only in time-left mode while running toward empty. Example: charge 76
  // discharging gives left.text ("1h 30m" in the tests), and fast charging gives "76%".
  const std::string text =
      timeLeftMode && toEmpty ? left.text : std::to_string(status.Charge) + "%";
  // Running toward empty always uses colour 32. Otherwise percent mode is black and time-left mode
  // is 31.
  const toolkit::Color colour =
      toEmpty ? ThemeColour(32) : (!timeLeftMode ? QColor(Qt::black) : ThemeColour(31));
  top_.battLabel->SetFontColour(colour);
  top_.battLabel->SetText(text);
  // Refresh is called after each field is set, percentage first and then charge state.
  top_.batteryIndicator->percentage = status.Charge;
  top_.batteryIndicator->Refresh();
  top_.batteryIndicator->chargeState = indicatorState(status.ChargeState);
  top_.batteryIndicator->Refresh();
}

// Sets the state and then the signal strength, refreshing after each; the double is narrowed to
// float.
void ScnDataCommon::WifiConnected(double rssi) {
  top_.wifiIndicator->State = wifi::IndicatorState::Connected;
  top_.wifiIndicator->Refresh();
  top_.wifiIndicator->rssi = static_cast<float>(rssi);
  top_.wifiIndicator->Refresh();
}

void ScnDataCommon::WifiNoInternet() {
  top_.wifiIndicator->State = wifi::IndicatorState::NoInternet;
  top_.wifiIndicator->Refresh();
}

void ScnDataCommon::WifiDisconnected() {
  top_.wifiIndicator->State = wifi::IndicatorState::Disconnected;
  top_.wifiIndicator->Refresh();
}

// The clock text needs a config for the user's time format. The date is always written in local
// time with the fixed layout, e.g. "Nov 14/23".
void ScnDataCommon::refreshClockAndDate() {
  const helpers::Time now = clock_.Now();
  if (deps_.Config != nullptr) {
    top_.clock->SetText(deps_.Config->TimeInUserFormat(now));
  }
  bot_.dateLabel->SetText(helpers::FormatTime(now, kBottomBarDateLayout, helpers::LocalZone()));
}

// Any value except exactly "Off" shows the icon, so "off" and an empty value show it too.
void ScnDataCommon::refreshLoggingIcon() {
  if (deps_.Config == nullptr) {
    return;
  }
  ShowTopbarIcon(images::IconID::LogEnabled,
                 deps_.Config->UserConfigStr(keys::kLoggingOn) != "Off");
}

void ScnDataCommon::refreshLocation() {
  if (deps_.Config == nullptr) {
    return;
  }
  // The setting is appended after "Location ": "07" gives "Location 07".
  bot_.locationLabel->SetText("Location " + deps_.Config->UserConfigStr(keys::kLogLocation));
}

}  // namespace screens
