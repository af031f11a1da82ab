/*
 * Checks MenuListItem: a blank row's fields and its left-and-right layout, the chevron picture,
 * how the type and child flag pick the shown widget and multi-select, where values and options
 * land, the state, the colours, the icon choice, the key answers and the row's size. Most tests
 * build fresh rows with NewMenuListItem. Some reuse one row to check that later setters undo
 * earlier ones.
 */
#include "internal/ui/display/screens/widgets/menuitem/menuitem.hpp"

#include <gtest/gtest.h>

#include <QSvgRenderer>

#include <string>
#include <vector>

#include "internal/ui/display/screens/hvColours/hvColours.hpp"
#include "internal/ui/display/screens/images/images.hpp"
#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/toolkit/theme.hpp"

namespace menuitem {
namespace {

using Options = std::vector<std::string>;

QColor themeColour(int n) {
  return hvColours::Colour(hvColours::HalvornThemeColour{n});
}

// Static, so every call returns the same pointer, which the icon tests compare against
// icon->Resource.
toolkit::ResourcePtr ownIcon() {
  static const auto icon = toolkit::NewStaticResource(
      "tick.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"/>)");
  return icon;
}

TEST(MenuListItem, BlankRowNameLeftChevronSelectorAndSpinnerRight) {
  auto row = NewMenuListItem();
  EXPECT_EQ(row->name->Text(), "");
  EXPECT_EQ(row->spinner->value, "");
  EXPECT_TRUE(row->selector->options.empty());
  EXPECT_EQ(row->selector->selection, "");
  EXPECT_FALSE(row->icon->Visible());
  EXPECT_EQ(row->icon->Resource, MoreArrow());
  EXPECT_FALSE(row->customResource);
  EXPECT_FALSE(row->hasChild);
  EXPECT_FALSE(row->Disabled());
  EXPECT_EQ(row->state, State::Normal);
  EXPECT_EQ(row->itemType, InputType::Plain);

  const auto layout = std::dynamic_pointer_cast<layouts::leftAndRight>(row->container->Layout());
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->left, (std::vector<toolkit::Object>{row->name}));
  // The right side holds the icon, selector and spinner in exactly this order.
  EXPECT_EQ(layout->right, (std::vector<toolkit::Object>{row->icon, row->selector, row->spinner}));
  EXPECT_EQ(layout->leftMargin, 2);
  EXPECT_EQ(layout->rightMargin, 2);
  EXPECT_EQ(layout->topMargin, 5);
  EXPECT_EQ(layout->bottomMargin, 5);
  // The renderer draws only the container, which holds every child.
  EXPECT_EQ(row->Renderer().Objects(), (std::vector<toolkit::Object>{row->container}));
}

TEST(MenuListItem, TheChevronPicture) {
  const auto arrow = MoreArrow();
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->Name(), "moreArrow.svg");
  EXPECT_EQ(arrow->Content().size(), 251);
  QSvgRenderer svg(arrow->Content());
  // The content must parse as a valid SVG image, not merely be present as bytes.
  ASSERT_TRUE(svg.isValid());
  EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, 3, 8));
  // Two strokes meeting on the right: a chevron pointing right.
  const QByteArray& text = arrow->Content();
  EXPECT_TRUE(text.contains(R"(stroke-width="1.761")"));
  EXPECT_TRUE(text.contains(R"(fill="none")"));
  EXPECT_TRUE(text.contains("M0.549 1.189L2.548 4.201"));
  EXPECT_TRUE(text.contains("M0.507 6.760L2.522 3.609"));
  // The size that images reports agrees with the 3 by 8 view box.
  EXPECT_EQ(images::NaturalSize({arrow->Name(), arrow->Content()}), QSize(3, 8));
}

TEST(MenuListItem, TypeChoosesSelectorOrSpinnerAndMultiSelect) {
  const struct {
    InputType type;
    bool child;
    bool spinner, selector, multi;
  } cases[] = {
      {InputType::Plain, false, false, true, false},
      {InputType::Options, false, false, true, true},
      {InputType::Options, true, false, true, false},
      {InputType::Spinner, false, true, false, false},
      {InputType::Plain, true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    auto row = NewMenuListItem();
    // Here the child flag is set before the type, the reverse of the reuse test below;
    // multi-select comes out the same either way.
    row->SetChild(c.child);
    row->SetType(c.type);
    EXPECT_EQ(row->itemType, c.type);
    EXPECT_EQ(row->spinner->Visible(), c.spinner);
    EXPECT_EQ(row->selector->Visible(), c.selector);
    EXPECT_EQ(row->selector->isMultiSelect, c.multi) << c.child;
  }
}

TEST(MenuListItem, AReusedRowFollowsItsNewChildFlag) {
  // Rows are reused for any row of any page, and the screen sets the type before the
  // child flag: an option row shown in a row that last showed a child link must still
  // let the user step (and the other way round).
  auto row = NewMenuListItem();
  row->SetChild(true);
  row->SetType(InputType::Options);
  EXPECT_FALSE(row->selector->isMultiSelect);
  // Only SetChild changes here, and it alone recomputes multi-select for the Options row.
  row->SetChild(false);
  EXPECT_TRUE(row->selector->isMultiSelect);
  row->SetType(InputType::Options);
  // SetType is called again before SetChild(true); the later call decides.
  row->SetChild(true);
  EXPECT_FALSE(row->selector->isMultiSelect);
}

TEST(MenuListItem, ValuesAndOptions) {
  // A plain row keeps its value as its only option.
  auto row = NewMenuListItem();
  row->SetType(InputType::Plain);
  // The blank row has no options, so the value becomes the only option, and the next value
  // replaces it.
  row->SetValue("3.4.1");
  EXPECT_EQ(row->selector->options, (Options{"3.4.1"}));
  EXPECT_EQ(row->selector->selection, "3.4.1");
  row->SetValue("3.4.2");
  EXPECT_EQ(row->selector->options, (Options{"3.4.2"}));

  // With two or more options only the selection changes, even to a text not among them.
  row->SetType(InputType::Options);
  // With two options, SetValue from here on only sets the selection.
  row->SetOptions({"Off", "On"});
  EXPECT_EQ(row->selector->selection, "3.4.2");  // options leave the selection
  row->SetValue("On");
  EXPECT_EQ(row->selector->options, (Options{"Off", "On"}));
  EXPECT_EQ(row->selector->selection, "On");
  row->SetValue("Maybe");
  EXPECT_EQ(row->selector->options, (Options{"Off", "On"}));
  EXPECT_EQ(row->selector->selection, "Maybe");

  // A spinner row gives the value to the spinner only.
  row->SetType(InputType::Spinner);
  row->SetValue("0005.000 ppm");
  EXPECT_EQ(row->spinner->value, "0005.000 ppm");
  // displayValue drops the number's leading zeros, while value keeps them.
  EXPECT_EQ(row->spinner->displayValue, "5.000 ppm");
  // The spinner row leaves the selector's last selection untouched.
  EXPECT_EQ(row->selector->selection, "Maybe");
}

TEST(MenuListItem, StateMakesTheNameBoldAndResetsTheSpinnerCursorOnAChange) {
  auto row = NewMenuListItem();
  row->SetType(InputType::Spinner);
  row->SetValue("0005.000 ppm");
  const struct {
    State state;
    bool bold;
  } cases[] = {{State::Selected, true}, {State::Editing, true}, {State::Normal, false}};
  for (const auto& c : cases) {
    row->SetState(c.state);
    EXPECT_EQ(row->state, c.state);
    EXPECT_EQ(row->name->style.Bold, c.bold);
    EXPECT_EQ(static_cast<int>(row->selector->state), static_cast<int>(c.state));
    EXPECT_EQ(static_cast<int>(row->spinner->state), static_cast<int>(c.state));
  }

  row->SetState(State::Editing);
  row->OnKeyEvent("Right");
  row->OnKeyEvent("Right");
  // Two Rights in the Editing state move the cursor from 0 to 2.
  ASSERT_EQ(row->spinner->activeRune, 2);
  row->SetState(State::Editing);  // the same state again: the cursor stays
  EXPECT_EQ(row->spinner->activeRune, 2);
  row->SetState(State::Selected);
  EXPECT_EQ(row->spinner->activeRune, 0);

  // 7 is outside 0 to 2, so the state and the bold name stay as Selected left them.
  row->SetState(State{7});  // not a state: nothing changes
  EXPECT_EQ(row->state, State::Selected);
  EXPECT_TRUE(row->name->style.Bold);
}

TEST(MenuListItem, DisabledRowsAreGreyEnabledRowsBlackAndBlueGrey) {
  auto row = NewMenuListItem();
  row->Disable();
  EXPECT_TRUE(row->Disabled());
  EXPECT_EQ(row->name->colour, QColor(216, 216, 216));
  EXPECT_EQ(row->selector->colour, QColor(216, 216, 216));
  EXPECT_EQ(row->spinner->colour, QColor(216, 216, 216));
  row->Enable();
  EXPECT_FALSE(row->Disabled());
  EXPECT_EQ(row->name->colour, QColor(Qt::black));
  EXPECT_EQ(row->selector->colour, QColor(0x33, 0x66, 0x8C));
  EXPECT_EQ(row->spinner->colour, QColor(0x33, 0x66, 0x8C));
  // The same colours, read back through hvColours for theme colours 8 and 9.
  EXPECT_EQ(row->name->colour, themeColour(8));
  EXPECT_EQ(row->selector->colour, themeColour(9));
}

TEST(MenuListItem, ChildArrowAndOwnIcon) {
  const struct {
    bool child;
    bool own;
    bool shown;
    bool chevron;
  } cases[] = {
      {true, false, true, true},
      {false, false, false, true},
      {false, true, true, false},
      {true, true, true, false},  // the own icon wins over the chevron
  };
  for (const auto& c : cases) {
    auto row = NewMenuListItem();
    row->SetChild(c.child);
    // Each row sets the child flag first and the own icon second; with both set, the own icon is
    // shown.
    row->SetCustomResource(c.own ? ownIcon() : nullptr);
    EXPECT_EQ(row->icon->Visible(), c.shown) << c.child << c.own;
    EXPECT_EQ(row->icon->Resource, c.chevron ? MoreArrow() : ownIcon()) << c.child << c.own;
  }
  // Clearing the own icon brings the chevron back (or hides the icon).
  auto row = NewMenuListItem();
  row->SetCustomResource(ownIcon());
  row->SetChild(true);
  // Clearing the own icon while the child flag is set brings the chevron back; dropping the child
  // flag then hides it.
  row->SetCustomResource(nullptr);
  EXPECT_TRUE(row->icon->Visible());
  EXPECT_EQ(row->icon->Resource, MoreArrow());
  row->SetChild(false);
  EXPECT_FALSE(row->icon->Visible());
}

TEST(MenuListItem, KeyAnswers) {
  const struct {
    InputType type;
    std::string value;
    int cursor;
    const char* key;
    bool used;
    std::string after;  // the selection or the spinner's value after the key
  } cases[] = {
      {InputType::Options, "Off", 0, "Up", true, "On"},
      {InputType::Options, "Off", 0, "Down", true, "On"},
      {InputType::Options, "Off", 0, "Left", false, "Off"},
      {InputType::Options, "Off", 0, "Right", false, "Off"},
      {InputType::Options, "Off", 0, "KP_Enter", false, "Off"},
      {InputType::Plain, "Off", 0, "Down", true, "On"},
      {InputType::Plain, "Off", 0, "Left", false, "Off"},
      // Left on the first character lets the engine cancel the edit.
      {InputType::Spinner, "0005.000 ppm", 0, "Left", false, "0005.000 ppm"},
      {InputType::Spinner, "0005.000 ppm", 3, "Left", true, "0005.000 ppm"},
      {InputType::Spinner, "0005.000 ppm", 0, "Right", true, "0005.000 ppm"},
      // The last digit is not the last character while a unit follows.
      {InputType::Spinner, "0005.000 ppm", 7, "Right", true, "0005.000 ppm"},
      {InputType::Spinner, "0000200", 6, "Right", false, "0000200"},
      {InputType::Spinner, "0000012 µg/m³", 12, "Right", false, "0000012 µg/m³"},
      {InputType::Spinner, "0000012 µg/m³", 6, "Right", true, "0000012 µg/m³"},
      {InputType::Spinner, "0005.000 ppm", 0, "Up", true, "9005.000 ppm"},
      {InputType::Spinner, "0005.000 ppm", 0, "KP_Enter", true, "0005.000 ppm"},
      {InputType::Spinner, "", 0, "Left", false, ""},
  };
  // Option and plain rows use only Up and Down, and with two options either key moves "Off" to
  // "On". Spinner rows answer false only at the edges. "0000012 µg/m³" has 13 characters, so index
  // 12 is the last and Right there answers false, showing that Length counts characters, not
  // bytes. Up on a 0 digit gives 9.
  for (const auto& c : cases) {
    auto row = NewMenuListItem();
    row->SetType(c.type);
    // Every row, spinner rows included, gets the two options first, so SetValue on an option or
    // plain row only sets the selection.
    row->SetOptions({"Off", "On"});
    row->SetValue(c.value);
    // The cursor is set directly, after SetValue, so each case starts on its chosen character.
    row->spinner->activeRune = c.cursor;
    EXPECT_EQ(row->OnKeyEvent(c.key), c.used) << c.value << " at " << c.cursor << " " << c.key;
    const std::string& after =
        c.type == InputType::Spinner ? row->spinner->value : row->selector->selection;
    EXPECT_EQ(after, c.after) << c.value << " at " << c.cursor << " " << c.key;
  }
}

TEST(MenuListItem, RowIsAsHighAsItsTallestPartPlusTheMargins) {
  auto row = NewMenuListItem();
  row->SetName("Gas Units");
  row->SetType(InputType::Options);
  row->SetOptions({"ppm", "µg/m³"});
  row->SetValue("ppm");
  const float nameHeight = row->name->MinSize().Height;
  // The name's height plus the top and bottom margins of 5 each; a taller part may make the row
  // higher still.
  EXPECT_GE(row->MinSize().Height, nameHeight + 10);
  row->Resize({240, row->MinSize().Height});
  // The selector ends at the right margin when the icon is hidden.
  const float p = toolkit::Padding();
  // With the icon hidden, the selector's right edge is the width less the padding and the right
  // margin of 2. The name starts at the padding plus the left margin of 2.
  EXPECT_FLOAT_EQ(row->selector->GetPosition().X + row->selector->GetSize().Width, 240 - p - 2);
  EXPECT_FLOAT_EQ(row->name->GetPosition().X, p + 2);
}

}  // namespace
}  // namespace menuitem
