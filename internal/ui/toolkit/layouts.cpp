/*
 * Implements the box, grid, border, stack, padded, centre and form layouts. In each, Layout moves
 * and resizes the visible objects inside a given size, relative to the container, and MinSize
 * reports the smallest size that arrangement needs; both read the theme's padding at call time.
 * The two box layouts share one routine parametrised by axis, with helpers that swap width and
 * height, and the form layout's two methods share one measuring pass. The New functions wrap a
 * layout and its objects in a container.
 */
#include "internal/ui/toolkit/layouts.hpp"

#include <algorithm>

#include "internal/ui/toolkit/theme.hpp"

namespace toolkit {

namespace {

// Null when o is not a Spacer.
const Spacer* asSpacer(const Object& o) {
  return dynamic_cast<const Spacer*>(o.get());
}

// The axis a box layout lines its objects up on.
enum class axis { vertical, horizontal };

// Only a Spacer with the expand flag for this axis grows; any other object, including a spacer
// that expands only on the other axis, is laid out at its minimum length.
bool expandsAlong(const Object& o, axis a) {
  const Spacer* s = asSpacer(o);
  return s && (a == axis::vertical ? s->ExpandVertical : s->ExpandHorizontal);
}

// along and across read the length on and off the axis, so one routine serves both boxes.
float along(toolkit::Size s, axis a) {
  return a == axis::vertical ? s.Height : s.Width;
}

float across(toolkit::Size s, axis a) {
  return a == axis::vertical ? s.Width : s.Height;
}

// Builds a size from lengths along and across the axis: in a vertical box the along length is the
// height.
toolkit::Size sizeOf(float alongLength, float acrossLength, axis a) {
  return a == axis::vertical ? toolkit::Size{acrossLength, alongLength}
                             : toolkit::Size{alongLength, acrossLength};
}

// Offsets run along the axis only; the across position stays 0.
toolkit::Position at(float offset, axis a) {
  return a == axis::vertical ? toolkit::Position{0, offset} : toolkit::Position{offset, 0};
}

// Box layouts: spacers take no padding; every other visible object is followed by p.
void boxLayout(const std::vector<Object>& objects, toolkit::Size size, axis a) {
  // The first pass sums the minimum lengths of the visible non-expanding objects and counts them
  // and the expanding spacers.
  const float p = Padding();
  int spacers = 0;
  int shown = 0;
  float total = 0;
  for (const Object& o : objects) {
    if (!o->Visible()) continue;
    if (expandsAlong(o, a)) {
      ++spacers;
      continue;
    }
    ++shown;
    total += along(o->MinSize(), a);
  }
  // Leftover length after the objects and the p gaps between them: height 100, p 4, objects of 20
  // and 30 and one spacer give extra = 100 - 50 - 4 = 46.
  const float extra = along(size, a) - total - p * static_cast<float>(std::max(shown - 1, 0));
  // Spacers split the leftover equally and never go below 0; with no spacer the leftover stays
  // unused, and objects that need more than the size run past its end.
  const float spacerLength = spacers > 0 ? std::max(extra, 0.0f) / static_cast<float>(spacers) : 0;
  const float width = across(size, a);
  float offset = 0;
  for (const Object& o : objects) {
    if (!o->Visible()) continue;
    // A spacer adds no p after it: in the example the first object sits at 0, the spacer at 24
    // with length 46, and the second object at 70, ending at 100.
    if (expandsAlong(o, a)) {
      o->Move(at(offset, a));
      o->Resize(sizeOf(spacerLength, width, a));
      offset += spacerLength;
      continue;
    }
    const float length = along(o->MinSize(), a);
    o->Move(at(offset, a));
    o->Resize(sizeOf(length, width, a));
    offset += length + p;
  }
}

toolkit::Size boxMinSize(const std::vector<Object>& objects, axis a) {
  const float p = Padding();
  float length = 0;
  float width = 0;
  bool first = true;
  for (const Object& o : objects) {
    // Expanding spacers add nothing, not even padding; p goes between consecutive remaining
    // objects and the across length is the largest of theirs.
    if (!o->Visible() || expandsAlong(o, a)) continue;
    const toolkit::Size m = o->MinSize();
    width = std::max(width, across(m, a));
    length += along(m, a) + (first ? 0 : p);
    first = false;
  }
  return sizeOf(length, width, a);
}

}  // namespace

void VBoxLayout::Layout(const std::vector<Object>& objects, toolkit::Size size) {
  boxLayout(objects, size, axis::vertical);
}

toolkit::Size VBoxLayout::MinSize(const std::vector<Object>& objects) {
  return boxMinSize(objects, axis::vertical);
}

void HBoxLayout::Layout(const std::vector<Object>& objects, toolkit::Size size) {
  boxLayout(objects, size, axis::horizontal);
}

toolkit::Size HBoxLayout::MinSize(const std::vector<Object>& objects) {
  return boxMinSize(objects, axis::horizontal);
}

void GridLayout::Layout(const std::vector<Object>& objects, toolkit::Size size) {
  // Hidden objects take no cell, so the visible ones fill the cells in order without gaps.
  const auto shown =
      std::count_if(objects.begin(), objects.end(), [](const Object& o) { return o->Visible(); });
  if (shown == 0) {
    return;
  }
  // Rows round up: 5 visible objects in 2 columns make 3 rows; columns_ is at least 1 from the
  // constructor, so this never divides by zero.
  const int rows = static_cast<int>((shown + columns_ - 1) / columns_);
  const float p = Padding();
  // Cells always split the width into columns_ columns, even when fewer objects are visible: width
  // 100, p 4 and 2 columns give cells 48 wide at x 0 and 52.
  const float cellW =
      (size.Width - p * static_cast<float>(columns_ - 1)) / static_cast<float>(columns_);
  const float cellH = (size.Height - p * static_cast<float>(rows - 1)) / static_cast<float>(rows);
  int i = 0;
  for (const Object& o : objects) {
    if (!o->Visible()) continue;
    const int row = i / columns_;
    const int col = i % columns_;
    o->Move({static_cast<float>(col) * (cellW + p), static_cast<float>(row) * (cellH + p)});
    o->Resize({cellW, cellH});
    ++i;
  }
}

toolkit::Size GridLayout::MinSize(const std::vector<Object>& objects) {
  toolkit::Size cell;
  int shown = 0;
  for (const Object& o : objects) {
    if (!o->Visible()) continue;
    cell = cell.Max(o->MinSize());
    ++shown;
  }
  if (shown == 0) {
    return {};
  }
  const int rows = (shown + columns_ - 1) / columns_;
  // Unlike Layout, the width counts only as many columns as there are visible objects: 1 visible
  // object in 3 columns needs one cell's width.
  const int cols = std::min(shown, columns_);
  const float p = Padding();
  return {cell.Width * static_cast<float>(cols) + p * static_cast<float>(cols - 1),
          cell.Height * static_cast<float>(rows) + p * static_cast<float>(rows - 1)};
}

bool BorderLayout::isEdge(const Object& o) const {
  // Compares pointers, so an edge is recognised by identity and kept out of the centre although it
  // is in objects.
  return o == top_ || o == bottom_ || o == left_ || o == right_;
}

void BorderLayout::Layout(const std::vector<Object>& objects, toolkit::Size size) {
  const float p = Padding();
  float topH = 0;  // space taken at the top, padding included
  float bottomH = 0;
  float leftW = 0;
  float rightW = 0;
  // Top and bottom are placed first so the sides and centre fit between them; each takes its
  // minimum height plus p of the height.
  if (top_ && top_->Visible()) {
    const float h = top_->MinSize().Height;
    top_->Move({0, 0});
    top_->Resize({size.Width, h});
    topH = h + p;
  }
  if (bottom_ && bottom_->Visible()) {
    const float h = bottom_->MinSize().Height;
    bottom_->Move({0, size.Height - h});
    bottom_->Resize({size.Width, h});
    bottomH = h + p;
  }
  // The middle height leaves out the p after a shown top and before a shown bottom: height 100,
  // top 10, bottom 20 and p 4 give 62, from y 14 to 76, with the bottom at 80.
  const float middleH = size.Height - topH - bottomH;
  if (left_ && left_->Visible()) {
    const float w = left_->MinSize().Width;
    left_->Move({0, topH});
    left_->Resize({w, middleH});
    leftW = w + p;
  }
  if (right_ && right_->Visible()) {
    const float w = right_->MinSize().Width;
    // The right edge sits flush with the container's right side, between top and bottom like the
    // left one.
    right_->Move({size.Width - w, topH});
    right_->Resize({w, middleH});
    rightW = w + p;
  }
  // Every visible non-edge object gets the same middle rectangle, so they overlap; nothing clamps
  // the width at 0 when the sides are wider than the container.
  const toolkit::Size middle{size.Width - leftW - rightW, middleH};
  for (const Object& o : objects) {
    if (!o->Visible() || isEdge(o)) continue;
    o->Move({leftW, topH});
    o->Resize(middle);
  }
}

toolkit::Size BorderLayout::MinSize(const std::vector<Object>& objects) {
  const float p = Padding();
  toolkit::Size min;
  for (const Object& o : objects) {
    // Centre objects need their largest minimum; each shown side adds its width plus p and can
    // raise the height, then top and bottom add their height plus p and can raise the width, since
    // they span the sides.
    if (!o->Visible() || isEdge(o)) continue;
    min = min.Max(o->MinSize());
  }
  if (left_ && left_->Visible()) {
    const toolkit::Size m = left_->MinSize();
    min.Width += m.Width + p;
    min.Height = std::max(min.Height, m.Height);
  }
  if (right_ && right_->Visible()) {
    const toolkit::Size m = right_->MinSize();
    min.Width += m.Width + p;
    min.Height = std::max(min.Height, m.Height);
  }
  if (top_ && top_->Visible()) {
    const toolkit::Size m = top_->MinSize();
    min.Width = std::max(min.Width, m.Width);
    min.Height += m.Height + p;
  }
  if (bottom_ && bottom_->Visible()) {
    const toolkit::Size m = bottom_->MinSize();
    min.Width = std::max(min.Width, m.Width);
    min.Height += m.Height + p;
  }
  return min;
}

void StackLayout::Layout(const std::vector<Object>& objects, toolkit::Size size) {
  for (const Object& o : objects) {
    if (!o->Visible()) continue;
    o->Move({0, 0});
    o->Resize(size);
  }
}

toolkit::Size StackLayout::MinSize(const std::vector<Object>& objects) {
  toolkit::Size min;
  for (const Object& o : objects) {
    if (o->Visible()) min = min.Max(o->MinSize());
  }
  return min;
}

void PaddedLayout::Layout(const std::vector<Object>& objects, toolkit::Size size) {
  const float p = Padding();
  for (const Object& o : objects) {
    if (!o->Visible()) continue;
    o->Move({p, p});
    // Each side loses p: a 100 x 60 container with p 4 gives objects 92 x 52 at (4, 4).
    o->Resize({size.Width - 2 * p, size.Height - 2 * p});
  }
}

toolkit::Size PaddedLayout::MinSize(const std::vector<Object>& objects) {
  const float p = Padding();
  toolkit::Size min;
  for (const Object& o : objects) {
    if (o->Visible()) min = min.Max(o->MinSize());
  }
  // The largest child minimum plus p on both sides.
  return {min.Width + 2 * p, min.Height + 2 * p};
}

void CenterLayout::Layout(const std::vector<Object>& objects, toolkit::Size size) {
  for (const Object& o : objects) {
    if (!o->Visible()) continue;
    const toolkit::Size m = o->MinSize();
    // A container smaller than the object's minimum gives negative offsets, so the object
    // overhangs both sides equally.
    o->Move({(size.Width - m.Width) / 2, (size.Height - m.Height) / 2});
    o->Resize(m);
  }
}

toolkit::Size CenterLayout::MinSize(const std::vector<Object>& objects) {
  toolkit::Size min;
  for (const Object& o : objects) {
    if (o->Visible()) min = min.Max(o->MinSize());
  }
  return min;
}

namespace {

// Measurements shared by the form's Layout and MinSize: widest label, widest content and one entry
// per row kept.
struct FormRows {
  float labelWidth = 0;
  float contentWidth = 0;
  std::vector<std::pair<std::size_t, float>> rows;  // index of the label, row height
};

FormRows measureForm(const std::vector<Object>& objects) {
  FormRows f;
  // Walks the pairs (0, 1), (2, 3) and so on; an odd last object has no partner and is ignored.
  for (std::size_t i = 0; i + 1 < objects.size(); i += 2) {
    const Object& label = objects[i];
    const Object& content = objects[i + 1];
    // A hidden label drops its whole row; a hidden content measures as zero, so its row takes the
    // label's height.
    if (!label->Visible()) continue;
    const toolkit::Size l = label->MinSize();
    const toolkit::Size c = content->Visible() ? content->MinSize() : toolkit::Size{};
    f.labelWidth = std::max(f.labelWidth, l.Width);
    f.contentWidth = std::max(f.contentWidth, c.Width);
    f.rows.emplace_back(i, std::max(l.Height, c.Height));
  }
  return f;
}

}  // namespace

void FormLayout::Layout(const std::vector<Object>& objects, toolkit::Size size) {
  const float p = Padding();
  const FormRows f = measureForm(objects);
  const float contentX = f.labelWidth + p;
  // The content column starts after the widest label and p and takes the rest of the width,
  // clamped at 0.
  const float contentW = std::max(size.Width - contentX, 0.0f);
  float y = 0;
  for (const auto& [i, h] : f.rows) {
    // Only rows kept by measureForm are placed; a kept row with hidden content still moves and
    // resizes that content.
    objects[i]->Move({0, y});
    objects[i]->Resize({f.labelWidth, h});
    objects[i + 1]->Move({contentX, y});
    objects[i + 1]->Resize({contentW, h});
    y += h + p;
  }
}

toolkit::Size FormLayout::MinSize(const std::vector<Object>& objects) {
  const float p = Padding();
  const FormRows f = measureForm(objects);
  if (f.rows.empty()) {
    return {};
  }
  float h = 0;
  for (const auto& row : f.rows) {
    h += row.second;
  }
  // p goes between rows only: rows of 20 and 30 with p 4 give a height of 54.
  h += p * static_cast<float>(f.rows.size() - 1);
  return {f.labelWidth + p + f.contentWidth, h};
}

ContainerPtr NewVBox(std::vector<Object> objects) {
  return NewContainer(std::make_shared<VBoxLayout>(), std::move(objects));
}

ContainerPtr NewHBox(std::vector<Object> objects) {
  return NewContainer(std::make_shared<HBoxLayout>(), std::move(objects));
}

ContainerPtr NewGridWithColumns(int columns, std::vector<Object> objects) {
  return NewContainer(std::make_shared<GridLayout>(columns), std::move(objects));
}

ContainerPtr NewBorder(Object top, Object bottom, Object left, Object right,
                       std::vector<Object> centre) {
  // The centre first, so the edges are drawn over it.
  std::vector<Object> all = std::move(centre);
  // Null edges are left out of the children; the layout still receives all four and skips the null
  // ones itself.
  for (const Object& edge : {top, bottom, left, right}) {
    if (edge) all.push_back(edge);
  }
  return NewContainer(std::make_shared<BorderLayout>(top, bottom, left, right), std::move(all));
}

ContainerPtr NewStack(std::vector<Object> objects) {
  return NewContainer(std::make_shared<StackLayout>(), std::move(objects));
}

ContainerPtr NewPadded(std::vector<Object> objects) {
  return NewContainer(std::make_shared<PaddedLayout>(), std::move(objects));
}

ContainerPtr NewCenter(std::vector<Object> objects) {
  return NewContainer(std::make_shared<CenterLayout>(), std::move(objects));
}

ContainerPtr NewForm(std::vector<Object> objects) {
  return NewContainer(std::make_shared<FormLayout>(), std::move(objects));
}

}  // namespace toolkit
