/*
 * Places the keys in a grid filled row by row. The rows share the height equally, and each column
 * is as wide as the container width times its weight over totalWeights: with the default weights
 * 1, 1, 1, 1 and 1.5, a 275-wide container gives columns of 50 and a last column of 75. MinSize
 * multiplies the largest key minimums by the column count and the row count.
 */
#include "internal/ui/display/screens/widgets/keyboard/keypadLayout.hpp"

#include <algorithm>

namespace keyboard {

int keypadLayout::rows(std::size_t keys) const {
  // A cols below 1 counts as 1, and the division rounds up: 50 keys in 5 columns give (50 + 4) / 5
  // = 10 rows, and 51 keys give 11.
  const std::size_t c = static_cast<std::size_t>(std::max(cols, 1));
  return static_cast<int>((keys + c - 1) / c);
}

float keypadLayout::weight(int column) const {
  const auto i = static_cast<std::size_t>(column);
  // A column past the end of colWeights gets weight 1. A negative column also gets weight 1,
  // because the cast makes it a huge index.
  return i < colWeights.size() ? colWeights[i] : 1.0f;
}

void keypadLayout::Layout(const std::vector<toolkit::Object>& objects, toolkit::Size size) {
  const int n = rows(objects.size());
  // With no keys, or with a total weight of zero or less, nothing is moved, which avoids dividing
  // by either.
  if (n == 0 || totalWeights <= 0) {
    return;
  }
  const int c = std::max(cols, 1);
  const float rowHeight = size.Height / static_cast<float>(n);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const int row = static_cast<int>(i) / c;
    const int column = static_cast<int>(i) % c;
    float left = 0;
    for (int k = 0; k < column; ++k) {
      left += size.Width * weight(k) / totalWeights;
    }
    const float width = size.Width * weight(column) / totalWeights;
    objects[i]->Move({left, static_cast<float>(row) * rowHeight});
    objects[i]->Resize({width, rowHeight});
  }
}

toolkit::Size keypadLayout::MinSize(const std::vector<toolkit::Object>& objects) {
  float width = 0;
  float height = 0;
  for (const toolkit::Object& o : objects) {
    const toolkit::Size m = o->MinSize();
    width = std::max(width, m.Width);
    height = std::max(height, m.Height);
  }
  return {width * static_cast<float>(std::max(cols, 1)),
          height * static_cast<float>(rows(objects.size()))};
}

}  // namespace keyboard
