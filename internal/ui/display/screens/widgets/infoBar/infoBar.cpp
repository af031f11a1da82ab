/*
 * Builds the info bar as a stack holding a background rectangle under a padded vertical box of
 * line labels. SetLines rebuilds the labels, then show puts background and box back into the
 * stack, then SetBkgColour picks the fill. hide empties the stack but leaves labels and fill as
 * they were. The colour hold reads the injected clock, so tests can step time.
 */
#include "internal/ui/display/screens/widgets/infoBar/infoBar.hpp"

#include "internal/ui/display/screens/hvColours/hvColours.hpp"
#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/toolkit/layouts.hpp"
#include "internal/ui/toolkit/theme.hpp"

namespace infobar {

// Inclusive: a gap of exactly kColourHold still holds, and one millisecond more does not.
bool ColourHeld(platform::SteadyTime setAt, platform::SteadyTime now) {
  return now - setAt <= kColourHold;
}

InfoBar::InfoBar(const platform::Clock& clock)
    : container(toolkit::NewStack({})),
      defColour(hvColours::Colour(hvColours::HalvornThemeColour{36})),
      clock_(clock) {
  background = toolkit::NewRectangle(defColour);
}

void InfoBar::SetLines(const std::vector<std::string>& lines, const std::vector<float>& sizes,
                       std::optional<toolkit::Color> colour) {
  if (lines.empty()) {
    hide();
    return;
  }
  infoWidgets.clear();
  infoWidgets.push_back(layouts::NewSizedItem(nullptr, 0, 1));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Example: sizes {22, 0} for three lines gives 22, then the theme size twice, because 0 is no
    // size and the third line has no entry.
    const float size = i < sizes.size() && sizes[i] > 0 ? sizes[i] : toolkit::TextSize();
    infoWidgets.push_back(flexlabel::NewFlexLabel(
        lines[i],
        {flexlabel::WithFontSize(size), flexlabel::WithFillMode(flexlabel::FillMode::FillSpace),
         flexlabel::WithAligment(toolkit::TextAlign::Center)}));
  }
  show();
  SetBkgColour(colour);
}

void InfoBar::SetBkgColour(std::optional<toolkit::Color> colour) {
  if (colour) {
    background->FillColor = *colour;
    bkgColourSetTime = clock_.Steady();
  } else if (!ColourHeld(bkgColourSetTime, clock_.Steady())) {
    background->FillColor = defColour;
  }
  Refresh();
}

void InfoBar::show() {
  hidden_ = false;
  container->SetObjects({background, toolkit::NewPadded({toolkit::NewVBox(infoWidgets)})});
  Refresh();
}

void InfoBar::hide() {
  Hide();
  container->SetObjects({});
}

std::unique_ptr<toolkit::WidgetRenderer> InfoBar::CreateRenderer() {
  return toolkit::NewSimpleRenderer(container);
}

std::shared_ptr<InfoBar> New(const platform::Clock& clock) {
  auto bar = std::make_shared<InfoBar>(clock);
  // Hidden from the start; the stack also stays empty until show runs from SetLines.
  bar->Hide();
  return bar;
}

}  // namespace infobar
