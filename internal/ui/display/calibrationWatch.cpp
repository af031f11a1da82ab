// The zero calibration as the display runs it: the start from the menu, then on every
// changed snapshot a look at the sensor manager's state on the preparing (17) and
// calibrating (18) screens. Each phase has a deadline (the Display section's preparation and
// calibration time-outs, on the steady clock); a phase that runs out, or a head that falls
// back to Idle, ends on a failure screen: 20 when the calibration never got under way, 21
// when it stopped while running. The sensor manager's own state is never touched.
#include "internal/ui/display/display.hpp"

namespace display {

namespace {

using M = tpdisplay::ScreenMode;

}  // namespace

void Display::DoCalibrationStart() {
  if (!d_.device.sensor.StartZeroCalibration()) {
    SetScreen("StartZero", M::CalibrationFailed);  // 20
    return;
  }
  SetScreen("StartZero", M::CalibrationConfirmed);
  const auto timeout = d_.config.DisplaySettings().CalibrationPreparingTimeout;
  calibrationTimeout_ = d_.clock.Steady() + timeout;
  d_.logger.Debug("Calibration timeout set to:", d_.clock.Now() + timeout);
}

void Display::checkForZeroCalibration() {
  const M mode = store_.currentScreenMode();
  if (mode != M::CalibrationConfirmed && mode != M::CalibrationInProgress) {
    return;
  }
  const ZeroCalibState state = d_.device.sensor.CheckZeroCalibration();
  const bool runOut = d_.clock.Steady() > calibrationTimeout_ || state == ZeroCalibState::Idle;
  if (mode == M::CalibrationConfirmed) {
    if (state == ZeroCalibState::InProgress) {
      SetScreen("checkZCalib", M::CalibrationInProgress);
      calibrationTimeout_ = d_.clock.Steady() + d_.config.DisplaySettings().CalibratingTimeout;
    } else if (runOut) {
      d_.logger.Error("Calibration prep timeout");
      SetScreen("checkZCalErr", M::CalibrationFailed);  // 20
    }
    return;
  }
  if (state == ZeroCalibState::Complete) {
    SetScreen("checkZCalib", M::CalibrationFinished);
  } else if (runOut) {
    d_.logger.Error("Calibration timeout");
    SetScreen("checkZCalErr", M::CalibrationPrepFailed);  // 21
  }
}

}  // namespace display
