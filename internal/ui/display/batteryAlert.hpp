// The low-battery pop-up (mode 23): queued once when the battery voltage falls to the
// warning level while the battery is not being charged, withdrawn once it is back at the
// recovery level. Between the two levels nothing changes, so a voltage wavering around one
// level does not raise the pop-up again and again.
//
// UI thread only; nothing here takes a lock (the power view takes its own).
#pragma once

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/power/power.hpp"
#include "internal/power/tppower/tppower.hpp"
#include "internal/ui/display/popupQueue.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"

namespace display {

// The power-state view (power::Power): the status, and for a caller slot whether it
// changed since that caller last saw it.
class Powerer {
 public:
  virtual ~Powerer() = default;
  virtual power::PowerStateResult PowerState(int callerSlot,
                                             tppower::PwrParamsForChange params) = 0;
};

// Binds the power view (any provider with PowerState(slot, params)) to Powerer.
template <typename P>
class PowererFor final : public Powerer {
 public:
  explicit PowererFor(P& p) : p_(p) {}
  power::PowerStateResult PowerState(int callerSlot, tppower::PwrParamsForChange params) override {
    return p_.PowerState(callerSlot, params);
  }

 private:
  P& p_;
};

// What happens when the battery crosses a level.
class batteryEventHandler {
 public:
  virtual ~batteryEventHandler() = default;
  // Back at the recovery level: the mode to switch to, or 0.
  virtual tpdisplay::ScreenMode onRecover() = 0;
  // Down at the warning level.
  virtual void onWarningLevel() = 0;
};

enum class batteryLevel : int {
  Normal = 0,
  Warning = 1,
};

// The battery level tracker.
class battery {
 public:
  // levels: the Power section (WarningVoltage, RecoveryVoltage). The power view and the
  // handler must outlive the tracker.
  battery(Powerer& power, batteryEventHandler& handler, const tpconfig::PowerConfig& levels);

  // Reads the status (slot 0, no change detection) and moves the level across the band:
  // the handler's answer on recovery, otherwise 0. A voltage of 0 or less means the gauge
  // gave no reading and changes nothing.
  tpdisplay::ScreenMode check();

  batteryLevel level() const { return level_; }

 private:
  Powerer& power_;
  batteryEventHandler& handler_;
  float recoveryVoltage_;
  float warningVoltage_;
  batteryLevel level_ = batteryLevel::Normal;
};

// The content of the low-battery pop-up: its texts are fixed.
class batteryUpdate final : public updater {
 public:
  // The store must outlive the content.
  explicit batteryUpdate(popupScreener& screens) : screens_(&screens) {}

  void OnUpdated() override;
  void Update() override {}

 private:
  popupScreener* screens_;
};

// Queues and withdraws the low-battery pop-up.
class batteryLowPopup final : public batteryEventHandler {
 public:
  // Both must outlive the pop-up.
  batteryLowPopup(queueDequePopuper& popups, popupScreener& screens);

  tpdisplay::ScreenMode onRecover() override;
  void onWarningLevel() override;

 private:
  queueDequePopuper& popups_;
  popupScreener& screens_;
};

}  // namespace display
