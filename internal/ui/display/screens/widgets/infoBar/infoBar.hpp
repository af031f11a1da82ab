// The info bar: the coloured message strip of the menu screens. It shows centred lines of
// text over a background; an explicit colour holds for 200 ms against calls that give none,
// so a message set just before a refresh keeps its colour.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/platform/clock.hpp"
#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/toolkit.hpp"

namespace infobar {

// How long an explicit background colour holds against a call without one.
inline constexpr std::chrono::milliseconds kColourHold{200};

// True while a colour set at setAt still holds at now (no more than 200 ms passed).
bool ColourHeld(platform::SteadyTime setAt, platform::SteadyTime now);

class InfoBar final : public toolkit::BaseWidget {
 public:
  explicit InfoBar(const platform::Clock& clock);

  std::vector<toolkit::Object> infoWidgets;        // the current lines
  std::shared_ptr<toolkit::Rectangle> background;  // behind the lines
  toolkit::ContainerPtr container;                 // every child takes the full size
  toolkit::Color defColour;                        // theme colour 36 (white without it)
  platform::SteadyTime bkgColourSetTime{};         // last explicit background colour

  // No lines hide the bar and change nothing else. Otherwise the lines become flexible
  // labels (a 0 × 1 spacer first), each at the size at its position in sizes when that is
  // above 0, else the theme's text size, filling the width, centred; the bar is shown and
  // the background set as SetBkgColour does.
  void SetLines(const std::vector<std::string>& lines, const std::vector<float>& sizes,
                std::optional<toolkit::Color> colour);
  // A colour is taken at once; none goes back to the default colour unless a colour was
  // set within the last 200 ms. The bar is refreshed either way.
  void SetBkgColour(std::optional<toolkit::Color> colour);

  std::unique_ptr<toolkit::WidgetRenderer> CreateRenderer() override;

 private:
  void show();
  void hide();

  const platform::Clock& clock_;
};

// A hidden bar with the default background and no lines.
std::shared_ptr<InfoBar> New(const platform::Clock& clock = platform::DefaultClock());

}  // namespace infobar
