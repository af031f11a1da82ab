/*
 * Lays out category blocks as one row of equal-width cells and builds each block as a coloured
 * rectangle under a centred white label. Layout takes its height from MinSize, so the row is as
 * tall as the tallest block plus 5, not the height it is given.
 */
#include "internal/ui/display/screens/aqiRangeBars.hpp"

#include <algorithm>

#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/toolkit/layouts.hpp"
#include "internal/ui/toolkit/primitives.hpp"

namespace screens {

void rangeBarLayout::Layout(const std::vector<toolkit::Object>& objects, toolkit::Size size) {
  if (objects.empty()) {
    return;
  }
  const float height = MinSize(objects).Height;
  // Every block gets the same share of the width, whatever its own minimum width.
  const float width = size.Width / static_cast<float>(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    objects[i]->Move({static_cast<float>(i) * width, 0});
    objects[i]->Resize({width, height});
  }
}

toolkit::Size rangeBarLayout::MinSize(const std::vector<toolkit::Object>& objects) {
  toolkit::Size min;
  for (const toolkit::Object& o : objects) {
    const toolkit::Size m = o->MinSize();
    min.Width += m.Width;
    min.Height = std::max(min.Height, m.Height);
  }
  // Five units of padding are added to the tallest block's height.
  min.Height += 5;
  return min;
}

toolkit::ContainerPtr newRangeBarBlock(const std::string& text, toolkit::Color colour,
                                       float fontSize) {
  using namespace flexlabel;
  auto label = NewFlexLabel(
      text, {WithFontSize(fontSize), WithFontColour(Qt::white),
             WithAligment(toolkit::TextAlign::Center), WithFillMode(FillMode::FillSpace)});
  return toolkit::NewStack({toolkit::NewRectangle(colour), label});
}

}  // namespace screens
