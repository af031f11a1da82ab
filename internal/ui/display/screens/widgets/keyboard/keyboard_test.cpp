// The keyboard widget: its key sets, the key grid layout, navigation, the key presses and
// the Submit key.
#include "internal/ui/display/screens/widgets/keyboard/keyboard.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal/ui/display/screens/widgets/keyboard/keypadLayout.hpp"
#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/theme.hpp"
#include "vorrel/helpers/strings.hpp"

namespace keyboard {
namespace {

// A validator that wants at least `n` bytes.
toolkit::StringValidator atLeast(std::size_t n) {
  // Built once and shared by every validator this helper returns. The check counts bytes, not
  // characters: with n = 3, "ab" fails and "€" (three bytes) passes. atLeast(0) passes every text,
  // the empty one included, which is how the navigation cases make the Submit key show.
  static const helpers::Error tooShort = helpers::Error::New("too short");
  return [n](const std::string& text) { return text.size() >= n ? helpers::Error{} : tooShort; };
}

// Feeds the names to OnKeyPressed one at a time, in the given order, so each press acts on the
// selection, key set and text that the previous press left.
void press(Keyboard& kb, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    kb.OnKeyPressed(name);
  }
}

// A keyboard with recording callbacks.
struct recorded {
  // Every text handed to the submit callback, in order. cancelled counts the calls of the cancel
  // callback.
  std::vector<std::string> submitted;
  int cancelled = 0;
  // Initialised after the two fields above, by declaration order. Its lambdas capture this, so a
  // recorded must stay where it was made: a copy would still report into the original.
  std::shared_ptr<Keyboard> kb = NewKeyboard(
      [this](const std::string& t) { submitted.push_back(t); }, [this] { ++cancelled; });
};

TEST(KeySets, ShapeIsTheSameInEverySet) {
  for (const KeySet set : {KeySet::Lower, KeySet::Upper, KeySet::Special}) {
    const Keys& keys = KeysOf(set);
    std::set<std::string_view> characters;
    // Index i sits at row i / kColumns and column i % kColumns, the same row-major order that
    // KeyAt and keypadLayout use.
    for (int i = 0; i < kKeyCount; ++i) {
      const int row = i / kColumns;
      const int column = i % kColumns;
      const std::string_view key = keys[static_cast<std::size_t>(i)];
      SCOPED_TRACE(testing::Message()
                   << "set " << static_cast<int>(set) << " row " << row << " column " << column);
      // The fifth column is the same in every set. Its row 9 cell is empty in the table because
      // the widget writes Submit there itself.
      if (column == 4) {
        // The function keys, the empty cells under Delete and the (empty) Submit cell.
        static constexpr std::string_view fifth[kRows] = {
            kKeyMore, kKeyCaps, kKeySpace, kKeyDelete, "", "", "", "", kKeyCancel, ""};
        EXPECT_EQ(key, fifth[row]);
        continue;
      }
      // Every other key types exactly one character, none twice in a set.
      EXPECT_EQ(helpers::RuneCount(key), 1u) << key;
      // A malformed byte sequence decodes to kRuneError and fails here.
      EXPECT_NE(helpers::DecodeRune(key).first, helpers::kRuneError) << key;
      // insert reports false for a text already in the set, which catches a duplicate key.
      EXPECT_TRUE(characters.insert(key).second) << key;
    }
  }
}

TEST(KeySets, KeysThatAreEasyToGetWrong) {
  const struct {
    KeySet set;
    int row, column;  // 1-based, as printed on the keyboard
    std::string_view text;
  } cases[] = {
      {KeySet::Lower, 1, 1, "1"},
      {KeySet::Lower, 3, 3, "a"},
      {KeySet::Lower, 9, 4, "z"},
      {KeySet::Lower, 10, 1, "\""},
      {KeySet::Lower, 10, 4, "!"},
      {KeySet::Upper, 3, 3, "A"},
      {KeySet::Upper, 10, 1, "`"},
      {KeySet::Upper, 10, 2, ","},
      {KeySet::Upper, 10, 4, "?"},
      {KeySet::Special, 4, 1, "\\"},
      {KeySet::Special, 4, 4, "\""},
      {KeySet::Special, 5, 3, "\xE2\x80\xA2"},  // •
      {KeySet::Special, 5, 4, "\xC2\xA9"},      // ©
      {KeySet::Special, 6, 1, "\xE2\x82\xAC"},  // €
      {KeySet::Special, 6, 3, "\xCE\xBC"},      // μ, the Greek letter, not the micro sign
      {KeySet::Special, 6, 4, " "},
      {KeySet::Special, 8, 3, "|"},
      {KeySet::Special, 8, 4, "\xC2\xA6"},  // ¦
      {KeySet::Special, 9, 1, "\xC2\xB6"},  // ¶
      {KeySet::Special, 9, 2, "\xC2\xB0"},  // °
      {KeySet::Special, 10, 1, "'"},
  };
  // Rows and columns are 1-based, so the index is (row - 1) * kColumns + column - 1. With five
  // columns, Special row 6, column 1 gives 5 * 5 + 0 = 25, the € key.
  for (const auto& c : cases) {
    EXPECT_EQ(KeysOf(c.set)[static_cast<std::size_t>((c.row - 1) * kColumns + c.column - 1)],
              c.text)
        << static_cast<int>(c.set) << " " << c.row << "," << c.column;
  }
  // A value that names no set shows the lower-case keys.
  EXPECT_EQ(&KeysOf(static_cast<KeySet>(3)), &lowercaseSet);
  EXPECT_EQ(&KeysOf(static_cast<KeySet>(-1)), &lowercaseSet);
}

TEST(KeypadLayout, ColumnsByWeightRowsShareTheHeight) {
  std::vector<toolkit::Object> keys;
  for (int i = 0; i < kKeyCount; ++i) {
    auto r = toolkit::NewRectangle(toolkit::Transparent());
    // Minimum widths run from 0 to 6 and heights from 0 to 3, so MinSize is 6 * 5 columns = 30
    // wide and 3 * 10 rows = 30 high.
    r->SetMinSize({static_cast<float>(i % 7), static_cast<float>(i % 4)});  // widest 6, highest 3
    keys.push_back(r);
  }
  keypadLayout layout;
  EXPECT_EQ(layout.MinSize(keys), (toolkit::Size{30, 30}));

  // 275 over the total weight 5.5 gives 50 per unit of weight. Columns 0 to 3 are 50 wide, and
  // column 4 is 1.5 * 50 = 75 wide, starting at 4 * 50 = 200. 100 over 10 rows gives rows 10 high,
  // so key 49 (row 9, column 4) sits at (200, 90) and is 75 by 10.
  layout.Layout(keys, {275, 100});  // 5.5 weights of 50, rows of 10
  const struct {
    int index;
    toolkit::Position at;
    toolkit::Size size;
  } cases[] = {
      {0, {0, 0}, {50, 10}},    {3, {150, 0}, {50, 10}},   {4, {200, 0}, {75, 10}},
      {7, {100, 10}, {50, 10}}, {49, {200, 90}, {75, 10}}, {45, {0, 90}, {50, 10}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keys[static_cast<std::size_t>(c.index)]->GetPosition(), c.at) << c.index;
    EXPECT_EQ(keys[static_cast<std::size_t>(c.index)]->GetSize(), c.size) << c.index;
  }
  // No keys: nothing to place and no size.
  EXPECT_EQ(layout.MinSize({}), (toolkit::Size{}));
  layout.Layout({}, {275, 100});
}

TEST(Keyboard, BuiltWithTheLowerCaseKeysAndTheFirstKeySelected) {
  recorded r;
  Keyboard& kb = *r.kb;
  EXPECT_EQ(kb.Set(), KeySet::Lower);
  EXPECT_EQ(kb.Row(), 0);
  EXPECT_EQ(kb.Column(), 0);
  EXPECT_EQ(kb.title->Text(), "");
  EXPECT_TRUE(kb.title->style.Bold);
  EXPECT_EQ(kb.title->alignment, toolkit::TextAlign::Center);
  EXPECT_EQ(kb.inputLabel->Text, "");
  EXPECT_EQ(kb.Input->Text, "");
  // There is one key object per cell, in row-major order, and KeyAt returns the same object the
  // container holds.
  ASSERT_EQ(kb.keys->Objects().size(), static_cast<std::size_t>(kKeyCount));
  for (int i = 0; i < kKeyCount; ++i) {
    EXPECT_EQ(kb.KeyAt(i / kColumns, i % kColumns)->Text(),
              lowercaseSet[static_cast<std::size_t>(i)]);
    EXPECT_EQ(kb.KeyAt(i / kColumns, i % kColumns),
              kb.keys->Objects()[static_cast<std::size_t>(i)]);
  }
  // Cells outside the grid, such as row 10 or column -1, give nullptr rather than a key.
  EXPECT_EQ(kb.KeyAt(10, 0), nullptr);
  EXPECT_EQ(kb.KeyAt(0, -1), nullptr);
  EXPECT_GT(kb.MinSize().Height, 0);
}

TEST(Keyboard, OnlyTheSelectedKeyIsBoldOnTheSelectionColour) {
  recorded r;
  Keyboard& kb = *r.kb;
  // From (0, 0), Down goes to (1, 0), then Right twice to (1, 2). That is index 1 * 5 + 2 = 7, the
  // key "7".
  press(kb, {"Down", "Right", "Right"});
  EXPECT_EQ(kb.SelectedKey(), "7");
  for (int i = 0; i < kKeyCount; ++i) {
    const auto key = kb.KeyAt(i / kColumns, i % kColumns);
    // Only index 7 may be bold on the selection colour; the other keys stay plain on a transparent
    // background.
    const bool selected = i == 7;
    EXPECT_EQ(key->style.Bold, selected) << i;
    EXPECT_EQ(key->backgroundColour,
              selected ? toolkit::ThemeColor(toolkit::ColorNameSelection) : toolkit::Transparent())
        << i;
    EXPECT_EQ(key->alignment, toolkit::TextAlign::Center);
    EXPECT_EQ(key->fillmode, flexlabel::FillMode::FillSpace);
  }
}

// Where a sequence of keys from the first key ends, with the Submit key shown or not.
TEST(Keyboard, NavigationWrapsAndSkipsEmptyKeys) {
  const struct {
    const char* what;
    bool submitShown;
    std::initializer_list<std::string_view> keys;
    int row, column;
    std::string_view key;
  } cases[] = {
      {"Up from the first key wraps to the last row", false, {"Up"}, 9, 0, "\""},
      {"Left from the first key wraps to More", false, {"Left"}, 0, 4, "More"},
      {"Down past the empty keys under Delete",
       false,
       {"Left", "Down", "Down", "Down", "Down"},
       8,
       4,
       "Cancel"},
      {"Down from Cancel to Submit", true, {"Left", "Up", "Up", "Down"}, 9, 4, "Submit"},
      {"Down from Cancel wraps to More without Submit",
       false,
       {"Left", "Up", "Down"},
       0,
       4,
       "More"},
      {"Up from More to Submit", true, {"Left", "Up"}, 9, 4, "Submit"},
      {"Up from More to Cancel without Submit", false, {"Left", "Up"}, 8, 4, "Cancel"},
      {"Up from Cancel past the empty keys to Delete", false, {"Left", "Up", "Up"}, 3, 4, "Delete"},
      {"Left from g wraps to j", false, {"Down", "Down", "Down", "Down", "Left"}, 4, 3, "j"},
      {"Right on a row without a fifth key",
       false,
       {"Down", "Down", "Down", "Down", "Left", "Right"},
       4,
       0,
       "g"},
      {"Left from the last row's first key to Submit", true, {"Up", "Left"}, 9, 4, "Submit"},
      {"Left from the last row's first key to ! without Submit", false, {"Up", "Left"}, 9, 3, "!"},
      {"Right from ! to Submit", true, {"Up", "Right", "Right", "Right", "Right"}, 9, 4, "Submit"},
      {"Right from ! wraps without Submit",
       false,
       {"Up", "Right", "Right", "Right", "Right"},
       9,
       0,
       "\""},
      {"Down wraps from the last row", false, {"Up", "Down"}, 0, 0, "1"},
  };
  // From (0, 0), Left wraps to More at (0, 4). Down from More passes CAPS, Space and Delete, skips
  // the empty cells of rows 4 to 7 and lands on Cancel at (8, 4). One more Down reaches Submit, or
  // wraps to More when Submit is hidden. On a row whose fifth cell is empty, Left from column 0
  // wraps to column 3.
  for (const auto& c : cases) {
    recorded r;
    Keyboard& kb = *r.kb;
    // atLeast(0) accepts the empty starting text, so the Submit cell at (9, 4) shows. atLeast(1)
    // rejects it, so the cell stays empty and navigation skips it.
    kb.Input->Validator = atLeast(c.submitShown ? 0 : 1);
    // Called after the validator is set, so that the Submit cell matches it before the first
    // press.
    kb.updateSubmitButton();
    press(kb, c.keys);
    EXPECT_EQ(kb.Row(), c.row) << c.what;
    EXPECT_EQ(kb.Column(), c.column) << c.what;
    EXPECT_EQ(kb.SelectedKey(), c.key) << c.what;
  }
}

TEST(Keyboard, CapsAndMoreSwitchTheKeysAndKeepTheSelection) {
  recorded r;
  Keyboard& kb = *r.kb;
  const struct {
    std::initializer_list<std::string_view> keys;  // from where the previous case ended
    KeySet set;
    int row, column;
  } cases[] = {
      {{"Left", "KP_Enter"}, KeySet::Special, 0, 4},  // More in lower case
      {{"Down", "KP_Enter"}, KeySet::Upper, 1, 4},    // CAPS in the special set
      {{"Up", "KP_Enter"}, KeySet::Special, 0, 4},    // More in upper case
      {{"KP_Enter"}, KeySet::Lower, 0, 4},            // More again
      {{"Down", "KP_Enter"}, KeySet::Upper, 1, 4},    // CAPS in lower case
      {{"KP_Enter"}, KeySet::Lower, 1, 4},            // CAPS again
  };
  // The cases run on one keyboard, in order, each starting where the previous one ended. More
  // swaps the lower-case and special sets and takes upper case to the special set. CAPS swaps
  // upper and lower case and takes the special set to upper case. The selection stays on the
  // pressed key.
  for (const auto& c : cases) {
    press(kb, c.keys);
    EXPECT_EQ(kb.Set(), c.set);
    EXPECT_EQ(kb.Row(), c.row);
    EXPECT_EQ(kb.Column(), c.column);
    // The last cell is left out: its table entry is empty, while the widget shows Submit because
    // no validator is set.
    for (int i = 0; i < kKeyCount - 1; ++i) {
      EXPECT_EQ(kb.KeyAt(i / kColumns, i % kColumns)->Text(),
                KeysOf(c.set)[static_cast<std::size_t>(i)]);
    }
    // The selected key keeps its look in the new set.
    EXPECT_TRUE(kb.KeyAt(c.row, c.column)->style.Bold);
    EXPECT_EQ(kb.KeyAt(9, 4)->Text(), "Submit");
  }
  // More and CAPS type nothing.
  EXPECT_EQ(kb.Input->Text, "");
}

TEST(Keyboard, LongPressOfAnArrowTogglesTheCase) {
  recorded r;
  Keyboard& kb = *r.kb;
  // Moves from (0, 0) to (2, 2), the lower-case "a".
  press(kb, {"Down", "Down", "Right", "Right"});  // "a"
  const struct {
    std::string_view key;
    KeySet set;
  } cases[] = {
      {"Left", KeySet::Upper},  {"Left", KeySet::Lower},
      {"Up", KeySet::Upper},    {"KP_Enter", KeySet::Upper},  // not an arrow: nothing
      {"Other", KeySet::Upper}, {"Right", KeySet::Lower},
  };
  // Each long press acts on the set only. An arrow swaps lower and upper case, while KP_Enter and
  // unknown names leave the set alone. The selection stays at (2, 2), keeping its bold look, in
  // every case.
  for (const auto& c : cases) {
    kb.OnKeyLongPressed(c.key);
    EXPECT_EQ(kb.Set(), c.set) << c.key;
    EXPECT_EQ(kb.Row(), 2) << c.key;
    EXPECT_EQ(kb.Column(), 2) << c.key;
    EXPECT_TRUE(kb.KeyAt(2, 2)->style.Bold);
  }
  EXPECT_EQ(kb.SelectedKey(), "a");
  // From the special keys a long press gives upper case.
  press(kb, {"Up", "Up", "Right", "Right", "KP_Enter"});  // More
  ASSERT_EQ(kb.Set(), KeySet::Special);
  // From the special set, a long-pressed arrow goes to upper case, not lower case.
  kb.OnKeyLongPressed("Down");
  EXPECT_EQ(kb.Set(), KeySet::Upper);
  EXPECT_EQ(kb.Input->Text, "");
}

TEST(Keyboard, TypingSpaceAndDelete) {
  recorded r;
  Keyboard& kb = *r.kb;
  // KP_Enter on (0, 0) types "1"; Right to (0, 1), and KP_Enter types "2".
  press(kb, {"KP_Enter", "Right", "KP_Enter"});                        // "1", "2"
  // Right three times to More at (0, 4), then Down twice to Space at (2, 4).
  press(kb, {"Right", "Right", "Right", "Down", "Down", "KP_Enter"});  // Space
  EXPECT_EQ(kb.Input->Text, "12 ");
  // € from the special keys, then Delete takes the whole character away.
  press(kb, {"Up", "Up", "KP_Enter"});  // More
  // Right from More wraps to (0, 0), then Down five times reaches (5, 0), the special set's € key.
  press(kb, {"Right", "Down", "Down", "Down", "Down", "Down", "KP_Enter"});
  EXPECT_EQ(kb.Input->Text, "12 \xE2\x82\xAC");
  // Up twice to (3, 0), and Left wraps to Delete at (3, 4), which removes all three bytes of €.
  press(kb, {"Up", "Up", "Left", "KP_Enter"});  // Delete
  EXPECT_EQ(kb.SelectedKey(), "Delete");
  EXPECT_EQ(kb.Input->Text, "12 ");
  // The key of one blank types a blank.
  press(kb, {"Left", "Down", "Down", "KP_Enter"});
  EXPECT_EQ(kb.Input->Text, "12  ");
  // Back to Delete, then five presses: four remove the four characters, and the fifth, on empty
  // text, leaves it empty.
  press(kb, {"Up", "Up", "Right", "KP_Enter", "KP_Enter", "KP_Enter", "KP_Enter", "KP_Enter"});
  EXPECT_EQ(kb.SelectedKey(), "Delete");
  EXPECT_EQ(kb.Input->Text, "");
  EXPECT_TRUE(r.submitted.empty());
  EXPECT_EQ(r.cancelled, 0);
}

TEST(Keyboard, DeleteTakesAWholeCharacter) {
  const struct {
    std::string_view text, want;
  } cases[] = {
      {"", ""},
      {"a", ""},
      {"ab", "a"},
      {"a\xE2\x82\xAC", "a"},            // €: three bytes
      {"\xCE\xBC\xC2\xA9", "\xCE\xBC"},  // μ©
      {"x\xF0\x9F\x98\x80", "x"},        // four bytes
      {"a\xE2\x82", "a\xE2"},            // a cut sequence: each byte is a character
      {"a\xFF", "a"},                    // a byte that starts nothing
      {"\x80\x80", "\x80"},              // lone continuation bytes
  };
  // A well-formed sequence at the end is removed whole. An incomplete or invalid tail loses one
  // byte per call, as the cut and lone-byte cases show, and empty text stays empty.
  for (const auto& c : cases) {
    EXPECT_EQ(WithoutLastChar(c.text), c.want) << c.text;
  }
}

TEST(Keyboard, SubmitKeyFollowsTheValidatorAndTheFlag) {
  const struct {
    const char* what;
    bool validator;  // at least 3 bytes
    bool alwaysValid;
    std::string text;
    bool shown;
    bool submits;
  } cases[] = {
      {"no validator", false, false, "", true, true},
      {"valid", true, false, "abc", true, true},
      {"invalid", true, false, "ab", false, false},
      {"invalid, always shown", true, true, "ab", true, false},
      {"valid, always shown", true, true, "abcd", true, true},
  };
  for (const auto& c : cases) {
    recorded r;
    Keyboard& kb = *r.kb;
    // The validator wants 3 bytes. With no validator set, the text counts as valid and Submit
    // shows.
    if (c.validator) kb.Input->Validator = atLeast(3);
    kb.SubmitBtnAlwaysValid = c.alwaysValid;
    kb.Input->SetText(c.text);
    // The Submit cell is checked after ResetPosition, which also puts the selection back at (0, 0)
    // for the presses below.
    kb.ResetPosition();
    EXPECT_EQ(kb.KeyAt(9, 4)->Text(), c.shown ? "Submit" : "") << c.what;
    // Up wraps to (9, 0). Left then wraps to (9, 4) when Submit shows, and to "!" at (9, 3)
    // otherwise.
    press(kb, {"Up", "Left"});
    EXPECT_EQ(kb.SelectedKey(), c.shown ? "Submit" : "!") << c.what;
    if (!c.shown) continue;
    // KP_Enter on Submit calls the callback only when the text validates. SubmitBtnAlwaysValid
    // shows the key but does not skip the check, and the selection stays on Submit either way.
    kb.OnKeyPressed("KP_Enter");
    EXPECT_EQ(r.submitted,
              c.submits ? std::vector<std::string>{c.text} : std::vector<std::string>{})
        << c.what;
    EXPECT_EQ(kb.SelectedKey(), "Submit") << c.what;
  }
}

TEST(Keyboard, AlwaysShownSubmitWorksOnceTheTextValidates) {
  recorded r;
  Keyboard& kb = *r.kb;
  kb.Input->Validator = atLeast(1);
  kb.SubmitBtnAlwaysValid = true;
  kb.ResetPosition();
  // Submit on the empty text, which fails atLeast(1), makes no call.
  press(kb, {"Up", "Left", "KP_Enter"});  // Submit with an empty text
  EXPECT_TRUE(r.submitted.empty());
  // Left to "!" at (9, 3) types it; Right returns to Submit, and the one byte now passes.
  press(kb, {"Left", "KP_Enter", "Right", "KP_Enter"});  // "!", then Submit
  EXPECT_EQ(r.submitted, std::vector<std::string>{"!"});
}

TEST(Keyboard, TheSubmitKeyDisappearsWhenTheTextStopsValidating) {
  recorded r;
  Keyboard& kb = *r.kb;
  kb.Input->Validator = atLeast(1);
  kb.ResetPosition();
  EXPECT_EQ(kb.KeyAt(9, 4)->Text(), "");
  press(kb, {"KP_Enter"});  // "1"
  EXPECT_EQ(kb.KeyAt(9, 4)->Text(), "Submit");
  // Left to More, then Down three times to Delete at (3, 4). Deleting "1" leaves empty text and
  // hides Submit.
  press(kb, {"Left", "Down", "Down", "Down", "KP_Enter"});  // Delete
  EXPECT_EQ(kb.Input->Text, "");
  EXPECT_EQ(kb.KeyAt(9, 4)->Text(), "");
  // Down from Delete skips rows 4 to 7 and lands on Cancel. Down from Cancel wraps to More,
  // because the hidden Submit is skipped.
  press(kb, {"Down", "Down"});  // Cancel, then round to More
  EXPECT_EQ(kb.SelectedKey(), "More");
}

TEST(Keyboard, CallbacksGetACopyAndMayChangeTheKeyboard) {
  std::shared_ptr<Keyboard> kb;
  std::optional<std::string> got;
  int cancels = 0;
  // As the screen's callbacks do: leaving the screen empties the text first.
  kb = NewKeyboard(
      [&](const std::string& text) {
        kb->Input->SetText("");
        kb->ResetPosition();
        // The callback empties the text before it copies its argument. got still being "a" shows
        // that the argument does not follow Input->Text.
        got = text;
      },
      [&] {
        ++cancels;
        kb->ResetPosition();
      });
  // Types "a" from (2, 2).
  press(*kb, {"Down", "Down", "Right", "Right", "KP_Enter"});    // "a"
  // Up three times to (9, 2), then Right twice to Submit at (9, 4).
  press(*kb, {"Up", "Up", "Up", "Right", "Right", "KP_Enter"});  // Submit
  EXPECT_EQ(got, "a");
  // The ResetPosition made inside the callback still holds after OnKeyPressed returns.
  EXPECT_EQ(kb->Row(), 0);
  EXPECT_EQ(kb->Column(), 0);
  // Left to More, Up wraps to Submit, and Up again reaches Cancel.
  press(*kb, {"Left", "Up", "Up", "KP_Enter"});  // Cancel
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(kb->Row(), 0);

  // Without callbacks Submit and Cancel do nothing.
  auto bare = NewKeyboard(nullptr, nullptr);
  // Up to (9, 0), Left to Submit, KP_Enter, Up to Cancel, KP_Enter. Neither KP_Enter moves the
  // selection.
  press(*bare, {"Up", "Left", "KP_Enter", "Up", "KP_Enter"});
  EXPECT_EQ(bare->SelectedKey(), "Cancel");
}

TEST(Keyboard, ResetPositionSelectsTheFirstKey) {
  recorded r;
  Keyboard& kb = *r.kb;
  // (2, 1) is the lower-case "0".
  press(kb, {"Down", "Down", "Right"});
  ASSERT_EQ(kb.SelectedKey(), "0");
  kb.ResetPosition();
  EXPECT_EQ(kb.SelectedKey(), "1");
  EXPECT_TRUE(kb.KeyAt(0, 0)->style.Bold);
  // The old key loses its bold look and the selection colour.
  EXPECT_FALSE(kb.KeyAt(2, 1)->style.Bold);
  EXPECT_EQ(kb.KeyAt(2, 1)->backgroundColour, toolkit::Transparent());
}

TEST(Keyboard, OtherKeyNamesDoNothing) {
  recorded r;
  Keyboard& kb = *r.kb;
  // Names match exactly, case included: "up" and "KP_Enter2" are not "Up" or "KP_Enter", and the
  // empty name is ignored.
  press(kb, {"", "Ok", "up", "KP_Enter2"});
  EXPECT_EQ(kb.Row(), 0);
  EXPECT_EQ(kb.Column(), 0);
  EXPECT_EQ(kb.Input->Text, "");
}

}  // namespace
}  // namespace keyboard
