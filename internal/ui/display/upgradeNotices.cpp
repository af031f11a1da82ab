// The upgrade manager's questions and progress reports, and the boot loader's upgrade flag
// as the button dispatcher reads and clears it.
#include <fmt/format.h>

#include <string>

#include "internal/ui/display/display.hpp"
#include "internal/ui/display/upgradeVersion.hpp"
#include "internal/upgrade/bootFlag.hpp"

namespace display {

namespace {

using M = tpdisplay::ScreenMode;
using State = tpupgrade::UpgradeState;

}  // namespace

// Both versions are shortened with cutVersion before upgradeAction compares them, and the
// shortened ones are what the dialog shows. For example, current "2.1.0-rc3" and new "2.1.0" both
// become "2.1.0", so the action is "Reinstall". The answer function goes to the dialog unchanged.
void Display::UpgradeFileDetected(const std::string& version, std::function<void(bool)> answer) {
  const std::string current = cutVersion(d_.config.LumbraVersion());
  const std::string next = cutVersion(version);
  const std::string_view action = upgradeAction(current, next);
  ShowConfirmDialog("",
                    fmt::format("{} Detected\n\nCurrent version: {}\nNew version: {}\n\n"
                                "Proceed with {}?",
                                action, current, next, action),
                    tpdisplay::DialogBtnOpts::CancelOrConfirm, std::move(answer));
  d_.device.sound.StandardBeep(2);
}

// The bootloader version is shown as given, with no cutting and no comparison against the current
// version.
void Display::UpgradeBootloaderDetected(const std::string& version,
                                        std::function<void(bool)> answer) {
  ShowConfirmDialog("",
                    fmt::format("WARNING\nBootloader update detected\n\nNew version: {}\n\n"
                                "Ensure that the device is\npowered before proceeding\n\n"
                                "Proceed with update?",
                                version),
                    tpdisplay::DialogBtnOpts::CancelOrConfirm, std::move(answer));
  d_.device.sound.StandardBeep(2);
}

// The four in-flight states hand the report to the progress screen before making it current.
// InitialiseFail shows an OK-only dialog without an answer function and keeps the current screen.
// Done only passes the report on, and any other state is ignored.
void Display::UpdateUpgradeProgress(const tpupgrade::UpgradeProgress& progress,
                                    std::function<void()> done) {
  switch (progress.State) {
    case State::Initialising:
    case State::UnknownState:
    case State::Connecting:
    case State::InProgress:
      // If the store has no such screen, the report is dropped but the screen is still switched.
      if (screens::Screener* s = store_.screen(M::UpgradeProgress)) {
        s->Updater().UpdtUpgradeProgress(progress);
      }
      SetScreen("Upgrade", M::UpgradeProgress);
      break;
    case State::InitialiseFail:
      ShowConfirmDialog("", progress.Information, tpdisplay::DialogBtnOpts::PressOk, nullptr);
      d_.device.sound.StandardBeep(1);
      break;
    case State::Failed:
      SetScreen("Upgrade", M::UpgradeFail);
      d_.device.sound.StandardBeep(1);
      break;
    case State::Successful:
      if (screens::Screener* s = store_.screen(M::UpgradeSuccess)) {
        s->Updater().UpdtUpgradeProgress(progress);
      }
      SetScreen("Upgrade", M::UpgradeSuccess);
      // The completion is kept rather than called here, replacing any earlier one. An OK press on
      // the success screen calls it later.
      upgradeCallback_ = std::move(done);
      d_.device.sound.StandardBeep(1);
      break;
    case State::Done:
      // Done goes to whichever screen is current, without switching, so it updates the progress
      // screen that is still showing.
      if (screens::Screener* s = store_.screen(store_.currentScreenMode())) {
        s->Updater().UpdtUpgradeProgress(progress);
      }
      break;
    default:
      break;
  }
}

// Reads the boot loader's upgrade flag through the boot environment, which runs fw_printenv
// upgrade_available.
helpers::Result<bool> Display::CheckUpgradeAvailable() {
  return upgrade::CheckUpgradeAvailable(d_.device.bootEnv);
}

// Clears the flag through the boot environment. This runs fw_setenv upgrade_available, then
// fw_setenv bootcount 0.
helpers::Error Display::ResetUpgradeAvailable() {
  return upgrade::ResetUpgradeAvailable(d_.device.bootEnv);
}

}  // namespace display
