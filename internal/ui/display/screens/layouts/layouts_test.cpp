#include "internal/ui/display/screens/layouts/layouts.hpp"

#include <gtest/gtest.h>

#include "internal/ui/toolkit/layouts.hpp"
#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/theme.hpp"

namespace layouts {
namespace {

using toolkit::Position;
using toolkit::Size;

std::shared_ptr<toolkit::Rectangle> box(float w, float h) {
  auto r = toolkit::NewRectangle(toolkit::Transparent());
  r->SetMinSize({w, h});
  return r;
}

// Counts how often its container lays out.
struct countingLayout final : toolkit::Layouter {
  int layouts = 0;
  void Layout(const std::vector<toolkit::Object>&, Size) override { ++layouts; }
  Size MinSize(const std::vector<toolkit::Object>&) override { return {12, 6}; }
};

TEST(LeftAndRight, PlacementArithmetic) {
  const Margins m{3, 4, 1, 2};
  const std::vector<RowItem> left{{{10, 8}, true}, {{50, 50}, false}, {{20, 10}, true}};
  const std::vector<RowItem> right{{{15, 6}, true}, {{5, 20}, true}};
  const auto placed = PlaceLeftAndRight(m, 2, left, right, {100, 30});
  ASSERT_EQ(placed.size(), 5u);
  EXPECT_EQ(placed[0], (Placement{{5, 11}, {10, 8}}));
  EXPECT_FALSE(placed[1]);  // hidden: no place and no gap
  EXPECT_EQ(placed[2], (Placement{{17, 10}, {20, 10}}));
  EXPECT_EQ(placed[3], (Placement{{79, 12}, {15, 6}}));  // the first right one outermost
  EXPECT_EQ(placed[4], (Placement{{72, 5}, {5, 20}}));

  // Too narrow a row: objects keep their minimum size and overlap.
  const auto narrow = PlaceLeftAndRight({}, 2, left, right, {20, 30});
  EXPECT_EQ(narrow[2]->At.X, 14);
  EXPECT_EQ(narrow[3]->At.X, 3);

  // Minimum size: no padding between objects; margins on both axes.
  std::vector<RowItem> all = left;
  all.insert(all.end(), right.begin(), right.end());
  EXPECT_EQ(LeftAndRightMinSize(m, all), (Size{3 + 4 + 10 + 20 + 15 + 5, 1 + 2 + 20}));
  for (RowItem& item : all) item.Visible = false;
  EXPECT_EQ(LeftAndRightMinSize(m, all), (Size{7, 3}));
}

TEST(LeftAndRight, ContainerPlacesItsObjectsAndShowsLateOnes) {
  const float p = toolkit::Padding();
  auto clock = box(30, 10);
  auto icon = box(8, 8);
  icon->Hide();
  auto battery = box(20, 12);
  auto row = NewLeftAndRightContainer({clock, icon}, {battery}, {WithMargins(1, 2, 3, 4)});
  ASSERT_EQ(row->Objects().size(), 3u);
  EXPECT_EQ(row->Objects()[2], battery);
  EXPECT_EQ(row->MinSize(), (Size{1 + 2 + 30 + 20, 3 + 4 + 12}));

  row->Resize({200, 20});
  EXPECT_EQ(clock->GetPosition(), (Position{p + 1, 5}));
  EXPECT_EQ(clock->GetSize(), (Size{30, 10}));
  EXPECT_EQ(battery->GetPosition(), (Position{200 - p - 2 - 20, 4}));

  icon->Show();
  row->Refresh();
  EXPECT_EQ(icon->GetPosition(), (Position{p + 1 + 30 + p, 6}));
  EXPECT_EQ(row->MinSize().Width, 1 + 2 + 30 + 8 + 20);

  // Options apply in order; without options there are no margins.
  auto plain =
      NewLeftAndRightContainer({box(5, 5)}, {}, {WithMargins(9, 9, 9, 9), WithMargins(0, 1, 0, 0)});
  EXPECT_EQ(plain->MinSize(), (Size{6, 5}));
}

TEST(LeftAndRight, EveryLayoutLaysTheObjectsOutAgain) {
  auto counter = std::make_shared<countingLayout>();
  auto inner = toolkit::NewContainer(counter, {});
  auto row = NewLeftAndRightContainer({inner}, {});
  row->Resize({100, 20});
  const int before = counter->layouts;
  // Same sizes, yet each pass of the row lays the inner container out again (through the
  // resize to 0 × 0 and back).
  row->LayoutChildren();
  row->LayoutChildren();
  EXPECT_EQ(counter->layouts, before + 4);
  EXPECT_EQ(inner->GetSize(), (Size{12, 6}));
}

TEST(SizedItem, FixedSizeWithOrWithoutChild) {
  auto spacer = NewSizedItem(nullptr, 0, 10);
  EXPECT_EQ(spacer->MinSize(), (Size{0, 10}));
  EXPECT_TRUE(spacer->Objects().empty());
  spacer->Resize({100, 100});  // nothing to place

  auto big = box(50, 50);
  big->Move({3, 4});
  auto item = NewSizedItem(big, 20, 16);
  EXPECT_EQ(item->MinSize(), (Size{20, 16}));
  item->Resize({100, 100});
  EXPECT_EQ(big->GetSize(), (Size{20, 16}));        // smaller than its own minimum
  EXPECT_EQ(big->GetPosition(), (Position{3, 4}));  // not moved

  // In a box it takes exactly its size.
  auto v = toolkit::NewVBox({box(5, 5), spacer, box(5, 5)});
  EXPECT_EQ(v->MinSize().Height, 5 + 10 + 5 + 2 * toolkit::Padding());
}

}  // namespace
}  // namespace layouts
