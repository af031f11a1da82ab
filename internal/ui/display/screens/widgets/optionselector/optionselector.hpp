// The option selector of a settings-menu row: one option of a list shown as right-aligned
// text, stepped through the list with the keys "Up" (one back) and "Down" (one forward),
// wrapping at both ends. When the user may step through the list (isMultiSelect) two small
// arrows stand beside the text while the row is selected or edited; while it is edited a
// half-transparent blue lies behind the text.
//
// Fields are plain, as for the toolkit's widgets: change them and refresh. UI thread only;
// nothing here takes a lock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/display/screens/widgets/rowstate/rowstate.hpp"
#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/toolkit.hpp"
#include "internal/ui/toolkit/widgets.hpp"

namespace optionselector {

// The state of the row the selector belongs to, and the background behind the text by state.
using State = rowstate::State;
using rowstate::StateColour;

class OptionSelector final : public toolkit::BaseWidget {
 public:
  explicit OptionSelector(std::vector<std::string> opts);

  std::string selection;             // the option shown
  std::vector<std::string> options;  // what the keys step through
  bool isMultiSelect = false;        // the user may step; only then are the arrows drawn
  float fontsize;                    // the theme's text size at creation
  toolkit::Color colour;             // the theme's foreground colour at creation
  toolkit::TextStyle style;          // plain
  toolkit::TextAlign alignment = toolkit::TextAlign::Trailing;
  State state = State::Selected;

  // "Up" selects the option before the selection, "Down" the one after it, wrapping at
  // either end; a selection that is not among the options becomes the last option ("Up")
  // or the first ("Down"). Other keys and an empty list change nothing.
  void OnKeyEvent(std::string_view key);

  std::unique_ptr<toolkit::WidgetRenderer> CreateRenderer() override;
};

// A configuration function, applied to a new selector.
using Option = std::function<void(OptionSelector&)>;
Option WithMultiSelect(bool multi);
Option WithFontSize(float size);

// A selector over the options showing the first of them (nothing when there is none), in
// state 1 (selected); then the configuration functions, in the order given.
std::shared_ptr<OptionSelector> NewOptionSelector(std::vector<std::string> options,
                                                  const std::vector<Option>& config = {});

// The selector's renderer: a background rectangle, the text and the two arrows (a
// one-column grid of the theme's "arrowUp" and "arrowDown" icons). With p the theme's
// padding and (w, h) the widest and the tallest option measured at the selector's size and
// style, the minimum size is (w + 6p, h), 2p + 10 wider when isMultiSelect. Whatever size
// it is given, it lays its objects out in that minimum size W × H: the rectangle over all
// of it, the text at (4p, 0) and W − 6p wide (W − 8p − 10 with the arrows), and the arrows
// at (W − 2p − 10, 0), 10 × H.
class selectorRenderer final : public toolkit::WidgetRenderer {
 public:
  explicit selectorRenderer(OptionSelector& selector);

  void Layout(toolkit::Size size) override;
  toolkit::Size MinSize() override;
  void Refresh() override;
  const std::vector<toolkit::Object>& Objects() override { return objects_; }

  const std::shared_ptr<toolkit::Rectangle>& Background() const { return background_; }
  const std::shared_ptr<toolkit::Text>& TextObject() const { return text_; }
  const toolkit::ContainerPtr& Arrows() const { return arrows_; }

 private:
  OptionSelector& selector_;
  std::shared_ptr<toolkit::Rectangle> background_;
  std::shared_ptr<toolkit::Text> text_;
  std::shared_ptr<toolkit::Icon> up_;
  std::shared_ptr<toolkit::Icon> down_;
  toolkit::ContainerPtr arrows_;
  std::vector<toolkit::Object> objects_;
};

}  // namespace optionselector
