/*
 * Tracks the battery voltage across a band between a warning and a recovery voltage, and raises or
 * withdraws the low-battery pop-up when it crosses that band. battery::check reads the power view,
 * moves level_ between Normal and Warning, and calls its handler only when the level actually
 * changes. batteryLowPopup is that handler: it queues or dequeues the pop-up under one fixed key.
 * batteryUpdate is the pop-up's content, and it marks the pop-up screen ready once the queue
 * updates it.
 */
#include "internal/ui/display/batteryAlert.hpp"

#include <memory>

#include "internal/hal/halPower/tphalpower/tphalpower.hpp"

namespace display {
namespace {

// Queuing and withdrawing both use this key, so onRecover finds the entry that onWarningLevel
// queued.
const queueKey kBatteryKey{.screen = tpdisplay::ScreenMode::LowBatteryPopup, .id = "battery low"};
constexpr int kBatteryPriority = 500;

// Charging that refills the battery; trickle charging and a full battery do not.
bool charging(tphalpower::ChargingState s) {
  return s == tphalpower::ChargingState::Charging || s == tphalpower::ChargingState::FastCharge;
}

}  // namespace

battery::battery(Powerer& power, batteryEventHandler& handler, const tpconfig::PowerConfig& levels)
    : power_(power),
      handler_(handler),
      recoveryVoltage_(levels.RecoveryVoltage),
      warningVoltage_(levels.WarningVoltage) {
}

tpdisplay::ScreenMode battery::check() {
  const tphalpower::PowerStatus status =
      power_.PowerState(0, tppower::PwrParamsForChange::None).status;
  const float volts = status.VoltageNow;
  if (volts <= 0) {
    return tpdisplay::ScreenMode::Current;
  }
  // Recovery is tested first, and both limits are inclusive. With 10.4 V and 10.6 V, a reading of
  // 10.6 recovers, 10.4 warns and 10.5 falls in neither branch.
  if (volts >= recoveryVoltage_) {
    if (level_ == batteryLevel::Warning) {
      level_ = batteryLevel::Normal;
      // Only this path can return a mode other than Current.
      return handler_.onRecover();
    }
  } else if (volts <= warningVoltage_ && !charging(status.ChargeState)) {
    if (level_ == batteryLevel::Normal) {
      level_ = batteryLevel::Warning;
      handler_.onWarningLevel();
    }
  }
  return tpdisplay::ScreenMode::Current;
}

void batteryUpdate::OnUpdated() {
  screens_->lowBatteryPopupScreen().setReady(true);
}

batteryLowPopup::batteryLowPopup(queueDequePopuper& popups, popupScreener& screens)
    : popups_(popups), screens_(screens) {
}

tpdisplay::ScreenMode batteryLowPopup::onRecover() {
  return popups_.dequeuePopup(kBatteryKey);
}

void batteryLowPopup::onWarningLevel() {
  popups_.queuePopup(kBatteryKey, std::make_shared<batteryUpdate>(screens_), kBatteryPriority,
                     nullptr);
}

}  // namespace display
