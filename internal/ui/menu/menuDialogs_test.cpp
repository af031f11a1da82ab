/*
 * Tests how the menu vetoes buttons while a confirm dialog or a pop-up shows. Dialogs are opened
 * and closed through the fake display, and each check reads CanProcessButtonPress's pair, the
 * answer the dialog's callback got, and whether ConfirmDialogShowing still reports a dialog. The
 * pair's first value lets the press through as normal; the second says a dialog took it as an
 * answer.
 */
#include <gtest/gtest.h>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/menu/menuTestSupport.hpp"

namespace menu::testing {

namespace keys = tpconfig::keys;

namespace {

class MenuDialogs : public MenuTest {};

// Only an unheld Ok or Left answers a dialog that has hints. A held Pwr with no other button
// pressed still passes. A pop-up is dismissed by the first unheld press.
TEST_F(MenuDialogs, ButtonsOverADialogOrPopupAreVetoed) {
  const struct {
    const char* name;
    DialogBtnOpts opts;  // the dialog's buttons; none shown when popup
    bool popup;
    std::set<ID> held;
    ID id;
    int heldMs;
    std::pair<bool, bool> want;
    std::optional<bool> answer;  // what the dialog's callback received
    bool stillShowing;
  } cases[] = {
      {"Ok confirms",
       DialogBtnOpts::CancelOrConfirm,
       false,
       {},
       ID::Ok,
       0,
       {false, true},
       true,
       false},
      {"Left cancels",
       DialogBtnOpts::CancelOrConfirm,
       false,
       {},
       ID::Left,
       0,
       {false, true},
       false,
       false},
      {"Ok closes a notice",
       DialogBtnOpts::PressOk,
       false,
       {},
       ID::Ok,
       0,
       {false, true},
       true,
       false},
      {"a wait notice takes no answer",
       DialogBtnOpts::NoHint,
       false,
       {},
       ID::Ok,
       0,
       {false, false},
       std::nullopt,
       true},
      {"other buttons do nothing",
       DialogBtnOpts::CancelOrConfirm,
       false,
       {},
       ID::Down,
       0,
       {false, false},
       std::nullopt,
       true},
      {"a held Ok is no answer",
       DialogBtnOpts::CancelOrConfirm,
       false,
       {},
       ID::Ok,
       500,
       {false, false},
       std::nullopt,
       true},
      {"Pwr held alone still powers down",
       DialogBtnOpts::CancelOrConfirm,
       false,
       {ID::Pwr},
       ID::Pwr,
       1,
       {true, false},
       std::nullopt,
       true},
      {"Pwr held with Right does not",
       DialogBtnOpts::CancelOrConfirm,
       false,
       {ID::Pwr, ID::Right},
       ID::Pwr,
       1,
       {false, false},
       std::nullopt,
       true},
      {"a pop-up takes the first press",
       DialogBtnOpts::NoHint,
       true,
       {},
       ID::Ok,
       0,
       {false, false},
       std::nullopt,
       false},
  };
  build();
  std::optional<bool> answered;  // outlives every dialog of the loop
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    display_.pressed = c.held;
    display_.popup = {};
    display_.calls.clear();
    answered.reset();
    if (c.popup) {
      display_.popup.Showing = true;
    } else {
      display_.ShowConfirmDialog("", "Question?", c.opts, [&](bool ok) { answered = ok; });
    }
    EXPECT_EQ(menu_->CanProcessButtonPress(c.id, c.heldMs), c.want);
    EXPECT_EQ(answered, c.answer);
    EXPECT_EQ(menu_->ConfirmDialogShowing().first, c.stillShowing);
    EXPECT_EQ(display_.called("DismissCurrentPopupScreen " + buttons::String(c.id)), c.popup);
    // A dialog left showing is closed, so the next case starts without one.
    if (c.stillShowing) {
      display_.CloseConfirmDialog("");
    }
  }
  display_.popup = {};
  // With no dialog and no pop-up, Ok is processed as a normal press.
  EXPECT_EQ(menu_->CanProcessButtonPress(ID::Ok, 0), (std::pair<bool, bool>{true, false}));
}

// Once the display closes a dialog, the dialog no longer holds the buttons, and its callback is
// dropped without being called.
TEST_F(MenuDialogs, ADialogTheDisplayClosesNoLongerHoldsTheButtons) {
  build();
  bool asked = false;
  display_.ShowConfirmDialog("X", "Wait...", DialogBtnOpts::CancelOrConfirm,
                             [&](bool ok) { asked = asked || ok; });
  EXPECT_EQ(menu_->ConfirmDialogShowing(), (std::pair<bool, std::string>{true, "Wait..."}));
  display_.CloseConfirmDialog("X");
  EXPECT_EQ(menu_->ConfirmDialogShowing(), (std::pair<bool, std::string>{false, ""}));
  // Ok is a button press again, and the closed dialog's answer is gone.
  EXPECT_EQ(menu_->CanProcessButtonPress(ID::Ok, 0), (std::pair<bool, bool>{true, false}));
  EXPECT_FALSE(asked);
}

// The confirm answer opens the outcome dialog, which replaces the stored callback. That dialog
// then holds the buttons until its own Ok closes it, and only the one sensor log clear is
// recorded.
TEST_F(MenuDialogs, AnAnswerThatOpensTheNextDialogLeavesItInCharge) {
  build();
  open("Logging");
  choose(keys::kClearSensLogs);
  ASSERT_EQ(display_.lastDialog(), "Please confirm clearing\nthe sensor logs...");
  EXPECT_EQ(display_.answer(true), (std::pair<bool, bool>{false, true}));
  // The outcome shows and holds the buttons until its own Ok.
  EXPECT_EQ(menu_->ConfirmDialogShowing(),
            (std::pair<bool, std::string>{true, "Sensor logs cleared"}));
  EXPECT_EQ(display_.answer(true), (std::pair<bool, bool>{false, true}));
  EXPECT_FALSE(menu_->ConfirmDialogShowing().first);
  EXPECT_EQ(data_.cleared,
            std::vector<tphalStorage::ClearDataType>{tphalStorage::ClearDataType::ClearSensorLog});
}

}  // namespace
}  // namespace menu::testing
