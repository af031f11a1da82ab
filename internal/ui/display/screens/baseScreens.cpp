/*
 * Gives every screen its default behaviour around its frame. It maps the buttons to key names,
 * builds the frame and falls back to the system clock or the raw number text when there is no
 * shared data or configuration. It also decides whether the throttled refresh is due, writes the
 * screen description line, and gives the info and sensor bases their reactions to activation and
 * to new sensor data.
 */
#include "internal/ui/display/screens/baseScreens.hpp"

#include "internal/ui/display/screens/screenparse/screenparse.hpp"

namespace screens {

std::optional<std::string_view> KeyNameFor(buttons::ID id) {
  switch (id) {
    case buttons::ID::Up:
      return kKeyUp;
    case buttons::ID::Right:
      return kKeyRight;
    case buttons::ID::Down:
      return kKeyDown;
    case buttons::ID::Left:
      return kKeyLeft;
    case buttons::ID::Ok:
      return kKeyOk;
    default:
      // Any button other than these five has no key name.
      return std::nullopt;
  }
}

void Screen::build(const ScreenDeps& deps, const FrameOptions& options,
                   const Lcdcontainer::Builder& builder) {
  frame_.init(deps.logger, deps.dataCommon, options, *this, builder, deps.services);
}

const platform::Clock& Screen::clock() const {
  // Tests built without shared data get the default clock here.
  return frame_.dataCommon() != nullptr ? frame_.dataCommon()->Clock() : platform::DefaultClock();
}

std::string Screen::localise(const std::string& number) const {
  return config() != nullptr ? config()->LocaliseNum(number) : number;
}

bool Screen::throttledRefreshDue() const {
  using namespace std::chrono_literals;
  const helpers::Duration interval =
      config() != nullptr ? config()->DisplaySettings().SensorValueUpdateInterval : 1s;
  const auto elapsed = clock().Now() - lastUpdated;
  // For example, with a 5 s interval: 6 s elapsed is due and exactly 5 s is not; −3 s (the clock
  // set back) is due.
  return elapsed > interval || elapsed < 0s;
}

std::string ScreenObjectLine(const screenparse::Screen& screen) {
  const auto json = screenparse::Encode(screen);
  // When encoding fails, the caller gets an empty string rather than a bare prefix.
  return json ? "ScreenObject: " + *json : std::string();
}

std::string Screen::ScreenAsObject() {
  screenparse::Screen s;
  s.Generic = screenparse::Generic{std::string(tpdisplay::String(frame_.ScrnMode))};
  return ScreenObjectLine(s);
}

helpers::Error InfoScreenBase::OnScreenChange(bool active) {
  if (active) {
    // Only on becoming active; leaving the screen does nothing.
    frame().UpdateUserConfigItems("");
  }
  return {};
}

helpers::Error sensorBaseScreen::OnScreenChange(bool active) {
  if (active) {
    frame().UpdateUserConfigItems("");
  }
  return {};
}

tpdisplay::ScreenMode sensorBaseScreen::UpdateSensorData(bool current,
                                                         const tpdisplay::SensorDisplayData& data) {
  currentSensorData = data;
  // Both conditions are needed: a head error on a screen that is not shown still gives Current.
  return current && data.Err ? tpdisplay::ScreenMode::SensorSummary
                             : tpdisplay::ScreenMode::Current;
}

}  // namespace screens
