// The program's own layouts: the left-and-right row (objects packed from the left edge and
// from the right edge of one row: the top bar, menu rows, sensor list rows) and the sized
// item (a container that gives its one child a fixed size: spacers and fixed-size icons).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/ui/toolkit/toolkit.hpp"

namespace layouts {

// How hidden objects are treated; 0, the only mode, gives them no space.
enum class PositionMode : int { HiddenTakeNoSpace = 0 };
std::string String(PositionMode m);

// --- The arithmetic, on plain values ---

struct Margins {
  float Left = 0;
  float Right = 0;
  float Top = 0;
  float Bottom = 0;
};

// One object of a row as the arithmetic sees it.
struct RowItem {
  toolkit::Size Min;
  bool Visible = true;
};

// Where an object goes.
struct Placement {
  toolkit::Position At;
  toolkit::Size Extent;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// The minimum size of a row over all its objects: the margins plus the sum of the shown
// objects' minimum widths, and the margins plus the largest minimum height. No padding is
// counted between objects.
toolkit::Size LeftAndRightMinSize(const Margins& margins, std::span<const RowItem> items);

// Places the left objects from p + the left margin rightwards and the right objects from
// W − p − the right margin leftwards (the first one outermost), p apart, each at its
// minimum size and centred vertically in the row W × H. Hidden objects get no placement
// and leave no gap. The result lists the left objects, then the right ones.
std::vector<std::optional<Placement>> PlaceLeftAndRight(const Margins& margins, float padding,
                                                        std::span<const RowItem> left,
                                                        std::span<const RowItem> right,
                                                        toolkit::Size size);

// --- The layouts ---

class leftAndRight final : public toolkit::Layouter {
 public:
  PositionMode positionMode = PositionMode::HiddenTakeNoSpace;
  float leftMargin = 0;
  float rightMargin = 0;
  float topMargin = 0;
  float bottomMargin = 0;
  std::vector<toolkit::Object> left;
  std::vector<toolkit::Object> right;

  // Every placed object is resized to 0 × 0 and then to its size, so it is laid out again
  // even when its size did not change. The top and bottom margins count only in MinSize.
  void Layout(const std::vector<toolkit::Object>& objects, toolkit::Size size) override;
  toolkit::Size MinSize(const std::vector<toolkit::Object>& objects) override;
};

// An option of NewLeftAndRightContainer, applied to the layout before the container is made.
using Option = std::function<void(leftAndRight&)>;
Option WithMargins(float left, float right, float top, float bottom);

// A container whose children are the left objects followed by the right ones.
toolkit::ContainerPtr NewLeftAndRightContainer(std::vector<toolkit::Object> left,
                                               std::vector<toolkit::Object> right,
                                               const std::vector<Option>& options = {});

// Gives the first child (when there is one) the fixed size; the minimum size is that size.
class itemSizeLayout final : public toolkit::Layouter {
 public:
  explicit itemSizeLayout(toolkit::Size s) : size(s) {}
  toolkit::Size size;

  void Layout(const std::vector<toolkit::Object>& objects, toolkit::Size given) override;
  toolkit::Size MinSize(const std::vector<toolkit::Object>& objects) override;
};

// A container holding the object (or nothing: a fixed spacer) at width × height.
toolkit::ContainerPtr NewSizedItem(toolkit::Object object, float width, float height);

}  // namespace layouts
