/*
 * Fills the battery About page from the power-state view. The constructor builds nine caption and
 * value rows through the shared About layout. Update asks the view for slot kPowerCallerSlot with
 * every parameter, redraws through showStatus only when the answer reports a change, and then
 * always asks the frame for its background refresh. showStatus turns the status into texts through
 * the state and level tables, shows or hides the time and charger rows, and converts the
 * temperature to Fahrenheit when the user setting asks for it. ScreenAsObject describes every row
 * except a hidden time or charger row.
 */
#include "internal/ui/display/screens/aboutBattery.hpp"

#include <QColor>

#include <array>
#include <string_view>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/sensorText.hpp"
#include "internal/ui/display/screens/shownText.hpp"
#include "vorrel/helpers/text.hpp"

namespace screens {

namespace keys = tpconfig::keys;

namespace {

using M = tpdisplay::ScreenMode;
using tphalpower::ChargingState;

// Indexed by the row enum, so the order must match it; showStatus replaces the time row's caption
// when a time to empty is shown.
constexpr const char* kBatteryCaptions[AboutBatteryScreen::rowCount] = {
    "Charge:",       "State:",        "Level:",         "Current:",        "Voltage:",
    "Time till...:", "Battery Temp:", "Charge Cycles:", "Charger Rating:",
};

// Looked up by the ChargingState value; a value outside these eight entries, such as 42 in the
// tests, gives "Unknown".
constexpr std::array<std::string_view, 8> kStateTexts = {
    "Unknown",     "TrickleCharge", "Charging",     "FastCharge",
    "SuperCharge", "Discharging",   "Not Charging", "Full",
};

constexpr std::array<std::string_view, 6> kLevelTexts = {
    "Unknown", "Critical", "Low", "Normal", "High", "Full",
};

// The user's temperature unit is Fahrenheit unless the setting is empty or starts with
// "c" or "C".
bool fahrenheit(const std::string& unitSetting) {
  // So "celsius" and "C" give Celsius, while "F" or "Fahrenheit" give Fahrenheit.
  return !unitSetting.empty() && unitSetting[0] != 'c' && unitSetting[0] != 'C';
}

}  // namespace

std::string BatteryStateText(const tphalpower::PowerStatus& status) {
  if (!status.MonitorEnabled) {
    return "MonitorFAIL";
  }
  // This check comes after the monitor check, so a failed monitor always shows "MonitorFAIL"
  // whatever the charging flags say.
  if (status.ChargeState == ChargingState::NotCharging && status.ChargeEnabled) {
    return "Charging";
  }
  return std::string(helpers::TableText(kStateTexts, status.ChargeState, "Unknown"));
}

std::string BatteryLevelText(tphalpower::SupplyCapacityLevel level) {
  return std::string(helpers::TableText(kLevelTexts, level, "Unknown"));
}

AboutBatteryScreen::AboutBatteryScreen(const ScreenDeps& deps, powerStater& power) : power_(power) {
  build(deps, FrameFor(M::AboutBattery), [this] { return buildPage(); });
}

toolkit::ContainerPtr AboutBatteryScreen::buildPage() {
  std::vector<toolkit::Object> objects;
  for (int i = 0; i < rowCount; ++i) {
    rows_[i] = newAboutRow(kBatteryCaptions[i]);
    objects.push_back(rows_[i].row);
  }
  return newAboutPage(newAboutTitle("About Battery", QColor(Qt::white)), std::move(objects));
}

void AboutBatteryScreen::Update() {
  // The view is asked on every poll; with changed false the status is ignored, so a differing
  // charge stays unshown until a change is reported.
  const PowerStateView view = power_.PowerState(kPowerCallerSlot, tppower::PwrParamsForChange::All);
  if (view.changed) {
    showStatus(view.status);
  }
  // Asked after every poll, whether or not the rows changed.
  frame().BackgroundUpdateQuery();
}

helpers::Error AboutBatteryScreen::OnScreenChange(bool active) {
  if (active) {
    // Leaving the page asks nothing of the view.
    Update();
  }
  return {};
}

void AboutBatteryScreen::showStatus(const tphalpower::PowerStatus& s) {
  rows_[State].value->SetText(BatteryStateText(s));
  rows_[Charge].value->SetText(localise(std::to_string(s.Charge)) + "%");
  rows_[Level].value->SetText(BatteryLevelText(s.ChargeLevel));
  rows_[Current].value->SetText(localise(FixedText(s.CurrentNow, 3)) + " A");
  rows_[Voltage].value->SetText(localise(FixedText(s.VoltageNow, 2)) + " V");

  // Only a time to empty is shown; any other kind hides the row and leaves its old caption and
  // value in place, which ScreenAsObject then skips.
  const tphalpower::TimeLeftText left = s.TimeLeft();
  if (left.kind == tphalpower::kTimeLeftToEmpty) {
    rows_[TimeTill].caption->SetText("Time till Flat:");
    rows_[TimeTill].value->SetText(ShownText(left.text));
    rows_[TimeTill].SetShown(true);
  } else {
    rows_[TimeTill].SetShown(false);
  }

  // A zero voltage hides the row; otherwise millivolts and milliamps become volts and amps with
  // one decimal, e.g. 5000 and 3000 give "5.0V/3.0A".
  if (s.MaxUSBmV == 0) {
    rows_[Charger].SetShown(false);
  } else {
    rows_[Charger].value->SetText(
        localise(FixedText(static_cast<double>(s.MaxUSBmV) / 1000.0, 1)) + "V/" +
        localise(FixedText(static_cast<double>(s.MaxUSBmA) / 1000.0, 1)) + "A");
    rows_[Charger].SetShown(true);
  }

  // Without config the temperature stays Celsius; Fahrenheit is C × 9 / 5 + 32, e.g. 25.5 gives
  // 45.9 + 32 = 77.9.
  const bool inF = config() != nullptr && fahrenheit(config()->UserConfigStr(keys::kUnitsTemp));
  const double temperature = inF ? static_cast<double>(s.Temperature) * 9.0 / 5.0 + 32.0
                                 : static_cast<double>(s.Temperature);
  rows_[Temperature].value->SetText(localise(FixedText(temperature, 1)) + (inF ? " °F" : " °C"));
  rows_[Cycles].value->SetText(localise(std::to_string(s.ChargeCycleCount)));
}

std::string AboutBatteryScreen::ScreenAsObject() {
  screenparse::Details details{std::string(tpdisplay::String(frame().ScrnMode)), {}};
  for (int i = 0; i < rowCount; ++i) {
    // showStatus can hide only these two rows, so only they are checked.
    if ((i == TimeTill || i == Charger) && !rows_[i].Shown()) {
      continue;
    }
    rows_[i].DescribeInto(details);
  }
  screenparse::Screen s;
  s.Details = std::move(details);
  return ScreenObjectLine(s);
}

}  // namespace screens
