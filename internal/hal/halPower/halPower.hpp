// The power supply of the monitor: gathers what the fuel gauge and the USB-C port controller
// know into one power status, tells whether the battery is discharging, switches the
// sensor-head supply, and remembers at start-up whether the unit was switched on without USB
// power.
//
// Attribute files belong to the kernel: a missing one is an error, never created here.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "internal/debug/dbg/logger.hpp"
#include "internal/hal/halDevicefile/halDevicefile.hpp"
#include "internal/hal/halPower/tphalpower/tphalpower.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "internal/power/power.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/reading.hpp"

namespace halPower {

// The battery fuel gauge as the power supply reads it. Each read gives its value or the
// error of reading it, except Capacity, which gives both.
class fuelGauger {
 public:
  virtual ~fuelGauger() = default;
  // The smoothed battery percentage, computed for a supply of `mV` millivolts (0: none).
  // The percentage is valid even when an error comes with it (the gauge chip's own figure
  // could not be read).
  virtual helpers::Reading<int> Capacity(int mV) = 0;
  // The gauge chip's own percentage.
  virtual helpers::Result<int> CapacityFG() = 0;
  virtual helpers::Result<std::string> CapacityLevel() = 0;
  virtual helpers::Result<float> CapacityRaw() = 0;
  virtual helpers::Result<std::int64_t> ChargeCycles() = 0;
  virtual helpers::Result<float> Current() = 0;  // A, positive while charging
  virtual helpers::Result<std::string> Health() = 0;
  virtual helpers::Result<float> PowerAverage() = 0;  // W
  virtual helpers::Result<bool> Present() = 0;
  virtual helpers::Result<std::int64_t> Q() = 0;  // µAh
  virtual helpers::Result<std::int64_t> Qdesign() = 0;
  virtual helpers::Result<std::int64_t> Qmax() = 0;
  virtual helpers::Result<std::string> Status() = 0;
  virtual helpers::Result<std::string> Supply() = 0;
  virtual helpers::Result<float> Temperature() = 0;  // °C
  virtual helpers::Result<helpers::Duration> TimeTill() = 0;
  virtual helpers::Result<float> Voltage() = 0;  // V
};

// The board's files, under the device root.
inline constexpr const char* kTypecPowerFile = "/sys/class/typec/port0/device/typec_power";
inline constexpr const char* kSensorSupplySwitchFile =
    "/sys/devices/platform/switch-sensor-head-supply/state";
inline constexpr const char* kHead12vSwitchFile = "/sys/devices/platform/switch-12v-sensor/state";

// Charging currents (A) above which a charging battery counts as super- or fast-charging.
inline constexpr float kSuperChargeCurrent = 1.8f;
inline constexpr float kFastChargeCurrent = 1.2f;

// The limits the USB-C port negotiated with the supply; both 0 when unknown.
struct NegotiatedLimits {
  int mA = 0;
  int mV = 0;
};

class PowerSupply final : public power::halPowerer {
 public:
  // typecPowerFile holds "<mA> <mV>" as negotiated on the USB-C port; the two switch files
  // take "1" (on) and "0" (off).
  PowerSupply(dbg::Logger& logger, fuelGauger& fuelGauge,
              std::string typecPowerFile = platform::DevicePath(kTypecPowerFile),
              std::string sensorSupplySwitchFile = platform::DevicePath(kSensorSupplySwitchFile),
              std::string head12vSwitchFile = platform::DevicePath(kHead12vSwitchFile));

  PowerSupply(const PowerSupply&) = delete;
  PowerSupply& operator=(const PowerSupply&) = delete;

  // Logs that the package is starting.
  void Init();
  // Records whether the unit was switched on without USB power (the USB-C limits cannot be
  // read or are both 0).
  void InitsComplete();
  // Nothing to release.
  void Close() {}

  // The whole status. Every field whose read fails stays at its zero value, except Charge,
  // the gauge's estimate, which is kept when the read of the chip's own figure behind it
  // fails; the first read error met comes back beside the status. A USB-C file that cannot
  // be read is logged, leaves the charge disabled and is not part of the error.
  helpers::Reading<tphalpower::PowerStatus> CurrentPowerState() override;

  // True for the battery states Unknown, Discharging and Not Charging; true together with
  // the error when the state cannot be read.
  helpers::Reading<bool> ReadBatteryDischarging();
  // ReadBatteryDischarging as the power-state view takes it: the answer, or the error.
  helpers::Result<bool> BatteryDischarging() override;

  // Writes "1" (on) or "0" (off) to the sensor-supply switch, then to the 12 V switch; both
  // are attempted and the failures come back one per line.
  helpers::Error SetSensorHeadPowerState(bool on) override;
  // True when the sensor-supply switch reads "1".
  helpers::Result<bool> SensorHeadPowerState() override;

  // The smoothed battery percentage for the USB-C voltage last read (0 before any read and
  // after a failed one), the voltage the status reads pass to the gauge too; the gauge's
  // error instead when it gives one.
  helpers::Result<int> BatteryPercent() override;
  // Whether the unit was switched on without USB power, as found by InitsComplete.
  bool BootedByPowerButton() override { return bootedByPowerBtn_.load(); }

  // The negotiated limits from the USB-C file; on failure both 0 with the error, and the
  // failure is logged at ERROR. The voltage is kept for BatteryPercent.
  helpers::Reading<NegotiatedLimits> ReadNegotiatedLimits();

 private:
  dbg::Logger& logger_;
  fuelGauger& fuelGauge_;
  halDevicefile::DeviceFile typecPower_;
  halDevicefile::DeviceFile sensorSupplySwitch_;
  halDevicefile::DeviceFile head12vSwitch_;

  std::atomic<bool> bootedByPowerBtn_{false};
  // The USB-C voltage of the last read (0 when it failed); the gauge's percentage depends
  // on it.
  std::atomic<int> lastNegotiatedmV_{0};
};

}  // namespace halPower
