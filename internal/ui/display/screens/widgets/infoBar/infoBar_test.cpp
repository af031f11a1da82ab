/*
 * Tests the info bar against a fake clock that the tests step by hand: its start state, how lines
 * become labels, the 200 ms colour hold at its edges, and that an empty set of lines only hides
 * the bar.
 */
#include "internal/ui/display/screens/widgets/infoBar/infoBar.hpp"

#include <gtest/gtest.h>

#include "internal/testsupport/fakeClock.hpp"
#include "internal/ui/display/screens/hvColours/hvColours.hpp"
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/toolkit/theme.hpp"

namespace infobar {
namespace {

using namespace std::chrono_literals;

struct InfoBarTest : ::testing::Test {
  testsupport::FakeClock clock;
  std::shared_ptr<InfoBar> bar = New(clock);
  const QColor red{255, 0, 0};

  // Only the flexible labels; the dynamic cast drops the leading spacer, so index 0 is the first
  // line.
  std::vector<std::shared_ptr<flexlabel::FlexLabel>> labels() {
    std::vector<std::shared_ptr<flexlabel::FlexLabel>> out;
    for (const auto& o : bar->infoWidgets) {
      if (auto l = std::dynamic_pointer_cast<flexlabel::FlexLabel>(o)) out.push_back(l);
    }
    return out;
  }
};

TEST_F(InfoBarTest, StartsHiddenWithTheDefaultColour) {
  EXPECT_FALSE(bar->Visible());
  EXPECT_TRUE(bar->container->Objects().empty());
  EXPECT_TRUE(bar->infoWidgets.empty());
  EXPECT_EQ(bar->defColour, hvColours::Colour(hvColours::HalvornThemeColour{36}));
  EXPECT_EQ(bar->background->FillColor, bar->defColour);
}

TEST_F(InfoBarTest, LinesBecomeCentredLabelsOverTheBackground) {
  bar->SetLines({"Saved", "Logging every 10 s", "third"}, {22, 0}, red);
  EXPECT_TRUE(bar->Visible());
  ASSERT_EQ(bar->infoWidgets.size(), 4u);  // the spacer first
  // The spacer is a sized item of 0 by 1, so its minimum size shows it is the first widget.
  EXPECT_EQ(bar->infoWidgets[0]->MinSize(), (toolkit::Size{0, 1}));
  const auto ls = labels();
  ASSERT_EQ(ls.size(), 3u);
  EXPECT_EQ(ls[0]->Text(), "Saved");
  EXPECT_EQ(ls[0]->FontSize(), 22);
  EXPECT_EQ(ls[1]->FontSize(), toolkit::TextSize());  // 0 is not a size
  EXPECT_EQ(ls[2]->FontSize(), toolkit::TextSize());  // beyond the sizes given
  for (const auto& l : ls) {
    EXPECT_EQ(l->fillmode, flexlabel::FillMode::FillSpace);
    EXPECT_EQ(l->alignment, toolkit::TextAlign::Center);
  }
  ASSERT_EQ(bar->container->Objects().size(), 2u);
  EXPECT_EQ(bar->container->Objects()[0], bar->background);
  EXPECT_EQ(bar->background->FillColor, red);

  // The bar is as high as its lines; the background covers all of it.
  bar->Resize({236, 80});
  EXPECT_EQ(bar->background->GetSize(), (toolkit::Size{236, 80}));
  // Three labels plus the spacer and the padding must come to more than the first two labels
  // alone.
  EXPECT_GT(bar->MinSize().Height, ls[0]->MinSize().Height + ls[1]->MinSize().Height);
}

TEST_F(InfoBarTest, ExplicitColourHoldsFor200Milliseconds) {
  struct Case {
    std::chrono::milliseconds later;
    bool held;
  };
  // 200 ms is the last held case and 201 ms the first that falls back, matching the inclusive
  // comparison.
  for (const Case& c : std::vector<Case>{
           {0ms, true}, {100ms, true}, {200ms, true}, {201ms, false}, {300ms, false}}) {
    bar->SetLines({"line"}, {}, red);
    clock.Advance(c.later);
    bar->SetLines({"line"}, {}, std::nullopt);
    EXPECT_EQ(bar->background->FillColor, c.held ? red : bar->defColour) << c.later.count();
    // Moves well past the hold between cases; each case sets red afresh anyway.
    clock.Advance(1s);
  }
  EXPECT_TRUE(ColourHeld(clock.Steady(), clock.Steady() + 200ms));
  EXPECT_FALSE(ColourHeld(clock.Steady(), clock.Steady() + 201ms));

  // A colour never set explicitly is the default at once.
  auto fresh = New(clock);
  // Set directly, without SetBkgColour, so no set time is recorded and the hold has nothing to
  // measure from.
  fresh->background->FillColor = red;
  fresh->SetBkgColour(std::nullopt);
  EXPECT_EQ(fresh->background->FillColor, fresh->defColour);
}

TEST_F(InfoBarTest, NoLinesHideTheBarAndKeepTheColour) {
  bar->SetLines({"one", "two"}, {}, red);
  // The vector copy holds the same shared pointers, so the later equality proves the label objects
  // were kept, not rebuilt.
  const auto before = bar->infoWidgets;
  clock.Advance(1s);
  bar->SetLines({}, {}, std::nullopt);
  EXPECT_FALSE(bar->Visible());
  EXPECT_TRUE(bar->container->Objects().empty());
  EXPECT_EQ(bar->background->FillColor, red);
  EXPECT_EQ(bar->infoWidgets, before);

  bar->SetLines({"back"}, {}, std::nullopt);  // shown again; the hold has passed
  EXPECT_TRUE(bar->Visible());
  EXPECT_EQ(bar->background->FillColor, bar->defColour);
}

}  // namespace
}  // namespace infobar
