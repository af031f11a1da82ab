/*
 * Checks the toolkit's layouts, text and image measuring, canvas rendering, widgets, the
 * virtualised list and theming. Geometry tests use rectangles with a fixed minimum size, and
 * expectations are written in terms of the current theme padding, so they still hold if the
 * padding changes. Rendering tests capture the canvas to a QImage and compare single pixels
 * against theme colours or plain RGB values. The list fixture feeds a list from a vector of
 * strings and records every item id the update callback receives.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "internal/ui/toolkit/canvas.hpp"
#include "internal/ui/toolkit/layouts.hpp"
#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/theme.hpp"
#include "internal/ui/toolkit/widgets.hpp"

namespace toolkit {
namespace {

// A rectangle with a fixed minimum size: geometry tests do not depend on fonts.
std::shared_ptr<Rectangle> box(float w, float h, Color fill = Transparent()) {
  auto r = NewRectangle(fill);
  r->SetMinSize({w, h});
  return r;
}

// Takes the object by reference to the shared handle; the streamed text shows the actual values
// when an expectation fails.
void expectGeometry(const Object& o, Position pos, Size size) {
  EXPECT_EQ(o->GetPosition(), pos) << "at " << o->GetPosition().X << "," << o->GetPosition().Y;
  EXPECT_EQ(o->GetSize(), size) << "size " << o->GetSize().Width << "x" << o->GetSize().Height;
}

QRgb pixel(const QImage& img, int x, int y) {
  return img.pixel(x, y) | 0xFF000000u;  // RGBA8888 reads back as ARGB
}

TEST(BoxLayouts, StackAtMinimumAlongTheAxisAndSkipHidden) {
  // Read from the theme at run time so every expected coordinate below follows the active padding.
  const float p = Padding();
  auto a = box(10, 20);
  auto hidden = box(50, 50);
  hidden->Hide();
  auto b = box(30, 5);
  auto v = NewVBox({a, hidden, b});
  // The hidden box adds neither size nor padding: width is the widest visible child (30) and
  // height is 20 + 5 with one padding between the two visible children.
  EXPECT_EQ(v->MinSize(), (Size{30, 25 + p}));
  v->Resize({100, 200});
  expectGeometry(a, {0, 0}, {100, 20});
  // Children stretch across the box and stack at their minimum height, so b starts after a's 20
  // pixels plus one padding.
  expectGeometry(b, {0, 20 + p}, {100, 5});

  auto h = NewHBox({a, hidden, b});
  // Along the horizontal axis the widths add up (10 + 30 + one padding) and the height is the
  // tallest visible child.
  EXPECT_EQ(h->MinSize(), (Size{40 + p, 20}));
  h->Resize({200, 40});
  expectGeometry(a, {0, 0}, {10, 40});
  expectGeometry(b, {10 + p, 0}, {30, 40});

  // Shown later, the object takes its place at the next layout.
  hidden->Show();
  h->Refresh();
  // Showing alone does not move anything; the refresh lays out again and puts the 50-wide box
  // between a and b.
  expectGeometry(hidden, {10 + p, 0}, {50, 40});
  // b is pushed right by the shown box: 10 + p + 50 + p.
  expectGeometry(b, {60 + 2 * p, 0}, {30, 40});
}

TEST(BoxLayouts, SpacersShareWhatIsLeftWithoutPadding) {
  const float p = Padding();
  auto a = box(10, 10);
  auto b = box(10, 10);
  auto s1 = NewSpacer();
  auto s2 = NewSpacer();
  auto v = NewVBox({s1, a, s2, b});
  // Spacers add no minimum size and no padding, so only the single padding between a and b counts.
  EXPECT_EQ(v->MinSize(), (Size{10, 20 + p}));
  v->Resize({50, 100});
  // The 100 pixels minus both boxes and their one padding are split evenly between the two
  // spacers.
  const float each = (100 - 20 - p) / 2;
  expectGeometry(a, {0, each}, {50, 10});
  // b comes after the first spacer, a, one padding and the second spacer.
  expectGeometry(b, {0, 2 * each + 10 + p}, {50, 10});
}

TEST(GridLayout, FixedColumnsOfEqualCells) {
  const float p = Padding();
  std::vector<Object> cells;
  for (int i = 0; i < 5; ++i) {
    cells.push_back(box(static_cast<float>(10 + i), 8));
  }
  auto g = NewGridWithColumns(2, cells);
  // Three rows of the widest and highest cell.
  EXPECT_EQ(g->MinSize(), (Size{14 * 2 + p, 8 * 3 + 2 * p}));
  // The extra p and 2p cover the gaps, so each cell becomes exactly 50 by 20.
  g->Resize({100 + p, 60 + 2 * p});
  expectGeometry(cells[0], {0, 0}, {50, 20});
  expectGeometry(cells[1], {50 + p, 0}, {50, 20});
  // The fifth cell starts the third row, two cell heights and two paddings down.
  expectGeometry(cells[4], {0, 2 * (20 + p)}, {50, 20});

  cells[1]->Hide();  // the others move up a cell
  g->Refresh();
  // Four visible cells fill two rows, so each row is (60 + 2p - p) / 2 = 30 + p/2 high.
  expectGeometry(cells[2], {50 + p, 0}, {50, 30 + p / 2});  // two rows now
}

TEST(BorderLayout, EdgesAtMinimumCentreTakesTheRest) {
  const float p = Padding();
  auto top = box(40, 10);
  auto bottom = box(20, 12);
  auto left = box(15, 5);
  auto right = box(25, 5);
  auto centre = box(30, 30);
  auto c = NewBorder(top, bottom, left, right, {centre});
  // Each edge that is present adds its size plus one padding on its side of the centre.
  EXPECT_EQ(c->MinSize(), (Size{15 + p + 30 + 25 + p, 10 + p + 30 + 12 + p}));
  c->Resize({200, 100});
  expectGeometry(top, {0, 0}, {200, 10});
  // Top and bottom span the full width; bottom sits at 100 - 12 = 88.
  expectGeometry(bottom, {0, 88}, {200, 12});
  const float middleH = 100 - (10 + p) - (12 + p);
  expectGeometry(left, {0, 10 + p}, {15, middleH});
  // right is placed at 200 - 25 = 175, between the top and bottom rows.
  expectGeometry(right, {175, 10 + p}, {25, middleH});
  // The centre takes the width left after both side edges and their paddings.
  expectGeometry(centre, {15 + p, 10 + p}, {200 - 15 - 25 - 2 * p, middleH});

  // Without edges the centre is the whole container.
  left->Hide();
  right->Hide();
  top->Hide();
  bottom->Hide();
  c->Refresh();
  // With all four edges hidden no padding remains either.
  expectGeometry(centre, {0, 0}, {200, 100});
  EXPECT_EQ(c->MinSize(), (Size{30, 30}));
}

TEST(OtherLayouts, StackPaddedCentreAndForm) {
  const float p = Padding();
  auto a = box(10, 20);
  auto b = box(30, 5);
  auto stack = NewStack({a, b});
  // A stack's minimum is the larger of its children in each direction, and every child is given
  // the full size.
  EXPECT_EQ(stack->MinSize(), (Size{30, 20}));
  stack->Resize({60, 70});
  expectGeometry(a, {0, 0}, {60, 70});
  expectGeometry(b, {0, 0}, {60, 70});

  auto padded = NewPadded({a});
  // Padded adds one padding on every side of the child.
  EXPECT_EQ(padded->MinSize(), (Size{10 + 2 * p, 20 + 2 * p}));
  padded->Resize({60, 70});
  expectGeometry(a, {p, p}, {60 - 2 * p, 70 - 2 * p});

  auto centred = NewCenter({b});
  centred->Resize({60, 70});
  // The 30 by 5 box keeps its minimum and is centred: (60 - 30) / 2 = 15 and (70 - 5) / 2 = 32.5.
  expectGeometry(b, {15, 32.5f}, {30, 5});

  auto l1 = box(20, 10);
  auto c1 = box(50, 14);
  auto l2 = box(35, 8);
  auto c2 = box(10, 6);
  auto form = NewForm({l1, c1, l2, c2});
  // The label column is as wide as the widest label (35), the content column as wide as the widest
  // content (50), and each row as high as its taller cell.
  EXPECT_EQ(form->MinSize(), (Size{35 + p + 50, 14 + 8 + p}));
  form->Resize({200, 100});
  // Labels keep the column width and the row height; contents take the remaining width after one
  // padding.
  expectGeometry(l1, {0, 0}, {35, 14});
  expectGeometry(c1, {35 + p, 0}, {200 - 35 - p, 14});
  expectGeometry(l2, {0, 14 + p}, {35, 8});
  expectGeometry(c2, {35 + p, 14 + p}, {200 - 35 - p, 8});
}

TEST(Container, AddRemoveAndObjectsWithoutLayout) {
  auto a = box(10, 10);
  auto b = box(10, 10);
  // Objects in a container without layout keep the position given to them by Move, even after the
  // container is resized.
  auto free = NewWithoutLayout({a});
  a->Move({7, 9});
  free->Resize({100, 100});
  EXPECT_EQ(a->GetPosition(), (Position{7, 9}));
  EXPECT_EQ(free->MinSize(), (Size{}));

  auto v = NewVBox({});
  v->Resize({40, 40});
  v->Add(a);
  v->Add(b);
  EXPECT_EQ(v->Objects().size(), 2u);
  // Adding to an already sized box lays it out at once: b goes after a and one padding.
  EXPECT_EQ(b->GetPosition().Y, 10 + Padding());
  v->Remove(a);
  // Removing a moves b up to the top.
  EXPECT_EQ(b->GetPosition().Y, 0);
  // A null object is ignored, so the count stays at one.
  v->Add(nullptr);
  EXPECT_EQ(v->Objects().size(), 1u);
}

TEST(TextMeasurement, GrowsWithTextAndSize) {
  const Size empty = MeasureText("", 14, {});
  // Empty text has no width but still the height of a line.
  EXPECT_EQ(empty.Width, 0);
  EXPECT_GT(empty.Height, 10);
  const Size one = MeasureText("Wide text", 14, {});
  const Size two = MeasureText("Wide text, wider", 14, {});
  EXPECT_GT(one.Width, 0);
  EXPECT_GT(two.Width, one.Width);
  // Height depends only on the size, not on the text.
  EXPECT_FLOAT_EQ(one.Height, empty.Height);
  const Size big = MeasureText("Wide text", 28, {});
  // Doubling the text size makes the text close to twice as large in both directions.
  EXPECT_GT(big.Width, 1.8f * one.Width);
  EXPECT_GT(big.Height, 1.8f * one.Height);
  EXPECT_GE(MeasureText("Wide text", 14, {.Bold = true}).Width, one.Width);
  // A text object measures itself the same way.
  auto t = NewText("Wide text", QColor(Qt::black));
  t->TextSize = 14;
  EXPECT_EQ(t->MinSize(), one);
}

TEST(Image, NaturalSizeOfSvgAndBitmap) {
  auto svg = NewImageFromResource(NewStaticResource(
      "pic.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 45.105 27.555"></svg>)"));
  // The natural size of an SVG comes from its viewBox.
  ASSERT_TRUE(svg->NaturalSize());
  EXPECT_NEAR(svg->NaturalSize()->Width, 45.105, 1e-3);
  EXPECT_NEAR(svg->NaturalSize()->Height, 27.555, 1e-3);
  EXPECT_EQ(svg->MinSize(), (Size{}));  // only Original fill takes the natural size
  svg->Fill = ImageFill::Original;
  EXPECT_NEAR(svg->MinSize().Width, 45.105, 1e-3);

  // A 7 by 3 bitmap is encoded to PNG in memory and loaded from those bytes.
  QImage bitmap(7, 3, QImage::Format_ARGB32);
  bitmap.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(bitmap.save(&buffer, "PNG"));
  auto img = NewImageFromResource(std::make_shared<const Resource>("pic.png", png));
  ASSERT_TRUE(img->NaturalSize());
  EXPECT_EQ(*img->NaturalSize(), (Size{7, 3}));

  // Data that cannot be decoded and a null resource both give no natural size.
  auto broken = NewImageFromResource(NewStaticResource("pic.svg", "not a picture"));
  EXPECT_FALSE(broken->NaturalSize());
  auto none = NewImageFromResource(nullptr);
  EXPECT_FALSE(none->NaturalSize());
}

TEST(Canvas, BackgroundFrameThenTheTree) {
  const float p = Padding();
  auto red = box(0, 0, QColor(255, 0, 0));
  auto blue = box(0, 0, QColor(0, 0, 255));
  auto hidden = box(0, 10, QColor(0, 255, 0));
  hidden->Hide();
  auto content = NewVBox({red, hidden, NewSpacer(), blue});
  red->SetMinSize({0, 10});
  blue->SetMinSize({0, 10});
  // The content is a red bar at the top, a hidden green bar, a spacer and a blue bar at the
  // bottom.
  Canvas canvas({240, 320});
  canvas.SetContent(content);
  const QImage img = canvas.Capture();
  ASSERT_EQ(img.size(), QSize(240, 320));
  EXPECT_EQ(img.format(), QImage::Format_RGBA8888);
  const QRgb background = ThemeColor(ColorNameBackground).rgb();
  // Pixel indices are integers, so the padding is truncated for the edge checks.
  const int pi = static_cast<int>(p);
  EXPECT_EQ(pixel(img, 0, 0), background);
  // A padding-wide band around the content shows only the background.
  EXPECT_EQ(pixel(img, pi - 1, 100), background);
  EXPECT_EQ(pixel(img, pi, pi), qRgb(255, 0, 0));
  // The red bar spans the width inside the padding and is 10 pixels high: rows pi to pi + 9.
  EXPECT_EQ(pixel(img, 239 - pi, pi + 9), qRgb(255, 0, 0));
  EXPECT_EQ(pixel(img, 240 - pi, pi), background);
  // The blue bar ends one padding above the bottom edge.
  EXPECT_EQ(pixel(img, 100, 320 - pi - 1), qRgb(0, 0, 255));
  EXPECT_EQ(pixel(img, 100, 320 - pi), background);
  // The middle belongs to the spacer.
  EXPECT_EQ(pixel(img, 100, 160), background);  // the hidden one is not drawn

  // A change shows at the next render; overlays go over the content.
  hidden->Show();
  auto overlay = NewCenter({box(20, 20, QColor(0, 0, 0))});
  canvas.AddOverlay(overlay);
  const QImage again = canvas.Capture();
  // The shown green bar comes after the red bar and one padding.
  EXPECT_EQ(pixel(again, pi, pi + 10 + pi), qRgb(0, 255, 0));
  // The 20 by 20 black overlay is centred on the 240 by 320 canvas, over the spacer.
  EXPECT_EQ(pixel(again, 120, 160), qRgb(0, 0, 0));
  canvas.RemoveOverlay(overlay);
  EXPECT_EQ(pixel(canvas.Capture(), 120, 160), background);
}

TEST(Canvas, SharedObjectShowsInWhicheverTreeIsOnTheCanvas) {
  auto bar = box(0, 10, QColor(0, 128, 0));
  // The same bar is the top edge of the first border and the bottom edge of the second.
  auto first = NewBorder(bar, nullptr, nullptr, nullptr, {box(0, 0, QColor(255, 0, 0))});
  auto second = NewBorder(nullptr, bar, nullptr, nullptr, {box(0, 0, QColor(0, 0, 255))});
  Canvas canvas({100, 100}, false);
  canvas.SetContent(first);
  EXPECT_EQ(pixel(canvas.Capture(), 50, 5), qRgb(0, 128, 0));
  canvas.SetContent(second);
  const QImage img = canvas.Capture();
  // After the content switch the bar is drawn in the second tree's place, at the bottom.
  EXPECT_EQ(pixel(img, 50, 95), qRgb(0, 128, 0));
  // The blue centre now fills the top area where the bar used to be.
  EXPECT_EQ(pixel(img, 50, 5), qRgb(0, 0, 255));
}

TEST(Canvas, ContainedImageKeepsItsAspectRatio) {
  auto img = NewImageFromResource(NewStaticResource(
      "wide.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10">)"
                  R"(<rect width="20" height="10" fill="#ff0000"/></svg>)"));
  Canvas canvas({100, 100}, false);
  canvas.SetContent(NewStack({img}));
  // A 20 by 10 picture in a 100 by 100 area keeps its 2:1 ratio: it is drawn 100 by 50, from y 25
  // to 75.
  const QImage out = canvas.Capture();
  EXPECT_EQ(pixel(out, 50, 50), qRgb(255, 0, 0));
  // Row 20 is above y 25, outside the picture.
  EXPECT_EQ(pixel(out, 50, 20), ThemeColor(ColorNameBackground).rgb());  // above the picture
  EXPECT_EQ(pixel(out, 50, 30), qRgb(255, 0, 0));
}

// A list of numbered labels over a table of texts.
struct ListFixture : ::testing::Test {
  std::vector<std::string> items;
  std::vector<ListItemID> updated;
  std::shared_ptr<List> list;

  void SetUp() override {
    for (int i = 0; i < 100; ++i) {
      items.push_back("Item " + std::to_string(i));
    }
    // The three callbacks give the length, a new item object and the update that writes item id's
    // text into a row's label.
    list = NewList([this] { return static_cast<int>(items.size()); },
                   [] { return Object(NewLabel("template")); },
                   [this](ListItemID id, const Object& o) {
                     updated.push_back(id);
                     std::static_pointer_cast<Label>(o)->SetText(items[id]);
                   });
  }

  std::vector<std::string> shown() {
    std::vector<std::string> texts;
    // Each renderer object is one visible row; its second child is the item label and the first is
    // the selection background.
    for (const Object& row : list->Renderer().Objects()) {
      const auto& c = std::static_pointer_cast<Container>(row);
      texts.push_back(std::static_pointer_cast<Label>(c->Objects()[1])->Text);
    }
    return texts;
  }
};

TEST_F(ListFixture, OnlyRowsInViewExistAndAreReused) {
  const float rh = list->MinSize().Height;
  // A view four and a half rows high shows rows 0 to 4, the last one cut off.
  list->Resize({200, rh * 4.5f});
  EXPECT_EQ(shown(), (std::vector<std::string>{"Item 0", "Item 1", "Item 2", "Item 3", "Item 4"}));
  for (int i = 5; i < 100; i += 7) {
    // Scrolling down to an item below the view puts it in the last row.
    list->ScrollTo(i);
    EXPECT_EQ(shown().back(), items[i]);
  }
  list->ScrollTo(99);
  EXPECT_EQ(shown().back(), "Item 99");
  // Rows that leave the view are reused, so the number created stays near the number that fit in
  // one view, not the 100 items.
  EXPECT_LE(list->CreatedRows(), 7);  // the template and the rows of one view
  // At the end the offset is the whole list height minus the view height.
  EXPECT_FLOAT_EQ(list->Offset(), rh * 100 - rh * 4.5f);

  // Scrolling up the least distance puts the item at the top.
  list->ScrollTo(50);
  EXPECT_EQ(shown().front(), "Item 50");

  // Refresh shows changed items and a shorter list.
  items.resize(3);
  items[1] = "changed";
  list->Refresh();
  EXPECT_EQ(shown(), (std::vector<std::string>{"Item 0", "changed", "Item 2"}));
  // The offset is clamped because three rows fit in the view.
  EXPECT_FLOAT_EQ(list->Offset(), 0);
}

TEST_F(ListFixture, SelectionCallbacksAndScrolling) {
  std::vector<std::string> events;
  list->OnSelected = [&](ListItemID id) { events.push_back("sel " + std::to_string(id)); };
  list->OnUnselected = [&](ListItemID id) { events.push_back("unsel " + std::to_string(id)); };
  const float rh = list->MinSize().Height;
  list->Resize({200, rh * 3});
  // Selecting scrolls to the item and reports it; selecting another first reports the old one as
  // unselected.
  list->Select(10);
  list->Select(10);  // already selected: nothing
  list->Select(12);
  list->Select(500);  // beyond the list: nothing
  list->Unselect(3);  // not the selected one: nothing
  list->UnselectAll();
  EXPECT_EQ(events, (std::vector<std::string>{"sel 10", "unsel 10", "sel 12", "unsel 12"}));
  EXPECT_FALSE(list->Selected());
  // Selecting 12 in a three-row view scrolled it to the bottom row, and it stays in view after
  // being unselected.
  EXPECT_EQ(shown().back(), "Item 12");

  list->Select(20);
  ASSERT_EQ(list->Selected(), 20);
  // The selected row has the selection colour behind it.
  const auto row = std::static_pointer_cast<Container>(list->Renderer().Objects().back());
  EXPECT_EQ(std::static_pointer_cast<Rectangle>(row->Objects()[0])->FillColor,
            ThemeColor(ColorNameSelection));
}

TEST(ListGeometry, VisibleRowsAndScrollOffsets) {
  struct Case {
    int length;
    float offset, view;
    int first, last;
  };
  // Each case gives the length, offset and view height with rows 10 high, and the first and last
  // row expected in view; with length 0 the range is empty as first 0, last -1.
  for (const Case& c : std::vector<Case>{{10, 0, 35, 0, 3},
                                         {10, 5, 30, 0, 3},
                                         {10, 10, 30, 1, 3},
                                         {3, 0, 100, 0, 2},
                                         {0, 0, 100, 0, -1}}) {
    const RowRange r = VisibleRows(c.length, 10, c.view, c.offset);
    EXPECT_EQ(r.First, c.first) << c.length << " " << c.offset;
    EXPECT_EQ(r.Last, c.last) << c.length << " " << c.offset;
  }
  EXPECT_FLOAT_EQ(ScrollOffsetFor(2, 10, 30, 0), 0);    // in view
  EXPECT_FLOAT_EQ(ScrollOffsetFor(5, 10, 30, 0), 30);   // below: its bottom at the bottom
  // Offset 25 hides the top of row 1 at 10, so the offset moves up to 10.
  EXPECT_FLOAT_EQ(ScrollOffsetFor(1, 10, 30, 25), 10);  // above: its top at the top
}

TEST(Widgets, EntryValidatorIsAPlainFunction) {
  auto entry = NewEntry();
  // An empty error counts as false, meaning the text is accepted.
  EXPECT_FALSE(entry->Validate());  // no validator: acceptable
  const helpers::Error tooShort = helpers::Error::New("too short");
  entry->Validator = [&](const std::string& text) {
    return text.size() < 8 ? tooShort : helpers::Error{};
  };
  entry->SetText("secret");
  EXPECT_EQ(entry->Validate(), tooShort);
  entry->SetText("long enough");
  EXPECT_FALSE(entry->Validate());
  // The entry is taller than one line of text because of its padding and border.
  EXPECT_GT(entry->MinSize().Height, MeasureText("x", TextSize(), {}).Height);
}

TEST(Widgets, ProgressBarFillsToItsValue) {
  auto bar = NewProgressBar();
  // A quarter of the 100-pixel width is filled, so the edge falls between columns 24 and 26.
  bar->SetValue(0.25);
  Canvas canvas({100, 40}, false);
  canvas.SetContent(NewStack({bar}));
  const QImage img = canvas.Capture();
  const QRgb primary = ThemeColor(ColorNamePrimary).rgb();
  EXPECT_EQ(pixel(img, 2, 2), primary);
  EXPECT_EQ(pixel(img, 24, 2), primary);
  EXPECT_NE(pixel(img, 26, 2), primary);
  // Values above 1 are clamped to 1.
  bar->SetValue(7);  // drawn as full
  EXPECT_EQ(pixel(canvas.Capture(), 98, 2), primary);
}

TEST(Widgets, ProgressBarPercentageCanBeHidden) {
  // With value 0 the only pixels off the ground colour come from the percentage text.
  auto bar = NewProgressBar();  // value 0: nothing filled, only the text over the ground
  Canvas canvas({100, 40}, false);
  canvas.SetContent(NewStack({bar}));
  const QRgb ground = ThemeColor(ColorNameInputBackground).rgb();
  // Counts the pixels of a fresh capture that differ from the ground colour.
  const auto offGround = [&] {
    const QImage img = canvas.Capture();
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        n += pixel(img, x, y) != ground;
      }
    }
    return n;
  };
  EXPECT_GT(offGround(), 0) << "the percentage is not drawn";
  bar->TextVisible = false;
  EXPECT_EQ(offGround(), 0) << "the hidden percentage is drawn";
}

TEST(Theme, InstalledThemeIsAskedAndBuiltinIsTheFallback) {
  // Overrides only the background colour and the padding and passes every other request to the
  // builtin theme.
  struct bigPadding final : Theme {
    ThemePtr base = NewBuiltinTheme();
    toolkit::Color Color(std::string_view n, ThemeVariant v) const override {
      return n == ColorNameBackground ? QColor(1, 2, 3) : base->Color(n, v);
    }
    ResourcePtr Font(TextStyle s) const override { return base->Font(s); }
    ResourcePtr Icon(std::string_view n) const override { return base->Icon(n); }
    float Size(std::string_view n) const override {
      return n == SizeNamePadding ? 9 : base->Size(n);
    }
  };
  SetTheme(std::make_shared<bigPadding>());
  EXPECT_EQ(Padding(), 9);
  EXPECT_EQ(ThemeColor(ColorNameBackground), QColor(1, 2, 3));
  // Icons come through the installed theme; an unknown name gives a null resource.
  EXPECT_TRUE(ThemeIcon(IconNameArrowUp));
  EXPECT_FALSE(ThemeIcon("no such icon"));
  // A null theme brings back the builtin one, with padding 4.
  SetTheme(nullptr);
  EXPECT_EQ(Padding(), 4);
  EXPECT_EQ(PrimaryColorNamed("purple"), QColor(0x9C, 0x27, 0xB0));
  // An unknown primary colour name gives the same colour as blue.
  EXPECT_EQ(PrimaryColorNamed("mauve"), PrimaryColorNamed("blue"));
}

}  // namespace
}  // namespace toolkit
