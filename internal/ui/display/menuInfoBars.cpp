// The settings screen's info bars the display fills itself: the analogue output's (the
// channel's value and the output level, or the output's error, with a note on what the
// output does when disabled or in error) and the span page's (the selected channel's value).
// Both go to the settings screen's info bar, which shows them only on their own page.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/display.hpp"
#include "internal/ui/display/sensorToDisp.hpp"
#include "vorrel/helpers/text.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

using M = tpdisplay::ScreenMode;

constexpr const char* kAnalogPage = "Analog Output";
constexpr float kErrorLineSize = 12;
constexpr float kNoteLineSize = 10;

}  // namespace

void Display::OnAnalogOutChange() {
  const tpdataControl::AnalogOutputResult out = d_.device.analogOutput.AnalogOutputError();
  std::string line;
  float size = 0;  // the info bar's own size
  if (!out.Err) {
    std::string level;
    switch (out.State) {
      case tpdataControl::AnalogVoutState::InRange:
        level = d_.config.LocaliseNum(
                    fmt::format("{:.2f}", static_cast<float>(out.MilliVolts) / 1000.0F)) +
                "V";
        break;
      case tpdataControl::AnalogVoutState::Below:
        level = "<under>";
        break;
      case tpdataControl::AnalogVoutState::Above:
        level = "<over>";
        break;
      default:
        break;
    }
    line = SensorToDisp(out.ChanRawName, &d_.config).DisplayValueStr(out.Value, true) + " --> " +
           level;
  } else {
    line = out.Err.Message();
    size = kErrorLineSize;
  }
  const std::string note = d_.config.UserConfigStr(keys::kAnalogEnabled) == "Disabled"
                               ? "( Note: Vout = 0V as output is disabled! )"
                               : "( Note: Vout = 5V if a channel/config error )";
  UpdateMenuInfobar(kAnalogPage, {line, note}, {size, kNoteLineSize}, 0, false);
}

void Display::setSpanCalibrationInfoBar(const tpdisplay::SensorDisplayData& disp) {
  if (store_.currentScreenMode() != M::Settings) {
    return;
  }
  const std::string purpose = d_.menu.MenuPageSelPurpose();
  if (purpose.find(keys::kSpan) == std::string::npos) {
    return;
  }
  const std::string_view channel = keys::NameIn(keys::kSpan, purpose).value_or(purpose);
  for (const tpdisplay::DisplayDetail& d : disp.DispData) {
    if (d.Name != channel) {
      continue;
    }
    const std::string value = d_.config.LocaliseNum(
        fmt::format("{:.{}f}", d.DisplayValue, std::max(d.DisplayDecimalPoints, 0)));
    UpdateMenuInfobar(
        kSpanPage,
        {d.DisplayName + " : " + value + " " + std::string(tpsensor::String(d.DisplayUnits))}, {},
        0, false);
    return;
  }
  d_.logger.Warning("error getting channel data for ch:", helpers::Quote(channel));
}

}  // namespace display
