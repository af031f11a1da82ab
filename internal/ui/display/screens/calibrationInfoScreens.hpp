// The zero-calibration screens the display steps through: preparing (mode 17), in
// progress (18), complete (19), failed to start (20) and failed while running (21). Their
// texts never change; the display decides when each shows and routes the buttons.
//
// Built once; UI thread only; nothing here takes a lock.
#pragma once

#include "internal/ui/display/screens/infoScreens.hpp"

namespace screens {

// Mode 17: "Preparing for calibration".
class CalibrationConfirmScreen final : public templateInfoScreen {
 public:
  explicit CalibrationConfirmScreen(const ScreenDeps& deps);
};

// Mode 18: "Calibration in progress".
class CalibratingScreen final : public templateInfoScreen {
 public:
  explicit CalibratingScreen(const ScreenDeps& deps);
};

// Mode 19: "Calibration Complete".
class CalibratedScreen final : public templateInfoScreen {
 public:
  explicit CalibratedScreen(const ScreenDeps& deps);
};

// Mode 20: "Calibration failed to start".
class CalibrationPrepFailScreen final : public templateInfoScreen {
 public:
  explicit CalibrationPrepFailScreen(const ScreenDeps& deps);
};

// Mode 21: "Calibration failed, reset the sensor".
class CalibrationFailScreen final : public templateInfoScreen {
 public:
  explicit CalibrationFailScreen(const ScreenDeps& deps);
};

}  // namespace screens
