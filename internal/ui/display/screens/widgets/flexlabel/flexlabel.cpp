/*
 * Implements the label widget and its renderer. Options and setters write the FlexLabel's public
 * fields. In Refresh the renderer copies those fields onto a text object and a background
 * rectangle, and in Layout it places them using the pure functions MinSizeFor and Arrange. Setters
 * refresh but do not lay out, so a text that needs more room gets it only at the container's next
 * layout.
 */
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"

#include "internal/ui/toolkit/theme.hpp"

namespace flexlabel {

std::string String(FillMode m) {
  switch (m) {
    case FillMode::FitContent:
      return "FitContent";
    case FillMode::FillSpace:
      return "FillSpace";
  }
  // An out-of-range mode prints its number, for example "FillMode(7)".
  return "FillMode(" + std::to_string(static_cast<int>(m)) + ")";
}

// Font size and colour are read from the theme once, here, and stored in the fields.
FlexLabel::FlexLabel(std::string t)
    : text(std::move(t)),
      fontsize(toolkit::TextSize()),
      colour(toolkit::ThemeColor(toolkit::ColorNameForeground)) {
}

void FlexLabel::SetText(std::string t) {
  text = std::move(t);
  // Refresh runs even when the value is unchanged; it copies fields but does not resize the text
  // box.
  Refresh();
}

void FlexLabel::SetFontColour(toolkit::Color c) {
  colour = c;
  Refresh();
}

void FlexLabel::SetFontSize(float size) {
  fontsize = size;
  Refresh();
}

void FlexLabel::SetStyle(toolkit::TextStyle s) {
  style = s;
  Refresh();
}

void FlexLabel::SetBackgroundColour(toolkit::Color c) {
  backgroundColour = c;
  Refresh();
}

std::unique_ptr<toolkit::WidgetRenderer> FlexLabel::CreateRenderer() {
  return std::make_unique<flexLabelRender>(*this);
}

Option WithFontSize(float size) {
  // The option captures its value by copy, so it stays valid after the caller's variables are
  // gone.
  return [=](FlexLabel& l) { l.fontsize = size; };
}

Option WithFontColour(toolkit::Color c) {
  return [=](FlexLabel& l) { l.colour = c; };
}

Option WithStyle(toolkit::TextStyle s) {
  return [=](FlexLabel& l) { l.style = s; };
}

Option WithAligment(toolkit::TextAlign a) {
  return [=](FlexLabel& l) { l.alignment = a; };
}

Option WithFillMode(FillMode m) {
  return [=](FlexLabel& l) { l.fillmode = m; };
}

Option WithBackground(toolkit::Color c, float hPadding) {
  return [=](FlexLabel& l) {
    l.backgroundColour = c;
    l.backgroundHPadding = hPadding;
  };
}

std::shared_ptr<FlexLabel> NewFlexLabel(std::string text, const std::vector<Option>& options) {
  auto label = std::make_shared<FlexLabel>(std::move(text));
  // Options are applied in order, so a later option overrides an earlier one on the same field.
  for (const Option& option : options) {
    option(*label);
  }
  return label;
}

toolkit::Size MinSizeFor(toolkit::Size measured, float off) {
  return {measured.Width + 2 * off, measured.Height};
}

Arrangement Arrange(FillMode mode, toolkit::Size min, toolkit::Size given, float off) {
  switch (mode) {
    case FillMode::FitContent:
      // Example with min 50 × 12, given 200 × 40 and off 5: FitContent gives a 40 × 12 text box
      // and a 50 × 12 background, with the text at (5, 0).
      return {toolkit::Size{min.Width - 2 * off, min.Height}, min, {off, 0}};
    case FillMode::FillSpace:
      // With the same numbers, FillSpace gives a 190 × 12 text box and a 200 × 40 background, with
      // the text at (5, 14), lowered by half the spare height.
      return {toolkit::Size{given.Width - 2 * off, min.Height},
              given,
              {off, (given.Height - min.Height) / 2}};
  }
  // An unknown mode resizes nothing and only moves the text by off.
  return {std::nullopt, std::nullopt, {off, 0}};
}

flexLabelRender::flexLabelRender(FlexLabel& label)
    : label_(label),
      background_(toolkit::NewRectangle(label.backgroundColour)),
      text_(toolkit::NewText("", label.colour)) {
  // The background comes first, so the text follows it in the object list.
  objects_ = {background_, text_};
}

float flexLabelRender::off() const {
  // The label's background padding plus the theme padding, applied on each side of the text.
  return label_.backgroundHPadding + toolkit::Padding();
}

toolkit::Size flexLabelRender::MinSize() {
  // The text is measured on each call, so the minimum follows the current text, size and style.
  return MinSizeFor(toolkit::MeasureText(label_.text, label_.fontsize, label_.style), off());
}

void flexLabelRender::Layout(toolkit::Size size) {
  // Arrange receives a freshly measured minimum, so a layout reflects any text change made since
  // the previous one.
  const Arrangement a = Arrange(label_.fillmode, MinSize(), size, off());
  if (a.Text) {
    text_->Resize(*a.Text);
  }
  if (a.Background) {
    background_->Resize(*a.Background);
  }
  text_->Move(a.TextAt);
}

void flexLabelRender::Refresh() {
  // Every field is copied each time, and nothing is cached between refreshes.
  text_->TextColor = label_.colour;
  text_->Content = label_.text;
  text_->TextSize = label_.fontsize;
  text_->Alignment = label_.alignment;
  text_->Style = label_.style;
  background_->FillColor = label_.backgroundColour;
  background_->Refresh();
  text_->Refresh();
}

}  // namespace flexlabel
