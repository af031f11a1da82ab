#include "internal/ui/display/screens/widgets/runespinner/runespinner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/toolkit/theme.hpp"

namespace runespinner {
namespace {

const QColor kEditBlue(0x21, 0x96, 0xF3, 0x7F);

spinnerRenderer& rendererOf(RuneSpinner& s) {
  return static_cast<spinnerRenderer&>(s.Renderer());
}

std::shared_ptr<NumberSpinner> spinnerWith(const std::string& value) {
  auto s = NewNumberSpinner();
  s->SetValue(value);
  return s;
}

TEST(NumberSpinner, NewIsEmptyWithTheDigitsAsSpinSet) {
  auto s = NewNumberSpinner();
  EXPECT_EQ(s->value, "");
  EXPECT_EQ(s->displayValue, "");
  EXPECT_EQ(s->spinset,
            (std::vector<char32_t>{U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9'}));
  EXPECT_EQ(s->activeRune, 0);
  EXPECT_EQ(s->fontsize, toolkit::TextSize());
  EXPECT_EQ(s->colour, toolkit::ThemeColor(toolkit::ColorNameForeground));
  EXPECT_EQ(s->style, toolkit::TextStyle{});
  EXPECT_EQ(s->alignment, toolkit::TextAlign::Trailing);
  EXPECT_EQ(s->state, State::Normal);
}

// One key and what the spinner holds after it.
struct step {
  const char* key;
  std::string value;
  int cursor;
};

TEST(NumberSpinner, CursorSkipsWhatIsNotADigitAndDigitsWrap) {
  const struct {
    std::string value;
    std::vector<step> steps;
  } cases[] = {
      // Four Rights: 1, 2, 3 (the 5), then past the point to the first decimal; Left at
      // the start stays; Up on a 0 gives 9 and Down on a 9 gives 0.
      {"0005.000 ppm",
       {{"Left", "0005.000 ppm", 0},
        {"Right", "0005.000 ppm", 1},
        {"Right", "0005.000 ppm", 2},
        {"Right", "0005.000 ppm", 3},
        {"Right", "0005.000 ppm", 5},
        {"Up", "0005.900 ppm", 5},
        {"Down", "0005.000 ppm", 5},
        {"Right", "0005.000 ppm", 6},
        {"Right", "0005.000 ppm", 7},
        {"Right", "0005.000 ppm", 7},  // the unit is skipped: nowhere to go
        {"Left", "0005.000 ppm", 6},
        {"Left", "0005.000 ppm", 5},
        {"Left", "0005.000 ppm", 3},
        {"Down", "0006.000 ppm", 3},
        {"Up", "0005.000 ppm", 3}}},
      {"0000200 ppb",
       {{"Right", "0000200 ppb", 1},
        {"Right", "0000200 ppb", 2},
        {"Right", "0000200 ppb", 3},
        {"Right", "0000200 ppb", 4},
        {"Up", "0000100 ppb", 4},
        {"Right", "0000100 ppb", 5},
        {"Right", "0000100 ppb", 6},
        {"Right", "0000100 ppb", 6},
        {"Down", "0000101 ppb", 6}}},
      // Two-byte characters in the unit: positions count characters.
      {"0000012 µg/m³",
       {{"Right", "0000012 µg/m³", 1},
        {"Right", "0000012 µg/m³", 2},
        {"Right", "0000012 µg/m³", 3},
        {"Right", "0000012 µg/m³", 4},
        {"Right", "0000012 µg/m³", 5},
        {"Right", "0000012 µg/m³", 6},
        {"Right", "0000012 µg/m³", 6},
        {"Up", "0000011 µg/m³", 6}}},
      // Digits after two-byte characters: the position of the 3 is 9, not its byte 11.
      {"12 µg/m³ 34",
       {{"Right", "12 µg/m³ 34", 1},
        {"Right", "12 µg/m³ 34", 9},
        {"Up", "12 µg/m³ 24", 9},
        {"Right", "12 µg/m³ 24", 10},
        {"Down", "12 µg/m³ 25", 10},
        {"Left", "12 µg/m³ 25", 9},
        {"Left", "12 µg/m³ 25", 1}}},
      // The localised forms: a comma as decimal mark, a comma between the groups.
      {"0005,000 ppm",
       {{"Right", "0005,000 ppm", 1},
        {"Right", "0005,000 ppm", 2},
        {"Right", "0005,000 ppm", 3},
        {"Right", "0005,000 ppm", 5},
        {"Up", "0005,900 ppm", 5},
        {"Left", "0005,900 ppm", 3}}},
      {"0,005.000 ppm",
       {{"Right", "0,005.000 ppm", 2},
        {"Right", "0,005.000 ppm", 3},
        {"Right", "0,005.000 ppm", 4},
        {"Up", "0,004.000 ppm", 4},
        {"Right", "0,004.000 ppm", 6},
        {"Left", "0,004.000 ppm", 4},
        {"Left", "0,004.000 ppm", 3},
        {"Left", "0,004.000 ppm", 2},
        {"Left", "0,004.000 ppm", 0},
        {"Down", "1,004.000 ppm", 0}}},
      // A character that is not in the spin set is never turned, and a byte that is not
      // UTF-8 is kept as it is and skipped.
      {"-5", {{"Up", "-5", 0}, {"Down", "-5", 0}, {"Right", "-5", 1}, {"Left", "-5", 1}}},
      {"0\xff"
       "5",
       {{"Right",
         "0\xff"
         "5",
         2},
        {"Up",
         "0\xff"
         "4",
         2}}},
      {"", {{"Up", "", 0}, {"Right", "", 0}, {"Left", "", 0}}},
      // Keys the spinner does not know.
      {"05", {{"KP_Enter", "05", 0}, {"up", "05", 0}, {"", "05", 0}}},
  };
  for (const auto& c : cases) {
    auto s = spinnerWith(c.value);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const step& st = c.steps[i];
      s->OnKeyEvent(st.key);
      EXPECT_EQ(s->value, st.value) << c.value << " step " << i << " " << st.key;
      EXPECT_EQ(s->activeRune, st.cursor) << c.value << " step " << i << " " << st.key;
    }
  }
}

TEST(NumberSpinner, ACursorOffTheTextChangesNothing) {
  for (const int cursor : {-1, 4, 100}) {
    auto s = spinnerWith("0005");
    s->activeRune = cursor;
    for (const char* key : {"Up", "Down", "Left", "Right"}) {
      s->OnKeyEvent(key);
      EXPECT_EQ(s->value, "0005") << cursor << key;
      EXPECT_EQ(s->activeRune, cursor) << key;
    }
  }
}

TEST(RuneSpinner, AnySpinSetWrapsAtBothEnds) {
  RuneSpinner s;
  s.spinset = {U'a', U'µ', U'z'};
  s.value = "µa·";
  s.OnKeyEvent("Up");  // µ → a
  EXPECT_EQ(s.value, "aa·");
  s.OnKeyEvent("Up");  // a → z, round the start
  EXPECT_EQ(s.value, "za·");
  s.OnKeyEvent("Down");  // z → a, round the end
  EXPECT_EQ(s.value, "aa·");
  s.OnKeyEvent("Down");
  EXPECT_EQ(s.value, "µa·");
  s.OnKeyEvent("Right");
  EXPECT_EQ(s.activeRune, 1);
  s.OnKeyEvent("Right");  // the middle dot is not in the set
  EXPECT_EQ(s.activeRune, 1);
  EXPECT_EQ(s.Length(), 3u);
  RuneSpinner empty;  // no spin set: nothing turns, the cursor cannot move
  empty.value = "12";
  empty.OnKeyEvent("Up");
  empty.OnKeyEvent("Right");
  EXPECT_EQ(empty.value, "12");
  EXPECT_EQ(empty.activeRune, 0);
}

TEST(NumberSpinner, DisplayValueDropsTheLeadingZerosOfTheWholeNumber) {
  const struct {
    std::string value, shown;
  } cases[] = {
      {"0005.000 ppm", "5.000 ppm"},
      {"0000200 ppb", "200 ppb"},
      {"0000012 µg/m³", "12 µg/m³"},
      {"-0012.500", "-12.500"},
      {"0005,000 ppm", "5,000 ppm"},
      {"0,005.000 ppm", "0,005.000 ppm"},  // the group separator ends the number: 0 stays 0
      {"-0", "0"},
      {"0000", "0"},
      {"9223372036854775807 x", "9223372036854775807 x"},
      {"00009223372036854775808", "00009223372036854775808"},  // too large: unchanged
      {" 0005 ppm", " 0005 ppm"},                              // blanks in front: unchanged
      {"\t12", "\t12"},
      {"ppm 0005", "ppm 0005"},  // no number at the start
      {"-", "-"},
      {"--5", "--5"},
      {"", ""},
      {"+0005", "+0005"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DisplayValueOf(c.value), c.shown) << c.value;
    auto s = spinnerWith(c.value);
    EXPECT_EQ(s->value, c.value);
    EXPECT_EQ(s->displayValue, c.shown) << c.value;
  }
}

TEST(NumberSpinner, ShowsTheDisplayValueUntilEditedThenTheValueWithItsCursor) {
  auto s = spinnerWith("0005.000 ppm");
  auto& r = rendererOf(*s);
  ASSERT_TRUE(r.DisplayText());
  ASSERT_EQ(r.Objects().size(), 4u);
  EXPECT_EQ(r.Objects()[3], r.DisplayText());
  const struct {
    State state;
    bool valueShown, arrows;
    QColor cursor;
  } cases[] = {
      {State::Normal, false, false, toolkit::Transparent()},
      {State::Selected, false, true, toolkit::Transparent()},
      {State::Editing, true, true, kEditBlue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    s->state = c.state;
    s->Refresh();
    EXPECT_EQ(r.TextObject()->Visible(), c.valueShown);
    EXPECT_EQ(r.DisplayText()->Visible(), !c.valueShown);
    EXPECT_EQ(r.TextObject()->Content, "0005.000 ppm");
    EXPECT_EQ(r.DisplayText()->Content, "5.000 ppm");
    EXPECT_EQ(r.Arrows()->Visible(), c.arrows);
    EXPECT_EQ(r.Cursor()->FillColor, c.cursor);
  }
  // A plain rune spinner has no display text.
  RuneSpinner plain;
  EXPECT_FALSE(rendererOf(plain).DisplayText());
  EXPECT_EQ(rendererOf(plain).Objects().size(), 3u);
}

TEST(NumberSpinner, TextsEndAtTheArrowsAndTheCursorCoversItsCharacter) {
  const float p = toolkit::Padding();
  auto s = spinnerWith("12 µg/m³ 34");
  s->state = State::Editing;
  s->colour = QColor(Qt::blue);
  s->Refresh();
  auto& r = rendererOf(*s);
  const auto measured = toolkit::MeasureText("12 µg/m³ 34", s->fontsize, s->style);
  const toolkit::Size min = s->MinSize();
  EXPECT_EQ(min, (toolkit::Size{measured.Width + 8 * p + 10, measured.Height}));
  s->Resize({min.Width + 40, min.Height + 10});
  const float arrowsAt = min.Width - 2 * p - 10;
  EXPECT_EQ(r.Arrows()->GetPosition(), (toolkit::Position{arrowsAt, 0}));
  EXPECT_EQ(r.Arrows()->GetSize(), (toolkit::Size{10, min.Height}));
  EXPECT_FLOAT_EQ(r.TextObject()->GetPosition().X + r.TextObject()->GetSize().Width, arrowsAt);
  EXPECT_FLOAT_EQ(r.DisplayText()->GetPosition().X + r.DisplayText()->GetSize().Width, arrowsAt);
  EXPECT_EQ(r.TextObject()->TextColor, QColor(Qt::blue));
  EXPECT_EQ(r.DisplayText()->TextColor, QColor(Qt::blue));

  // At the start the cursor is the first character.
  const float textX = r.TextObject()->GetPosition().X;
  EXPECT_FLOAT_EQ(r.Cursor()->GetPosition().X, textX);
  EXPECT_EQ(r.Cursor()->GetSize(), toolkit::MeasureText("1", s->fontsize, s->style));
  // On the 3 (character 9, byte 11) it lies past "12 µg/m³ " and is as wide as a 3.
  s->OnKeyEvent("Right");
  s->OnKeyEvent("Right");
  ASSERT_EQ(s->activeRune, 9);
  const float before = toolkit::MeasureText("12 µg/m³ ", s->fontsize, s->style).Width;
  EXPECT_NEAR(r.Cursor()->GetPosition().X, textX + before, 1.0);
  EXPECT_EQ(r.Cursor()->GetSize(), toolkit::MeasureText("3", s->fontsize, s->style));
  // Off the text the cursor has no size.
  s->activeRune = 40;
  s->Refresh();
  EXPECT_EQ(r.Cursor()->GetSize(), (toolkit::Size{0, 0}));
}

TEST(RuneSpinner, StateColours) {
  EXPECT_EQ(StateColour(State::Normal), toolkit::Transparent());
  EXPECT_EQ(StateColour(State::Selected), toolkit::Transparent());
  EXPECT_EQ(StateColour(State::Editing), kEditBlue);
  EXPECT_EQ(StateColour(State{9}), toolkit::Transparent());
}

}  // namespace
}  // namespace runespinner
