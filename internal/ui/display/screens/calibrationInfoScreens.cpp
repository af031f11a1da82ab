#include "internal/ui/display/screens/calibrationInfoScreens.hpp"

#include <string>
#include <utility>

namespace screens {

namespace {

using M = tpdisplay::ScreenMode;
using images::IconID;

// The template of a finished calibration: picture, two lines, the press hint.
InfoContent withHint(IconID icon, std::string first, std::string second) {
  InfoContent content{.topImage = icon, .lines = {std::move(first), std::move(second)}};
  addPressHint(content.extras);
  return content;
}

}  // namespace

CalibrationConfirmScreen::CalibrationConfirmScreen(const ScreenDeps& deps)
    : templateInfoScreen(deps, M::CalibrationConfirmed,
                         {.lines = {"Preparing", "for calibration"}}) {
}

CalibratingScreen::CalibratingScreen(const ScreenDeps& deps)
    : templateInfoScreen(deps, M::CalibrationInProgress,
                         {.lines = {"Calibration", "in progress"}}) {
}

CalibratedScreen::CalibratedScreen(const ScreenDeps& deps)
    : templateInfoScreen(deps, M::CalibrationFinished,
                         withHint(IconID::CalibrationPass, "Calibration", "Complete")) {
}

// Mode 20 is named "failed" but shows the screen of a calibration that never started.
CalibrationPrepFailScreen::CalibrationPrepFailScreen(const ScreenDeps& deps)
    : templateInfoScreen(deps, M::CalibrationFailed,
                         withHint(IconID::CalibrationFail, "Calibration", "failed to start")) {
}

// Mode 21 is named "prep failed" but shows the screen of a calibration that stopped.
CalibrationFailScreen::CalibrationFailScreen(const ScreenDeps& deps)
    : templateInfoScreen(
          deps, M::CalibrationPrepFailed,
          withHint(IconID::CalibrationFail, "Calibration failed", "reset the sensor")) {
}

}  // namespace screens
