// The layout of the keyboard's keys: rows of `cols` keys filled row by row, the rows of
// equal height sharing the container's height, the columns sharing its width by their
// weights (the fifth column, the function keys, half again as wide as the others).
//
// UI thread only, as every layout.
#pragma once

#include <vector>

#include "internal/ui/toolkit/toolkit.hpp"

namespace keyboard {

class keypadLayout final : public toolkit::Layouter {
 public:
  int cols = 5;
  std::vector<float> colWeights{1, 1, 1, 1, 1.5};
  float totalWeights = 5.5;

  // Key i goes to row i / cols and column i mod cols: it is as high as the container's
  // height over the number of rows and as wide as the width times its column's weight
  // over the total weight; its left edge is the sum of the widths of the columns before
  // it. Nothing is left out, hidden keys included.
  void Layout(const std::vector<toolkit::Object>& objects, toolkit::Size size) override;
  // The widest key's minimum width times cols, and the highest key's minimum height times
  // the number of rows.
  toolkit::Size MinSize(const std::vector<toolkit::Object>& objects) override;

 private:
  int rows(std::size_t keys) const;
  float weight(int column) const;
};

}  // namespace keyboard
