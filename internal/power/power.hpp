// The power-state view: stands between the power-supply driver and the parts of the monitor
// that show battery state. Most requests pass straight through; PowerState reads the whole
// status, rounds the remaining time for display, tells each caller whether anything changed
// since it last showed the status, and reports charge/discharge transitions with a guard
// against a flapping supply.
#pragma once

#include <array>
#include <mutex>
#include <optional>

#include "internal/debug/dbg/logger.hpp"
#include "internal/hal/halPower/tphalpower/tphalpower.hpp"
#include "internal/platform/clock.hpp"
#include "internal/power/tppower/tppower.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/reading.hpp"

namespace power {

// The power-supply driver as this package uses it.
class halPowerer {
 public:
  virtual ~halPowerer() = default;
  virtual helpers::Result<bool> BatteryDischarging() = 0;
  virtual helpers::Result<int> BatteryPercent() = 0;
  virtual bool BootedByPowerButton() = 0;
  // The whole status, always: the fields whose reads failed hold their zero values, and
  // the first read error comes beside it.
  virtual helpers::Reading<tphalpower::PowerStatus> CurrentPowerState() = 0;
  virtual helpers::Result<bool> SensorHeadPowerState() = 0;
  virtual helpers::Error SetSensorHeadPowerState(bool on) = 0;
};

// What PowerState gives a caller.
struct PowerStateResult {
  // The status read, its TimeTill rounded for display.
  tphalpower::PowerStatus status{};
  // Something that counts for the caller differs from what it was last shown.
  bool changed = false;
  // The charge direction switched, and not as part of a flapping supply.
  bool transition = false;

  friend bool operator==(const PowerStateResult&, const PowerStateResult&) = default;
};

// The number of callers with their own memory of what they were last shown: slot 0 is the
// display's battery indicator and battery check, slot 1 the battery-details screen.
inline constexpr int kCallerSlots = 2;

// A switch within this time of the last switch to discharging counts as flapping.
inline constexpr helpers::Duration kFlappingWindow = std::chrono::minutes(5);

// The remaining time rounded for display: to 5 minutes above 4 hours, 2 minutes above an
// hour, 1 minute up to an hour; twice the step when the battery reports no charge cycles.
// Halves round away from zero.
helpers::Duration RoundTimeTill(helpers::Duration timeTill, int chargeCycleCount);

class Power {
 public:
  Power(dbg::Logger& logger, halPowerer& halPower,
        const platform::Clock& clock = platform::DefaultClock());

  Power(const Power&) = delete;
  Power& operator=(const Power&) = delete;

  // Switches the sensor-head supply on; a failure is logged and start-up goes on.
  void InitsComplete();
  // Nothing to release.
  helpers::Error Close();

  // Passed straight to the driver.
  helpers::Error SetSensorHeadPowerState(bool on);
  helpers::Result<bool> BatteryDischarging();
  helpers::Result<int> BatteryPercent();
  helpers::Result<bool> SensorHeadPowerState();

  // Reads the status and compares it with what the caller in callerSlot (0 or 1) was last
  // shown, counting the parts params names. Slots of 2 or more and params None skip change
  // detection and transition tracking; so does a negative slot, which is a caller's fault
  // and is otherwise ignored. The status is used as the driver returns it, also when an
  // error comes with it: a field whose read failed shows its zero value and counts like any
  // other, so one attribute that keeps failing does not hold back the others.
  // Safe to call from several threads; the driver is never called under the lock.
  PowerStateResult PowerState(int callerSlot, tppower::PwrParamsForChange params);

 private:
  struct callerData {
    bool beenCalled = false;
    // The status last reported to the caller as changed, TimeTill rounded.
    tphalpower::PowerStatus lastReturnedState{};
  };

  dbg::Logger& logger_;
  halPowerer& halPower_;
  const platform::Clock& clock_;

  std::mutex m_;  // guards everything below
  std::array<callerData, kCallerSlots> callerData_{};
  // When the supply was last seen switching to discharging; unset until then.
  std::optional<platform::SteadyTime> lastDischgNowTime_;
  // The direction named in the last "Charging state change" line.
  bool lastUndimDischgNow_ = false;
  // True until the supply has been seen switching to a non-discharging state.
  bool firstCharge_ = true;
  // True until the first "Charging state change" line.
  bool firstUndim_ = true;
};

}  // namespace power
