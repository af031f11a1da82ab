#include "internal/ui/display/screens/calibrationInfoScreens.hpp"

namespace screens {

namespace {

using M = tpdisplay::ScreenMode;
using images::IconID;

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
                         withPressHint({.topImage = IconID::CalibrationPass,
                                        .lines = {"Calibration", "Complete"}})) {
}

// Mode 20 is named "failed" but shows the screen of a calibration that never started.
CalibrationPrepFailScreen::CalibrationPrepFailScreen(const ScreenDeps& deps)
    : templateInfoScreen(deps, M::CalibrationFailed,
                         withPressHint({.topImage = IconID::CalibrationFail,
                                        .lines = {"Calibration", "failed to start"}})) {
}

// Mode 21 is named "prep failed" but shows the screen of a calibration that stopped.
CalibrationFailScreen::CalibrationFailScreen(const ScreenDeps& deps)
    : templateInfoScreen(deps, M::CalibrationPrepFailed,
                         withPressHint({.topImage = IconID::CalibrationFail,
                                        .lines = {"Calibration failed", "reset the sensor"}})) {
}

}  // namespace screens
