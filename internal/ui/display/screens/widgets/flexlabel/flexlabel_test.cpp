/*
 * Tests the label widget: its defaults and the order in which options apply, the minimum size from
 * measured text plus padding, the Arrange arithmetic for each fill mode, how both modes look when
 * drawn on a canvas, and that setters refresh the renderer without laying it out. Each test
 * reaches the renderer by casting the widget's renderer to flexLabelRender.
 */
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"

#include <gtest/gtest.h>

#include "internal/ui/toolkit/canvas.hpp"
#include "internal/ui/toolkit/layouts.hpp"
#include "internal/ui/toolkit/theme.hpp"

namespace flexlabel {
namespace {

using toolkit::Position;
using toolkit::Size;

// The cast holds because FlexLabel::CreateRenderer always builds a flexLabelRender.
flexLabelRender& rendererOf(FlexLabel& l) {
  return static_cast<flexLabelRender&>(l.Renderer());
}

TEST(FlexLabel, DefaultsThenOptionsInOrder) {
  auto plain = NewFlexLabel("x");
  EXPECT_EQ(plain->Text(), "x");
  EXPECT_EQ(plain->FontSize(), toolkit::TextSize());
  EXPECT_EQ(plain->colour, toolkit::ThemeColor(toolkit::ColorNameForeground));
  EXPECT_EQ(plain->style, toolkit::TextStyle{});
  EXPECT_EQ(plain->alignment, toolkit::TextAlign::Leading);
  EXPECT_EQ(plain->fillmode, FillMode::FitContent);
  // A zero alpha confirms that the default background is transparent.
  EXPECT_EQ(plain->backgroundColour.alpha(), 0);
  EXPECT_EQ(plain->backgroundHPadding, 0);

  // The font colour is set both first and last to show that options apply in order.
  auto l = NewFlexLabel(
      "y", {WithFontColour(Qt::red), WithFontSize(22), WithStyle({.Bold = true}),
            WithAligment(toolkit::TextAlign::Trailing), WithFillMode(FillMode::FillSpace),
            WithBackground(Qt::blue, 3), WithFontColour(Qt::green)});
  EXPECT_EQ(l->colour, QColor(Qt::green));  // the later option wins
  EXPECT_EQ(l->FontSize(), 22);
  EXPECT_TRUE(l->style.Bold);
  EXPECT_EQ(l->alignment, toolkit::TextAlign::Trailing);
  EXPECT_EQ(l->fillmode, FillMode::FillSpace);
  EXPECT_EQ(l->backgroundColour, QColor(Qt::blue));
  EXPECT_EQ(l->backgroundHPadding, 3);
  // The renderer starts from the fields.
  EXPECT_EQ(rendererOf(*l).Background()->FillColor, QColor(Qt::blue));
  EXPECT_EQ(rendererOf(*l).TextObject()->Content, "y");
  EXPECT_EQ(rendererOf(*l).TextObject()->TextSize, 22);
}

TEST(FlexLabel, MinimumSizeIsTheMeasuredTextPlusPadding) {
  const float p = toolkit::Padding();
  auto empty = NewFlexLabel("", {WithBackground(Qt::blue, 5), WithFontSize(18)});
  const Size line = toolkit::MeasureText("", 18, {});
  // Empty text still has a line's height, and its width is only the padding on both sides, 2 × (5
  // + p).
  EXPECT_EQ(empty->MinSize(), (Size{2 * (5 + p), line.Height}));
  EXPECT_GT(line.Height, 0);

  auto bold = NewFlexLabel("Bold text", {WithStyle({.Bold = true}), WithFontSize(30)});
  const Size m = toolkit::MeasureText("Bold text", 30, {.Bold = true});
  // Without a background option, the padding on each side is the theme padding alone.
  EXPECT_EQ(bold->MinSize(), (Size{m.Width + 2 * p, m.Height}));
}

TEST(FlexLabel, ArrangementByFillMode) {
  const Size min{50, 12};
  const Size given{200, 40};
  struct Case {
    FillMode mode;
    std::optional<Size> text, background;
    Position at;
  };
  // FillSpace: 200 − 2 × 5 = 190 wide and (40 − 12) / 2 = 14 down; 7 is no mode, so both sizes
  // stay unset and only the position applies.
  for (const Case& c : std::vector<Case>{
           {FillMode::FitContent, Size{40, 12}, min, {5, 0}},
           {FillMode::FillSpace, Size{190, 12}, given, {5, 14}},
           {static_cast<FillMode>(7), std::nullopt, std::nullopt, {5, 0}},
       }) {
    const Arrangement a = Arrange(c.mode, min, given, 5);
    EXPECT_EQ(a.Text, c.text) << String(c.mode);
    EXPECT_EQ(a.Background, c.background) << String(c.mode);
    EXPECT_EQ(a.TextAt, c.at) << String(c.mode);
  }
}

TEST(FlexLabel, FitContentHugsTheTextFillSpaceCoversTheBox) {
  const float p = toolkit::Padding();
  auto fit = NewFlexLabel("Hug", {WithBackground(QColor(0, 0, 255), 0)});
  auto fill =
      NewFlexLabel("Fill", {WithBackground(QColor(255, 0, 0), 0), WithFillMode(FillMode::FillSpace),
                            WithAligment(toolkit::TextAlign::Center)});
  // The first label across the top, the second in all of the space below it.
  toolkit::Canvas canvas({240, 320}, false);
  // The border puts the first label along the top and the second in the centre region, which takes
  // all of the remaining space.
  canvas.SetContent(toolkit::NewBorder(fit, nullptr, nullptr, nullptr, {fill}));
  const QImage img = canvas.Capture();

  const Size fitMin = fit->MinSize();
  auto& fr = rendererOf(*fit);
  EXPECT_EQ(fr.Background()->GetSize(), fitMin);  // not the container's width
  EXPECT_EQ(fr.TextObject()->GetPosition(), (Position{p, 0}));
  // OR-ing in a full alpha compares colour only; the pixel just inside the top-left corner lies in
  // the first label's background.
  EXPECT_EQ(img.pixel(1, 1) | 0xFF000000u, qRgb(0, 0, 255));
  // Two pixels beyond the minimum width, the first label's background has ended.
  EXPECT_NE(img.pixel(static_cast<int>(fitMin.Width) + 2, 1) | 0xFF000000u, qRgb(0, 0, 255));

  auto& lr = rendererOf(*fill);
  const Size given = fill->GetSize();
  EXPECT_EQ(lr.Background()->GetSize(), given);
  const float h = fill->MinSize().Height;
  EXPECT_EQ(lr.TextObject()->GetPosition(), (Position{p, (given.Height - h) / 2}));
  EXPECT_EQ(lr.TextObject()->GetSize(), (Size{given.Width - 2 * p, h}));
  // The bottom-right pixel of the canvas lies inside the second label's background.
  EXPECT_EQ(img.pixel(239, 319) | 0xFF000000u, qRgb(255, 0, 0));
}

TEST(FlexLabel, SettersAlwaysRefreshButDoNotLayOut) {
  auto l = NewFlexLabel("same");
  auto row = toolkit::NewHBox({l});
  row->Resize({200, 30});
  auto& r = rendererOf(*l);
  const Size before = r.TextObject()->GetSize();

  // Writing the text object directly shows the next refresh, even though SetText receives the same
  // text.
  r.TextObject()->Content = "scribbled";
  l->SetText("same");  // the same text still refreshes
  EXPECT_EQ(r.TextObject()->Content, "same");

  l->SetFontColour(Qt::magenta);
  l->SetStyle({.Italic = true});
  l->SetBackgroundColour(Qt::yellow);
  EXPECT_EQ(r.TextObject()->TextColor, QColor(Qt::magenta));
  EXPECT_TRUE(r.TextObject()->Style.Italic);
  EXPECT_EQ(r.Background()->FillColor, QColor(Qt::yellow));

  // A longer text takes its new size only when the container lays out again.
  l->SetText("a much longer text than before");
  // The text box keeps its old size because the setters do not call Layout.
  EXPECT_EQ(r.TextObject()->GetSize(), before);
  row->Refresh();
  // Refreshing the container lays it out again, and the new measurement widens the text box.
  EXPECT_GT(r.TextObject()->GetSize().Width, before.Width);
  l->SetFontSize(30);
  EXPECT_EQ(r.TextObject()->TextSize, 30);
}

}  // namespace
}  // namespace flexlabel
