/*
 * Implements two layouts: a row that packs visible objects inward from both edges at their minimum
 * sizes, and a container that forces its one child to a fixed size. The row's geometry is done on
 * plain values by LeftAndRightMinSize and PlaceLeftAndRight. rowItems feeds them each object's
 * visibility and minimum size. leftAndRight::Layout walks its left list and then its right list in
 * that same order to apply the results. NewLeftAndRightContainer drops null objects, applies the
 * options in order and gives the container the left children followed by the right ones.
 */
#include "internal/ui/display/screens/layouts/layouts.hpp"

#include <algorithm>

#include "internal/ui/toolkit/theme.hpp"

namespace layouts {

std::string String(PositionMode m) {
  if (m == PositionMode::HiddenTakeNoSpace) {
    return "HiddenTakeNoSpace";
  }
  // Any other value prints as its number, e.g. "PositionMode(3)".
  return "PositionMode(" + std::to_string(static_cast<int>(m)) + ")";
}

toolkit::Size LeftAndRightMinSize(const Margins& margins, std::span<const RowItem> items) {
  // Height starts at 0, so a row with nothing visible is only its margins: margins {3, 4, 1, 2}
  // give 7 × 3.
  toolkit::Size min{margins.Left + margins.Right, 0};
  for (const RowItem& item : items) {
    if (!item.Visible) continue;
    min.Width += item.Min.Width;
    min.Height = std::max(min.Height, item.Min.Height);
  }
  // The vertical margins are added after the maximum so they count once, not per object.
  min.Height += margins.Top + margins.Bottom;
  return min;
}

std::vector<std::optional<Placement>> PlaceLeftAndRight(const Margins& margins, float padding,
                                                        std::span<const RowItem> left,
                                                        std::span<const RowItem> right,
                                                        toolkit::Size size) {
  std::vector<std::optional<Placement>> out;
  out.reserve(left.size() + right.size());
  float x = padding + margins.Left;
  for (const RowItem& item : left) {
    if (!item.Visible) {
      // An empty entry keeps the output index-aligned with left then right, which Layout relies on
      // to pair placements with objects.
      out.emplace_back();
      continue;
    }
    // Centring uses the whole row height and ignores the top and bottom margins. An object taller
    // than the row gets a negative y.
    out.push_back(Placement{{x, (size.Height - item.Min.Height) / 2}, item.Min});
    x += item.Min.Width + padding;
  }
  // Here x is the right edge for the next object. With width 100, padding 2 and right margin 4, x
  // is 94: a 15-wide object goes at 79, then x becomes 77 and a 5-wide one goes at 72.
  x = size.Width - padding - margins.Right;
  for (const RowItem& item : right) {
    if (!item.Visible) {
      out.emplace_back();
      continue;
    }
    out.push_back(Placement{{x - item.Min.Width, (size.Height - item.Min.Height) / 2}, item.Min});
    x -= item.Min.Width + padding;
  }
  return out;
}

namespace {

// Returns one item per object, so the result lines up index for index with the object list.
std::vector<RowItem> rowItems(const std::vector<toolkit::Object>& objects) {
  std::vector<RowItem> items;
  items.reserve(objects.size());
  for (const toolkit::Object& o : objects) {
    // A hidden object is not measured: its size does not matter.
    items.push_back(o->Visible() ? RowItem{o->MinSize(), true} : RowItem{{}, false});
  }
  return items;
}

}  // namespace

// The objects argument is ignored; the stored left and right lists are used so that placed[i]
// matches the object order given to PlaceLeftAndRight.
void leftAndRight::Layout(const std::vector<toolkit::Object>&, toolkit::Size size) {
  const std::vector<RowItem> l = rowItems(left);
  const std::vector<RowItem> r = rowItems(right);
  const auto placed = PlaceLeftAndRight({leftMargin, rightMargin, topMargin, bottomMargin},
                                        toolkit::Padding(), l, r, size);
  std::size_t i = 0;
  for (const auto* side : {&left, &right}) {
    for (const toolkit::Object& o : *side) {
      const auto& p = placed[i++];
      if (!p) continue;
      o->Resize({0, 0});
      o->Resize(p->Extent);
      o->Move(p->At);
    }
  }
}

// Measures the container's children, not the stored lists; both hold the same objects in the same
// order when built by NewLeftAndRightContainer.
toolkit::Size leftAndRight::MinSize(const std::vector<toolkit::Object>& objects) {
  return LeftAndRightMinSize({leftMargin, rightMargin, topMargin, bottomMargin}, rowItems(objects));
}

Option WithMargins(float left, float right, float top, float bottom) {
  return [=](leftAndRight& l) {
    l.leftMargin = left;
    l.rightMargin = right;
    l.topMargin = top;
    l.bottomMargin = bottom;
  };
}

toolkit::ContainerPtr NewLeftAndRightContainer(std::vector<toolkit::Object> left,
                                               std::vector<toolkit::Object> right,
                                               const std::vector<Option>& options) {
  // Nulls are removed before the lists are stored, so Layout and rowItems never dereference a null
  // object.
  std::erase(left, nullptr);
  std::erase(right, nullptr);
  auto layout = std::make_shared<leftAndRight>();
  // The lists are copied here because left is moved into children further down.
  layout->left = left;
  layout->right = right;
  // Options run in order, so a later WithMargins overrides an earlier one.
  for (const Option& option : options) {
    option(*layout);
  }
  std::vector<toolkit::Object> children = std::move(left);
  children.insert(children.end(), right.begin(), right.end());
  return toolkit::NewContainer(std::move(layout), std::move(children));
}

// Only the first child is resized and it is never moved. The given size is ignored, so the child
// can end up smaller than its own minimum.
void itemSizeLayout::Layout(const std::vector<toolkit::Object>& objects, toolkit::Size) {
  if (!objects.empty()) {
    objects.front()->Resize(size);
  }
}

toolkit::Size itemSizeLayout::MinSize(const std::vector<toolkit::Object>&) {
  return size;
}

toolkit::ContainerPtr NewSizedItem(toolkit::Object object, float width, float height) {
  std::vector<toolkit::Object> children;
  // With a null object the container is empty, but its minimum size is still width × height, which
  // makes it a spacer.
  if (object) {
    children.push_back(std::move(object));
  }
  return toolkit::NewContainer(std::make_shared<itemSizeLayout>(toolkit::Size{width, height}),
                               std::move(children));
}

}  // namespace layouts
