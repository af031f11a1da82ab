// The settings menu's state texts, which the display registers with the configuration: the
// head's health (the sensor summary's text), the number of enabled alarms, the index switch,
// the analogue output's channel (with an error mark while the output reports an error), and
// the display state of a channel's status flags.
#include <string>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/display.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

using M = tpdisplay::ScreenMode;
using Flag = tpdisplay::SensorDisplayStateFlag;

// " ⁽ᴱᴿᴿᴼᴿ⁾": superscript parentheses around modifier capitals.
constexpr const char* kErrorMark = " \u207d\u1d31\u1d3f\u1d3f\u1d3c\u1d3f\u207e";

}  // namespace

Flag SensorDisplayState(bool failed, bool warmingUp, bool calibrating, bool standby) {
  if (failed) {
    return Flag::Failed;
  }
  if (calibrating) {
    return Flag::Calibrating;
  }
  if (warmingUp) {
    return Flag::WarmingUp;
  }
  if (standby) {
    return Flag::Standby;
  }
  return Flag::Healthy;
}

void Display::registerStateTexts() {
  d_.config.RegisterGetMenuStateStrCallback(
      [this] { return sensorHealthText(); }, [this] { return alarmsText(); },
      [this] { return unitsText(); }, [this] { return analogueText(); });
  d_.config.RegisterGetSensorDisplayStateCallback(SensorDisplayState);
}

std::string Display::sensorHealthText() {
  screens::Screener* s = store_.screen(M::SensorSummary);
  return s != nullptr ? s->Updater().SensorHealthStr() : std::string();
}

std::string Display::alarmsText() {
  return std::to_string(alerts_.alerts().enabledAlarmsCount()) + " Enabled";
}

std::string Display::unitsText() {
  return "AQI: " + d_.config.UserConfigStr(keys::kAQIOn);
}

std::string Display::analogueText() {
  if (d_.config.UserConfigStr(keys::kAnalogEnabled) == "Disabled") {
    return "Disabled";
  }
  std::string channel = d_.config.UserConfigStr(keys::kAnalogChannel);
  if (!channel.empty() && channel != "None" && d_.device.analogOutput.AnalogOutputError().Err) {
    channel += kErrorMark;
  }
  return channel;
}

}  // namespace display
