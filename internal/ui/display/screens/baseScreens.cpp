#include "internal/ui/display/screens/baseScreens.hpp"

#include "internal/ui/display/screens/screenparse/screenparse.hpp"

namespace screens {

void Screen::build(const ScreenDeps& deps, const FrameOptions& options,
                   const Lcdcontainer::Builder& builder) {
  frame_.init(deps.logger, deps.dataCommon, options, *this, builder, deps.services);
}

const platform::Clock& Screen::clock() const {
  return frame_.dataCommon() != nullptr ? frame_.dataCommon()->Clock() : platform::DefaultClock();
}

std::string Screen::localise(const std::string& number) const {
  return config() != nullptr ? config()->LocaliseNum(number) : number;
}

std::string ScreenObjectLine(const screenparse::Screen& screen) {
  const auto json = screenparse::Encode(screen);
  return json ? "ScreenObject: " + *json : std::string();
}

std::string Screen::ScreenAsObject() {
  screenparse::Screen s;
  s.Generic = screenparse::Generic{std::string(tpdisplay::String(frame_.ScrnMode))};
  return ScreenObjectLine(s);
}

helpers::Error InfoScreenBase::OnScreenChange(bool active) {
  if (active) {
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

}  // namespace screens
