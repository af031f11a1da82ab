// The AQI screen's row of category blocks along the bottom: the layout that shares the
// row's width between the blocks, and one block.
//
// UI thread only, as every layout and widget.
#pragma once

#include <string>
#include <vector>

#include "internal/ui/toolkit/toolkit.hpp"

namespace screens {

// The category blocks' row: every child as wide as the row divided by the number of
// children and as high as the tallest child's minimum height + 5, side by side from the
// left edge. Minimum size: the children's minimum widths summed, that height.
class rangeBarLayout final : public toolkit::Layouter {
 public:
  void Layout(const std::vector<toolkit::Object>& objects, toolkit::Size size) override;
  toolkit::Size MinSize(const std::vector<toolkit::Object>& objects) override;
};

// One category block: a rectangle of the colour with the text centred over it in white.
toolkit::ContainerPtr newRangeBarBlock(const std::string& text, toolkit::Color colour,
                                       float fontSize);

}  // namespace screens
