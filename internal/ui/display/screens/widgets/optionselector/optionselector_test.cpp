/*
 * Tests the option selector through its public fields and its renderer. It covers creation
 * defaults and configuration order, key stepping with wrap-around, the row-state colours, the
 * minimum size and layout, and how Refresh carries the fields onto the drawn objects. Tables of
 * cases drive the stepping and refresh tests, and the traces name the failing case.
 */
#include "internal/ui/display/screens/widgets/optionselector/optionselector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/toolkit/theme.hpp"

namespace optionselector {
namespace {

using Options = std::vector<std::string>;

// Relies on the widget's renderer being the selectorRenderer that CreateRenderer builds, which
// gives access to the background, text and arrow accessors.
selectorRenderer& rendererOf(OptionSelector& s) {
  return static_cast<selectorRenderer&>(s.Renderer());
}

TEST(OptionSelector, NewShowsTheFirstOptionThenAppliesTheConfigurationInOrder) {
  auto s = NewOptionSelector({"Off", "On"});
  EXPECT_EQ(s->selection, "Off");
  EXPECT_EQ(s->options, (Options{"Off", "On"}));
  EXPECT_FALSE(s->isMultiSelect);
  EXPECT_EQ(s->fontsize, toolkit::TextSize());
  EXPECT_EQ(s->colour, toolkit::ThemeColor(toolkit::ColorNameForeground));
  EXPECT_EQ(s->style, toolkit::TextStyle{});
  EXPECT_EQ(s->alignment, toolkit::TextAlign::Trailing);
  EXPECT_EQ(s->state, State::Selected);

  // An empty list leaves the selection empty rather than failing.
  EXPECT_EQ(NewOptionSelector({})->selection, "");
  // The font size is set twice, and the later 12 wins, which shows the order. The trailing nullptr
  // checks that an empty function is skipped.
  auto configured = NewOptionSelector(
      {"a"}, {WithFontSize(10), WithMultiSelect(true), WithFontSize(12), nullptr});
  EXPECT_EQ(configured->fontsize, 12);
  EXPECT_TRUE(configured->isMultiSelect);
}

TEST(OptionSelector, StepsWrapAndRecoverASelectionNotInTheList) {
  // Each case sets a starting selection, feeds keys and checks the selection after each one. The
  // third case traces b, Up to a, Up wrapping to c, then Down wrapping to a.
  const struct {
    Options options;
    std::string from;
    std::vector<std::string> keys;
    std::vector<std::string> seen;  // the selection after each key
  } cases[] = {
      {{"Off", "On"}, "On", {"Down", "Down"}, {"Off", "On"}},
      {{"Off", "On"}, "Off", {"Up", "Up"}, {"On", "Off"}},
      {{"a", "b", "c"}, "b", {"Up", "Up", "Down"}, {"a", "c", "a"}},
      {{"Off", "On"}, "Maybe", {"Up"}, {"On"}},              // not in the list: Up gives the last
      {{"Off", "On"}, "Maybe", {"Down"}, {"Off"}},           // and Down the first
      {{"x", "y", "x"}, "x", {"Down", "Down"}, {"y", "x"}},  // the first equal text counts
      {{"Off", "On"}, "Off", {"Left", "Right", "KP_Enter", ""}, {"Off", "Off", "Off", "Off"}},
      {{}, "kept", {"Up", "Down"}, {"kept", "kept"}},  // an empty list: nothing
  };
  for (const auto& c : cases) {
    auto s = NewOptionSelector(c.options);
    // Assigning the selection directly allows a start from text that is not in the list, such as
    // Maybe.
    s->selection = c.from;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      s->OnKeyEvent(c.keys[i]);
      EXPECT_EQ(s->selection, c.seen[i]) << c.from << " key " << i << " " << c.keys[i];
    }
  }
}

TEST(OptionSelector, StateColours) {
  EXPECT_EQ(StateColour(State::Normal), toolkit::Transparent());
  EXPECT_EQ(StateColour(State::Selected), toolkit::Transparent());
  EXPECT_EQ(StateColour(State::Editing), QColor(0x21, 0x96, 0xF3, 0x7F));
  // Values 3 and -1 lie outside the enum and must fall back to transparent. The negative one
  // becomes a very large index once converted to size_t.
  EXPECT_EQ(StateColour(State{3}), toolkit::Transparent());
  EXPECT_EQ(StateColour(State{-1}), toolkit::Transparent());
}

TEST(OptionSelector, MinimumSizeFromTheWidestAndTallestOption) {
  const float p = toolkit::Padding();
  // The expected sizes are measured at the same size and bold style as the selector, so the widths
  // match exactly.
  auto s = NewOptionSelector({"Off", "Very High", "On"}, {WithFontSize(20)});
  s->style.Bold = true;
  const auto widest = toolkit::MeasureText("Very High", 20, {.Bold = true});
  const auto selection = toolkit::MeasureText("Off", 20, {.Bold = true});
  // Guards the premise that the widest option is not the selected one, so the width is shown to
  // come from all the options.
  ASSERT_GT(widest.Width, selection.Width);
  EXPECT_EQ(s->MinSize(), (toolkit::Size{widest.Width + 6 * p, widest.Height}));
  s->isMultiSelect = true;
  // 8p + 10 is the base 6p plus the 2p and the arrow width added for multi-select.
  EXPECT_EQ(s->MinSize(), (toolkit::Size{widest.Width + 8 * p + 10, widest.Height}));
  // With no options the measured size is zero, leaving only the 6p of padding.
  EXPECT_EQ(NewOptionSelector({})->MinSize(), (toolkit::Size{6 * p, 0}));
}

TEST(OptionSelector, LaysOutAtItsMinimumSizeWithTheArrowsOnTheRight) {
  const float p = toolkit::Padding();
  for (const bool multi : {false, true}) {
    SCOPED_TRACE(multi);
    auto s = NewOptionSelector({"Off", "On"}, {WithMultiSelect(multi)});
    auto& r = rendererOf(*s);
    const toolkit::Size min = s->MinSize();
    // The checks below expect every object placed by the minimum size, not by this size that is 50
    // wider and 20 taller.
    s->Resize({min.Width + 50, min.Height + 20});  // a larger size changes nothing
    EXPECT_EQ(r.Background()->GetPosition(), (toolkit::Position{0, 0}));
    EXPECT_EQ(r.Background()->GetSize(), min);
    EXPECT_EQ(r.TextObject()->GetPosition(), (toolkit::Position{4 * p, 0}));
    const float textWidth = multi ? min.Width - 8 * p - 10 : min.Width - 6 * p;
    EXPECT_EQ(r.TextObject()->GetSize(), (toolkit::Size{textWidth, min.Height}));
    if (multi) {
      EXPECT_EQ(r.Arrows()->GetPosition(), (toolkit::Position{min.Width - 2 * p - 10, 0}));
      EXPECT_EQ(r.Arrows()->GetSize(), (toolkit::Size{10, min.Height}));
      // The arrow grid holds the up icon and the down icon.
      EXPECT_EQ(r.Arrows()->Objects().size(), 2u);
    }
  }
}

TEST(OptionSelector, RefreshCarriesTheFieldsAndShowsArrowsOnlyForAnActiveMultiSelect) {
  const struct {
    bool multi;
    State state;
    bool arrows;
    QColor background;
  } cases[] = {
      {true, State::Normal, false, toolkit::Transparent()},
      {true, State::Selected, true, toolkit::Transparent()},
      {true, State::Editing, true, QColor(0x21, 0x96, 0xF3, 0x7F)},
      {false, State::Selected, false, toolkit::Transparent()},
      {false, State::Editing, false, QColor(0x21, 0x96, 0xF3, 0x7F)},
  };
  // Every field is changed before Refresh, so the checks show that Refresh copies the current
  // values. Arrows depend on multi-select and a non-normal state together, while the background
  // depends only on the state.
  for (const auto& c : cases) {
    auto s = NewOptionSelector({"Off", "On"}, {WithMultiSelect(c.multi)});
    auto& r = rendererOf(*s);
    s->state = c.state;
    s->selection = "On";
    s->colour = QColor(Qt::red);
    s->fontsize = 11;
    s->style.Italic = true;
    s->alignment = toolkit::TextAlign::Center;
    s->Refresh();
    SCOPED_TRACE(static_cast<int>(c.state));
    EXPECT_EQ(r.Arrows()->Visible(), c.arrows) << c.multi;
    EXPECT_EQ(r.Background()->FillColor, c.background);
    EXPECT_EQ(r.TextObject()->Content, "On");
    EXPECT_EQ(r.TextObject()->TextColor, QColor(Qt::red));
    EXPECT_EQ(r.TextObject()->TextSize, 11);
    EXPECT_TRUE(r.TextObject()->Style.Italic);
    EXPECT_EQ(r.TextObject()->Alignment, toolkit::TextAlign::Center);
  }
  // A step shows at once.
  auto s = NewOptionSelector({"Off", "On"});
  auto& r = rendererOf(*s);
  // OnKeyEvent refreshes by itself, so the text updates without an explicit Refresh.
  s->OnKeyEvent("Down");
  EXPECT_EQ(r.TextObject()->Content, "On");
}

}  // namespace
}  // namespace optionselector
