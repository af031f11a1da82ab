// The keyboard screen: how the display opens it, the keys it hands to the keyboard, and
// its description (with a secret text masked).
#include "internal/ui/display/screens/keyboardEdit.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "internal/ui/display/screens/screensTestSupport.hpp"

namespace screens {
namespace {

using testing::DescriptionOf;
using M = tpdisplay::ScreenMode;

helpers::Error errShort() {
  static const helpers::Error err = helpers::Error::New("too short");
  return err;
}

// Wants at least n bytes.
TextValidator atLeast(std::size_t n) {
  return [n](const std::string& text) { return text.size() >= n ? helpers::Error{} : errShort(); };
}

class KeyboardEdit : public testing::ScreensTest {
 protected:
  // As the display opens the screen: switch to it, then install the arguments.
  void open(const std::string& title, const std::string& caption, bool alwaysValid,
            TextValidator validator, bool secret = false) {
    EXPECT_FALSE(screen_.OnScreenChange(true));
    screen_.SetupKeyboardEdit(
        title, caption, "", alwaysValid,
        [this](const std::string& text) { submitted_.push_back(text); }, [this] { ++cancels_; },
        std::move(validator), secret);
  }
  void press(std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
      EXPECT_TRUE(screen_.OnPress({k})) << k;
    }
  }
  keyboard::Keyboard& kb() { return screen_.keyboard(); }
  std::string inputDetail() {
    const auto j = DescriptionOf(screen_.ScreenAsObject());
    return j["About"]["Details"]["input"].get<std::string>();
  }

  KeyboardEditScreen screen_{deps()};
  std::vector<std::string> submitted_;
  int cancels_ = 0;
};

TEST_F(KeyboardEdit, FillsAWhitePageWithoutBars) {
  ASSERT_TRUE(screen_.Container());
  EXPECT_EQ(screen_.Mode(), M::KeyboardEdit);
  EXPECT_EQ(screen_.frame().bkgColour(), 5);
  EXPECT_FALSE(screen_.frame().hasTopBar());
  EXPECT_FALSE(screen_.frame().hasBotBar());
  // The keyboard fills the page.
  render(screen_);
  const toolkit::Size page = screen_.Container()->GetSize();
  EXPECT_EQ(kb().GetSize(), page);
  // Built without callbacks: Submit and Cancel do nothing.
  press({"Up", "Left", "KP_Enter", "Up", "KP_Enter"});
  EXPECT_EQ(kb().SelectedKey(), "Cancel");
}

TEST_F(KeyboardEdit, OpeningEmptiesTheTextSelectsTheFirstKeyAndKeepsTheKeySet) {
  open("System: Time Zone", "City/TZ", false, [](const std::string&) { return helpers::Error{}; });
  EXPECT_EQ(kb().title->Text(), "System: Time Zone");
  EXPECT_EQ(kb().inputLabel->Text, "City/TZ");
  EXPECT_FALSE(kb().SubmitBtnAlwaysValid);
  press({"Down", "Down", "Right", "Right", "KP_Enter"});  // "a"
  kb().OnKeyLongPressed("Up");                            // upper case
  ASSERT_EQ(kb().Input->Text, "a");

  // Leaving and opening again: empty text, first key, the upper-case keys still shown.
  EXPECT_FALSE(screen_.OnScreenChange(false));
  EXPECT_EQ(kb().Input->Text, "");
  open("Net", "Password", true, atLeast(8));
  EXPECT_EQ(kb().Input->Text, "");
  EXPECT_EQ(kb().Row(), 0);
  EXPECT_EQ(kb().Column(), 0);
  EXPECT_EQ(kb().Set(), keyboard::KeySet::Upper);
  EXPECT_EQ(kb().title->Text(), "Net");
  EXPECT_EQ(kb().inputLabel->Text, "Password");
  EXPECT_TRUE(kb().SubmitBtnAlwaysValid);
}

TEST_F(KeyboardEdit, SetupBringsTheSubmitKeyUpToDate) {
  // Built without a validator, so the Submit key showed when the screen was entered.
  const struct {
    bool alwaysValid;
    std::string initial;
    const char* submitKey;
    const char* upFromMore;
  } cases[] = {
      {false, "", "", "Cancel"},
      {true, "", "Submit", "Submit"},
      {false, "long enough", "Submit", "Submit"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(screen_.OnScreenChange(true));
    screen_.SetupKeyboardEdit("t", "c", c.initial, c.alwaysValid, nullptr, nullptr, atLeast(8),
                              false);
    EXPECT_EQ(kb().Input->Text, c.initial);
    EXPECT_EQ(kb().KeyAt(9, 4)->Text(), c.submitKey) << c.initial;
    press({"Left", "Up"});  // More, then up to Submit when it shows
    EXPECT_EQ(kb().SelectedKey(), c.upFromMore) << c.initial;
    EXPECT_FALSE(screen_.OnScreenChange(false));
  }
}

TEST_F(KeyboardEdit, TypedTextIsSubmittedAndCancelIsReported) {
  open("System: Time Zone", "City/TZ", false, atLeast(1));
  press({"Left", "Up", "Down"});  // Submit is not there for an empty text
  EXPECT_EQ(kb().SelectedKey(), "More");
  press({"Left", "KP_Enter", "Left", "KP_Enter"});  // "4", "3"
  EXPECT_EQ(kb().Input->Text, "43");
  press({"Up", "Right", "Right", "KP_Enter"});  // Submit
  EXPECT_EQ(submitted_, std::vector<std::string>{"43"});
  press({"Up", "KP_Enter"});  // Cancel
  EXPECT_EQ(cancels_, 1);
  // Long presses are the keyboard's too, and every key is handled.
  EXPECT_TRUE(screen_.OnLongPress({"Down"}));
  EXPECT_EQ(kb().Set(), keyboard::KeySet::Upper);
  EXPECT_TRUE(screen_.OnLongPress({"KP_Enter"}));
  EXPECT_TRUE(screen_.OnPress({"Pwr"}));
}

TEST_F(KeyboardEdit, DescriptionHoldsTheTextAndMasksASecret) {
  const struct {
    bool secret;
    std::string text;
    std::string shown;
  } cases[] = {
      {false, "", ""},
      {false, "Paris", "Paris"},
      {true, "", ""},
      {true, "a", "********"},
      {true, "correct horse battery staple", "********"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(screen_.OnScreenChange(true));
    screen_.SetupKeyboardEdit("t", "c", c.text, true, nullptr, nullptr, nullptr, c.secret);
    const auto j = DescriptionOf(screen_.ScreenAsObject());
    EXPECT_EQ(j, nlohmann::json::parse(R"({"About":{"Title":"KeyboardEdit","Details":{"input":)" +
                                       nlohmann::json(c.shown).dump() + "}}}"))
        << c.text;
  }
}

TEST_F(KeyboardEdit, ASecretIsTypedInClearAndSubmittedUnchangedButNeverDescribed) {
  open("HomeNet", "Password", true, atLeast(2), true);
  press({"Down", "Down", "Right", "Right", "KP_Enter", "KP_Enter"});  // "aa"
  EXPECT_EQ(kb().Input->Text, "aa");  // the LCD shows what was typed
  EXPECT_EQ(inputDetail(), "********");
  EXPECT_EQ(screen_.ScreenAsObject().find("aa"), std::string::npos);
  press({"Up", "Up", "Up", "Right", "Right", "KP_Enter"});  // Submit
  EXPECT_EQ(submitted_, std::vector<std::string>{"aa"});

  // Coming back to the same keyboard (after a pop-up) keeps the flag: the password
  // callbacks are still installed, so whatever is typed next is still a secret.
  EXPECT_FALSE(screen_.OnScreenChange(false));
  EXPECT_FALSE(screen_.OnScreenChange(true));
  EXPECT_TRUE(screen_.secretInput());
  press({"KP_Enter"});
  EXPECT_EQ(inputDetail(), "********");

  // Every opening installs its own flag: a search text is shown.
  screen_.SetupKeyboardEdit("System: Time Zone", "City/TZ", "", false, nullptr, nullptr, nullptr,
                            false);
  EXPECT_FALSE(screen_.OnScreenChange(true));
  press({"KP_Enter"});
  EXPECT_EQ(inputDetail(), "1");
}

TEST_F(KeyboardEdit, TitleAndCaptionAreShownAsOutsideTexts) {
  // A network name is whatever the access point sends.
  open("Caf\xC3\xA9\nNet\xFF", "Pass\tword", true, nullptr);
  EXPECT_EQ(kb().title->Text(), "Caf\xC3\xA9 Net\xEF\xBF\xBD");
  EXPECT_EQ(kb().inputLabel->Text, "Pass word");
}

TEST_F(KeyboardEdit, Snapshots) {
  open("System: Time Zone", "City/TZ", false, atLeast(1));
  snapshot(screen_, "keyboard-lower");
  press({"Down", "Down", "Right", "Right", "KP_Enter"});  // "a"
  kb().OnKeyLongPressed("Left");
  press({"KP_Enter", "Right", "KP_Enter"});  // "A", "B"
  ASSERT_EQ(kb().Set(), keyboard::KeySet::Upper);
  snapshot(screen_, "keyboard-upper");
  press({"Right", "Up", "Up", "KP_Enter"});                              // More
  press({"Right", "Down", "Down", "Down", "Down", "Down", "KP_Enter"});  // "€"
  ASSERT_EQ(kb().Set(), keyboard::KeySet::Special);
  ASSERT_EQ(kb().Input->Text, "aAB\xE2\x82\xAC");
  snapshot(screen_, "keyboard-special");
}

}  // namespace
}  // namespace screens
