// The screens of the program by screen mode: which screen type the display builds for a
// mode, the bars it shows and its background colour (a theme colour number, 0 for none).
#pragma once

#include <optional>
#include <string_view>

#include "internal/ui/display/screens/frame.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"

namespace screens {

struct ScreenSpec {
  std::string_view Type;  // the screen type's name, e.g. "SplashScreen"
  bool TopBar = false;
  bool BottomBar = false;
  int Background = 0;
};

// The spec of a mode that has a screen; none for Current, Background and numbers outside
// the table.
std::optional<ScreenSpec> SpecFor(tpdisplay::ScreenMode mode);

// The frame options of a mode's screen (no bars and no background for a mode without one).
FrameOptions FrameFor(tpdisplay::ScreenMode mode);

}  // namespace screens
