// The text widget of every screen: one line of text with its own size, colour, style and
// alignment over an optional background rectangle that either hugs the text or fills the
// space the layout gives it. Configured at construction by options; text and colours change
// later through the setters, each of which refreshes the label.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/toolkit.hpp"

namespace flexlabel {

// How background and text use the space given by the layout.
enum class FillMode : int {
  FitContent = 0,  // both take the label's own minimum size
  FillSpace = 1,   // the background fills the space; the text is centred vertically in it
};
std::string String(FillMode m);

class FlexLabel final : public toolkit::BaseWidget {
 public:
  explicit FlexLabel(std::string t);

  // Set at construction (options) and through the setters.
  std::string text;
  float fontsize;            // the theme's text size
  toolkit::Color colour;     // the theme's foreground colour
  toolkit::TextStyle style;  // all off
  toolkit::TextAlign alignment = toolkit::TextAlign::Leading;
  FillMode fillmode = FillMode::FitContent;
  toolkit::Color backgroundColour = toolkit::Transparent();
  float backgroundHPadding = 0;  // on each side of the text, inside the background

  void SetText(std::string t);
  const std::string& Text() const { return text; }
  void SetFontColour(toolkit::Color c);
  void SetFontSize(float size);
  float FontSize() const { return fontsize; }
  void SetStyle(toolkit::TextStyle s);
  void SetBackgroundColour(toolkit::Color c);

  std::unique_ptr<toolkit::WidgetRenderer> CreateRenderer() override;
};

// An option: sets fields of a label before it is ever drawn.
using Option = std::function<void(FlexLabel&)>;
Option WithFontSize(float size);
Option WithFontColour(toolkit::Color c);
Option WithStyle(toolkit::TextStyle s);
Option WithAligment(toolkit::TextAlign a);
Option WithFillMode(FillMode m);
Option WithBackground(toolkit::Color c, float hPadding);

// A label with the defaults, then the options applied in the order given.
std::shared_ptr<FlexLabel> NewFlexLabel(std::string text, const std::vector<Option>& options = {});

// --- The arithmetic, on plain values (off = background padding + theme padding) ---

// The minimum size for a measured text: (w + 2·off, h).
toolkit::Size MinSizeFor(toolkit::Size measured, float off);

// What the layout does with a given size: the sizes it gives the text box and the
// background (none: left as they are) and where it puts the text.
struct Arrangement {
  std::optional<toolkit::Size> Text;
  std::optional<toolkit::Size> Background;
  toolkit::Position TextAt;
};
Arrangement Arrange(FillMode mode, toolkit::Size min, toolkit::Size given, float off);

// The label's renderer: the background rectangle, then the text.
class flexLabelRender final : public toolkit::WidgetRenderer {
 public:
  explicit flexLabelRender(FlexLabel& label);

  void Layout(toolkit::Size size) override;
  toolkit::Size MinSize() override;
  void Refresh() override;
  const std::vector<toolkit::Object>& Objects() override { return objects_; }

  const std::shared_ptr<toolkit::Rectangle>& Background() const { return background_; }
  const std::shared_ptr<toolkit::Text>& TextObject() const { return text_; }

 private:
  float off() const;

  FlexLabel& label_;
  std::shared_ptr<toolkit::Rectangle> background_;
  std::shared_ptr<toolkit::Text> text_;
  std::vector<toolkit::Object> objects_;
};

}  // namespace flexlabel
