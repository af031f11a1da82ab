/*
 * Implements the option selector declared beside it. Construction picks the first option,
 * NewOptionSelector then applies the configuration functions in order, and OnKeyEvent steps the
 * selection and refreshes. The renderer holds the selector by reference and reads its plain fields
 * on every MinSize, Layout and Refresh, so the selector must outlive its renderer. Refresh copies
 * the fields onto the text, background and arrows, then lays them out at the minimum size.
 */
#include "internal/ui/display/screens/widgets/optionselector/optionselector.hpp"

#include <algorithm>
#include <utility>

#include "internal/ui/toolkit/layouts.hpp"
#include "internal/ui/toolkit/theme.hpp"
#include "internal/ui/toolkit/widgets.hpp"

namespace optionselector {

namespace {

// The width of the arrows beside the text.
constexpr float kArrowWidth = 10;

}  // namespace

OptionSelector::OptionSelector(std::vector<std::string> opts)
    : options(std::move(opts)),
      fontsize(toolkit::TextSize()),
      colour(toolkit::ThemeColor(toolkit::ColorNameForeground)) {
  // With no options the selection keeps its default empty string, so an empty selector shows no
  // text.
  if (!options.empty()) {
    selection = options.front();
  }
}

void OptionSelector::OnKeyEvent(std::string_view key) {
  int step = 0;
  if (key == "Up") {
    step = -1;
  } else if (key == "Down") {
    step = 1;
  }
  if (step == 0 || options.empty()) {
    return;
  }
  // Signed arithmetic lets a step back from index 0 reach -1 before it wraps. With options {a, b,
  // c} and selection a, Up gives j = -1, which wraps to 2 (c).
  const auto n = static_cast<long>(options.size());
  // Duplicate texts resolve to the first match, so a step from a later duplicate starts at the
  // first one's index.
  const auto it = std::find(options.begin(), options.end(), selection);
  long j = 0;
  if (it == options.end()) {
    j = step < 0 ? n - 1 : 0;
  } else {
    j = (it - options.begin()) + step;
    if (j < 0) {
      j = n - 1;
    } else if (j >= n) {
      j = 0;
    }
  }
  selection = options[static_cast<std::size_t>(j)];
  // Refreshing here puts the new selection into the renderer's text at once.
  Refresh();
}

std::unique_ptr<toolkit::WidgetRenderer> OptionSelector::CreateRenderer() {
  return std::make_unique<selectorRenderer>(*this);
}

Option WithMultiSelect(bool multi) {
  return [multi](OptionSelector& s) { s.isMultiSelect = multi; };
}

Option WithFontSize(float size) {
  return [size](OptionSelector& s) { s.fontsize = size; };
}

std::shared_ptr<OptionSelector> NewOptionSelector(std::vector<std::string> options,
                                                  const std::vector<Option>& config) {
  auto s = std::make_shared<OptionSelector>(std::move(options));
  for (const Option& apply : config) {
    // Empty functions in the configuration list are skipped instead of being called.
    if (apply) {
      apply(*s);
    }
  }
  return s;
}

selectorRenderer::selectorRenderer(OptionSelector& selector)
    : selector_(selector),
      background_(toolkit::NewRectangle(toolkit::Transparent())),
      text_(toolkit::NewText("", selector.colour)),
      up_(toolkit::NewIcon(toolkit::ThemeIcon(toolkit::IconNameArrowUp))),
      down_(toolkit::NewIcon(toolkit::ThemeIcon(toolkit::IconNameArrowDown))),
      arrows_(toolkit::NewGridWithColumns(1, {up_, down_})) {
  objects_ = {background_, text_, arrows_};
}

toolkit::Size selectorRenderer::MinSize() {
  toolkit::Size widest;
  for (const std::string& option : selector_.options) {
    // Size::Max keeps the larger width and the larger height separately, so the result may take
    // its width from one option and its height from another.
    widest = widest.Max(toolkit::MeasureText(option, selector_.fontsize, selector_.style));
  }
  const float p = toolkit::Padding();
  // Example: with padding 4 and a widest option of 60 × 20, the minimum is 84 × 20. With
  // multi-select it is 102 × 20 (84 + 8 + 10).
  toolkit::Size min{widest.Width + 6 * p, widest.Height};
  if (selector_.isMultiSelect) {
    min.Width += 2 * p + kArrowWidth;
  }
  return min;
}

void selectorRenderer::Layout(toolkit::Size) {
  // The size passed in is not used: everything is placed within MinSize, so any extra allocated
  // space stays empty.
  const toolkit::Size size = MinSize();
  const float p = toolkit::Padding();
  if (selector_.isMultiSelect) {
    arrows_->Move({size.Width - 2 * p - kArrowWidth, 0});
    arrows_->Resize({kArrowWidth, size.Height});
    text_->Move({4 * p, 0});
    text_->Resize({std::max(size.Width - 8 * p - kArrowWidth, 0.0f), size.Height});
  } else {
    // Hiding here as well as in Refresh keeps the arrows hidden however the layout was reached.
    arrows_->Hide();
    text_->Move({4 * p, 0});
    text_->Resize({std::max(size.Width - 6 * p, 0.0f), size.Height});
  }
  background_->Move({0, 0});
  background_->Resize(size);
}

void selectorRenderer::Refresh() {
  text_->Content = selector_.selection;
  text_->TextColor = selector_.colour;
  text_->TextSize = selector_.fontsize;
  text_->Alignment = selector_.alignment;
  text_->Style = selector_.style;
  background_->FillColor = StateColour(selector_.state);
  up_->SetResource(toolkit::ThemeIcon(toolkit::IconNameArrowUp));
  down_->SetResource(toolkit::ThemeIcon(toolkit::IconNameArrowDown));
  // Arrows appear only when the user may step and the row is selected or being edited.
  if (selector_.isMultiSelect && selector_.state != State::Normal) {
    arrows_->Show();
  } else {
    arrows_->Hide();
  }
  // Layout recomputes positions because a new font size, style or option text changes the measured
  // size.
  Layout(selector_.GetSize());
  arrows_->Refresh();
}

}  // namespace optionselector
