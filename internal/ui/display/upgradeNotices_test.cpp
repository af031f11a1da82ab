// The upgrade manager's questions and progress over the display's fakes, and the boot
// loader's upgrade flag as the splash and upgrade-boot screens read and clear it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/ui/display/display.hpp"
#include "internal/ui/display/displayTestSupport.hpp"

namespace display {
namespace {

using buttons::ID;
using disptest::DisplayRig;
using disptest::M;
using Opts = tpdisplay::DialogBtnOpts;
using State = tpupgrade::UpgradeState;

// make() puts the display on the sensor summary and drops the dialogs and beeps recorded during
// start-up, so each test sees only its own.
class UpgradeNoticesTest : public ::testing::Test {
 protected:
  // A display on the sensor summary.
  Display& make() {
    Display& d = rig_.make();
    d.SetScreen("test", M::SensorSummary);
    rig_.menu.dialogs.clear();
    rig_.buzzer.beeps.clear();
    return d;
  }
  // A full press: press, release, then UpdateFromUserInput so that the input is acted on.
  void press(ID id) {
    rig_.display->ButtonPressed(id, 0);
    rig_.display->ButtonReleased(id);
    rig_.display->UpdateFromUserInput();
  }

  DisplayRig rig_;
};

// Traced cases: "2.1.0-rc3" cut to "2.1.0" equals the new version, giving a reinstall. "v1.3.0"
// keeps its prefix when shown, and "1.4.0-beta" is cut to "1.4.0" and counts as newer. "1.2.9"
// counts as older, giving a downgrade.
TEST_F(UpgradeNoticesTest, TheFileQuestionComparesTheCutVersionsAndPassesTheAnswer) {
  struct Case {
    std::string current, next, message;
  };
  const std::vector<Case> cases = {
      {"2.1.0-rc3", "2.1.0",
       "Reinstall Detected\n\nCurrent version: 2.1.0\nNew version: 2.1.0\n\nProceed with "
       "Reinstall?"},
      {"v1.3.0", "1.4.0-beta",
       "Upgrade Detected\n\nCurrent version: v1.3.0\nNew version: 1.4.0\n\nProceed with "
       "Upgrade?"},
      {"v1.3.0", "1.2.9",
       "DOWN-GRADE Detected\n\nCurrent version: v1.3.0\nNew version: 1.2.9\n\nProceed with "
       "DOWN-GRADE?"},
  };
  Display& d = make();
  for (const Case& c : cases) {
    // The fake configuration's version is what the display reads as the current version.
    rig_.config.version = c.current;
    std::optional<bool> answered;
    d.UpgradeFileDetected(c.next, [&](bool yes) { answered = yes; });
    ASSERT_EQ(rig_.menu.dialogs.size(), 1U) << c.next;
    const auto dialog = rig_.menu.dialogs.back();
    // Clearing after each round lets the size check see only this round's dialog.
    rig_.menu.dialogs.clear();
    EXPECT_EQ(dialog.message, c.message);
    EXPECT_EQ(dialog.opts, Opts::CancelOrConfirm);
    EXPECT_EQ(rig_.buzzer.beeps, std::vector<int>{2});
    rig_.buzzer.beeps.clear();
    // Calling the dialog's answer must reach the caller's function, which shows the function was
    // passed through.
    dialog.answer(true);
    EXPECT_EQ(answered, std::optional<bool>(true)) << c.next;
  }
}

TEST_F(UpgradeNoticesTest, TheBootloaderQuestionWarnsAndPassesTheAnswer) {
  Display& d = make();
  std::optional<bool> answered;
  // This version is shown unchanged in the message.
  d.UpgradeBootloaderDetected("2024.04", [&](bool yes) { answered = yes; });
  ASSERT_EQ(rig_.menu.dialogs.size(), 1U);
  const auto dialog = rig_.menu.dialogs.back();
  EXPECT_EQ(dialog.message,
            "WARNING\nBootloader update detected\n\nNew version: 2024.04\n\nEnsure that the "
            "device is\npowered before proceeding\n\nProceed with update?");
  EXPECT_EQ(dialog.opts, Opts::CancelOrConfirm);
  EXPECT_EQ(rig_.buzzer.beeps, std::vector<int>{2});
  dialog.answer(false);
  EXPECT_EQ(answered, std::optional<bool>(false));
}

// A fresh rig per case keeps one state's screen, beeps and dialogs out of the next. InitialiseFail
// keeps the summary and shows a dialog, and Done and the unknown value 99 change nothing.
TEST_F(UpgradeNoticesTest, EachProgressStateHasItsScreenDialogAndBeeps) {
  struct Case {
    State state;
    M mode;
    std::vector<int> beeps;
    bool dialog;
  };
  const std::vector<Case> cases = {
      {State::Initialising, M::UpgradeProgress, {}, false},
      {State::InitialiseFail, M::SensorSummary, {1}, true},
      {State::UnknownState, M::UpgradeProgress, {}, false},
      {State::Connecting, M::UpgradeProgress, {}, false},
      {State::InProgress, M::UpgradeProgress, {}, false},
      {State::Failed, M::UpgradeFail, {1}, false},
      {State::Successful, M::UpgradeSuccess, {1}, false},
      {State::Done, M::SensorSummary, {}, false},
      {static_cast<State>(99), M::SensorSummary, {}, false},
  };
  for (const Case& c : cases) {
    DisplayRig rig;
    Display& d = rig.make();
    d.SetScreen("test", M::SensorSummary);
    rig.menu.dialogs.clear();
    // No completion is passed, so even Successful stores an empty one here.
    d.UpdateUpgradeProgress({.UpgradeType = "Application",
                             .State = c.state,
                             .Progress = 0,
                             .Information = "Init Command Failed"},
                            nullptr);
    const std::string name(tpupgrade::String(c.state));
    EXPECT_EQ(d.CurrentMode(), c.mode) << name;
    EXPECT_EQ(rig.buzzer.beeps, c.beeps) << name;
    ASSERT_EQ(rig.menu.dialogs.size(), c.dialog ? 1U : 0U) << name;
    if (c.dialog) {
      EXPECT_EQ(rig.menu.dialogs[0].message, "Init Command Failed");
      EXPECT_EQ(rig.menu.dialogs[0].opts, Opts::PressOk);
    }
  }
}

TEST_F(UpgradeNoticesTest, TheProgressScreenShowsTheReportsAndDoneStaysOnIt) {
  Display& d = make();
  // The Initialising report's information becomes the screen's version line, while the later
  // reports fill in the progress and status.
  d.UpdateUpgradeProgress({.State = State::Initialising, .Information = "to 2.2.0"}, nullptr);
  EXPECT_EQ(d.CurrentMode(), M::UpgradeProgress);
  d.UpdateUpgradeProgress({.State = State::InProgress, .Progress = 40, .Information = "writing"},
                          nullptr);
  // Refreshing renders the screen, so the last description reflects the reports so far.
  d.UpdateFromUserInput();
  nlohmann::json j = disptest::LastDescription(rig_);
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["Update"]["Version"], "to 2.2.0");
  // The progress number is shown with a percent sign, so 40 appears as "40%".
  EXPECT_EQ(j["Update"]["Progress"], "40%");
  EXPECT_EQ(j["Update"]["Status"], "writing");

  // Done goes to the screen that is current.
  d.UpdateUpgradeProgress({.State = State::Done, .Progress = 100, .Information = "finished"},
                          nullptr);
  d.UpdateFromUserInput();
  EXPECT_EQ(d.CurrentMode(), M::UpgradeProgress);
  j = disptest::LastDescription(rig_);
  EXPECT_EQ(j["Update"]["Progress"], "100%");
  EXPECT_EQ(j["Update"]["Status"], "finished");
}

TEST_F(UpgradeNoticesTest, OkOnTheSuccessScreenCallsTheCompletion) {
  Display& d = make();
  int completions = 0;
  d.UpdateUpgradeProgress({.State = State::Successful, .Information = "version 2.2.0"},
                          [&] { ++completions; });
  // Arriving on the success screen must not call the completion yet.
  ASSERT_EQ(d.CurrentMode(), M::UpgradeSuccess);
  EXPECT_EQ(completions, 0);
  press(ID::Ok);
  EXPECT_EQ(completions, 1);
  // After the completion, the OK press moves on to the reboot screen.
  EXPECT_EQ(d.CurrentMode(), M::UpgradeReboot);
}

// --- The boot loader's upgrade flag ---------------------------------------------------------

TEST_F(UpgradeNoticesTest, LeavingTheSplashShowsTheUpgradeBootOnlyForTheSetFlag) {
  struct Case {
    platform::CommandResult printenv;
    M mode;
  };
  // Only the exact value 1 counts as set: "10", "0" and a failing fw_printenv with exit status 1
  // all lead to the summary.
  const std::vector<Case> cases = {
      {testsupport::ExitWith(0, "upgrade_available=1\n"), M::UpgradeBootSuccess},
      {testsupport::ExitWith(0, "upgrade_available=10\n"), M::SensorSummary},
      {testsupport::ExitWith(0, "upgrade_available=0\n"), M::SensorSummary},
      {testsupport::ExitWith(1, "## Error: \"upgrade_available\" not defined\n"), M::SensorSummary},
  };
  for (const Case& c : cases) {
    DisplayRig rig;
    // The fake command runner answers fw_printenv with the case's output and exit status.
    rig.bootTools.On({"fw_printenv"}, c.printenv);
    Display& d = rig.make();
    ASSERT_EQ(d.CurrentMode(), M::Splash);
    // The display starts on the splash. Press and release alone leave it, with no refresh needed,
    // and that is when the flag is read.
    d.ButtonPressed(ID::Ok, 0);
    d.ButtonReleased(ID::Ok);
    EXPECT_EQ(d.CurrentMode(), c.mode) << c.printenv.output;
    // Exactly one read of the flag, whatever its value, and no write.
    EXPECT_EQ(rig.bootTools.CallLines(), std::vector<std::string>{"fw_printenv upgrade_available"});
  }
}

TEST_F(UpgradeNoticesTest, OkOnTheUpgradeBootScreenClearsTheFlagAndTheCounter) {
  rig_.bootTools.On({"fw_printenv"}, testsupport::ExitWith(0, "upgrade_available=1\n"));
  Display& d = rig_.make();
  // The flag is set, so the first OK leaves the splash for the upgrade boot screen.
  press(ID::Ok);
  ASSERT_EQ(d.CurrentMode(), M::UpgradeBootSuccess);
  // Forgets the read from leaving the splash, so that only the second OK's commands are checked.
  rig_.bootTools.ClearCalls();
  press(ID::Ok);
  EXPECT_EQ(d.CurrentMode(), M::SensorSummary);
  // The flag is cleared first and the boot counter is reset to 0 second, both on that one OK,
  // which returns to the summary.
  EXPECT_EQ(rig_.bootTools.CallLines(),
            (std::vector<std::string>{"fw_setenv upgrade_available", "fw_setenv bootcount 0"}));
}

}  // namespace
}  // namespace display
