// The control core of the charging program. Once per control step it reads the negotiated
// USB-C supply and the battery, limits the charger's input current to what the supply
// offers, sets the charge current with a derating for battery temperature, writes the
// battery line to the log at a limited rate and shows the charge state on the LED. It also
// tells whether the battery is low enough to shut the unit down.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/ampwell/charger/charger.hpp"
#include "cmd/ampwell/indication/indication.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/reading.hpp"

namespace chargingLogic {

// The battery's fuel gauge (fuelGauge::FuelGauge through GaugeAdapter).
class fuelGaugeInterface {
 public:
  virtual ~fuelGaugeInterface() = default;
  // The averaged percentage, given the negotiated supply voltage (mV). The percentage is
  // valid also when an error comes with it (the chip's own figure could not be read).
  virtual helpers::Reading<int> Capacity(int supplyMv) = 0;
  virtual helpers::Result<int> CapacityFG() = 0;
  virtual helpers::Result<float> CapacityRaw() = 0;
  virtual helpers::Result<float> Current() = 0;  // A, positive while charging
  virtual helpers::Result<int> Q() = 0;          // µAh
  virtual helpers::Result<int> Qdesign() = 0;    // µAh
  virtual helpers::Result<int> Qmax() = 0;       // µAh
  virtual helpers::Result<std::string> Status() = 0;
  virtual helpers::Result<float> Temperature() = 0;  // °C
  virtual helpers::Result<helpers::Duration> TimeTill() = 0;
  virtual helpers::Result<float> Voltage() = 0;  // V
};

// The charger chip (charger::Charger through ChargerAdapter).
class chargerInterface {
 public:
  virtual ~chargerInterface() = default;
  virtual helpers::Error Close() = 0;
  virtual helpers::Error DisableChargerPSU() = 0;
  virtual helpers::Error DisableCharging() = 0;
  virtual helpers::Error EnableChargerPSU() = 0;
  virtual helpers::Error EnableCharging() = 0;
  virtual std::uint16_t MaxChargeCurrent() const = 0;
  virtual helpers::Error SetMaxChargeCurrent(float percent) = 0;
  virtual helpers::Error SetMaxUSBInputCurrent(std::uint16_t mA) = 0;
};

// The charge-state LED (indication::ChargeIndicator through IndicatorAdapter).
class chargeIndicatorInterface {
 public:
  virtual ~chargeIndicatorInterface() = default;
  // True when the state changed.
  virtual bool Indicate(indication::ChargeState s) = 0;
};

// The USB-C supply watcher: its settings (also the charger's supply source) and the start of
// its watching. Its event and fatal-error queues are read by the program's main loop
// directly from the watcher.
class powerInterface : public charger::supplySettings {
 public:
  // Starts watching the supply for the life of the program.
  virtual helpers::Error Monitor() = 0;
};

// The CPU temperatures of thermal zones 0 and 1.
struct CPUTemp {
  helpers::Error CPUErr0;
  float CPUTemp0 = 0;
  helpers::Error CPUErr1;
  float CPUTemp1 = 0;
};
using CPUTempReader = std::function<CPUTemp()>;
// Switches the log's console output on or off.
using ConsoleSwitch = std::function<void(bool)>;
// Extra text for the battery line.
using USBTextSource = std::function<std::string()>;

// The result of one control step.
struct BatteryLogData {
  int capacity = 0;       // %, averaged estimate
  int capacityFG = 0;     // %, the gauge chip's own figure
  float capacityRaw = 0;  // %, last raw estimate
  float temperature = 0;  // °C
  CPUTemp cpuTemp;
  float voltage = 0;                // V
  int maxChargerSupplyCurrent = 0;  // mA, negotiated USB-C current
  int chargerSupplyVoltage = 0;     // mV, negotiated USB-C voltage
  int q = 0;                        // µAh
  int qmax = 0;                     // µAh
  int qdesign = 0;                  // µAh
  helpers::Duration timeTill{0};
  bool usbSupplyEnabled = false;
  int chargingCurrent = 0;             // mA, battery current
  std::uint16_t maxChargeCurrent = 0;  // mA, the charge current last set on the charger
  bool usbCanCharge = false;

  std::uint16_t MaxChargeCurrent() const { return maxChargeCurrent; }
};

// The design capacity of the battery fitted; another value is flagged in the battery line.
inline constexpr int kExpectedQdesign = 5500000;
// The voltage from which a charging battery counts as full.
inline constexpr float kFullVoltage = 12.48f;

// The charge percentage target for a battery temperature (°C) from 41 °C on, before
// smoothing: 100 − 3 × (3x + x / m) with the margin m = max(46 − T, 0.1) and x = 5 − m.
double DeratingTarget(float temperature);

// The battery line of a record; a non-empty `suffix` is appended after ", ".
std::string BatteryLine(const BatteryLogData& d, std::string_view suffix);

class ChargingLogic {
 public:
  // Takes the devices; the logger (not owned) may be null, a logger on standard error then
  // being used; the CPU temperature reader, USB-text source and console switch may be
  // absent (a missing reader counts as failed reads). Starts the supply watcher. Error:
  //   setting up ampwell: <Monitor error>
  static helpers::Result<std::unique_ptr<ChargingLogic>> New(
      std::unique_ptr<fuelGaugeInterface> fuelGauge, std::unique_ptr<chargerInterface> charger,
      std::unique_ptr<chargeIndicatorInterface> indicator, std::unique_ptr<powerInterface> power,
      dbg::Logger* l, helpers::Duration batteryLogInterval, USBTextSource usbText,
      ConsoleSwitch consoleLogEnabler, float shutdownVoltage, CPUTempReader readCPUTemp = {},
      platform::Clock& clock = platform::DefaultClock());

  ChargingLogic(const ChargingLogic&) = delete;
  ChargingLogic& operator=(const ChargingLogic&) = delete;
  ~ChargingLogic();

  // One control step. Errors end the step: failed to read power settings: <...>; failed to
  // read battery temperature: <...>; failed to update charge state: <...>; the gauge's
  // status-read error as it is. Other gauge read failures are logged as warnings, the
  // record keeping the value the read gave (the estimate for the capacity, 0 otherwise).
  helpers::Result<BatteryLogData> ControlAndIndicate();
  // "Voltage too low, shutting down" when the battery voltage is at or below the shutdown
  // voltage; empty otherwise, also when the voltage cannot be read.
  std::string CheckForShutDown();
  // Closes the charger.
  helpers::Error Close();
  // The supply watcher's settings.
  helpers::Result<charger::SupplySettings> PowerSettings();

  // The smoothed derating percentage; 0 while no derating is in progress.
  double MaxChargeIFactor() const { return maxChargeIFactor_; }

 private:
  ChargingLogic() = default;

  // Sets the input limit and the charge current; whether a charge current is set. Errors:
  // failed to set max input current: <...>; failed to set max charge current to <p>%: <...>
  helpers::Result<bool> updateChargeState(int mA, float temperature);
  // Shows the charge state; the gauge's status-read error.
  helpers::Error indicate(bool canCharge);
  // The battery logger: the line on every step, kept off the console unless the battery-log
  // interval has passed since the last time it had.
  void tryLog(const BatteryLogData& d);
  void logBattery(bool intervalElapsed, const BatteryLogData& d);
  // The value read; a failure is logged as a warning, `what` followed by the error.
  template <typename T>
  T readOr(helpers::Result<T> r, std::string_view what);
  template <typename T>
  T readOr(helpers::Reading<T> r, std::string_view what);

  // Declared so that the charger (which reads the supply) goes before the supply watcher.
  std::unique_ptr<dbg::Logger> ownLogger_;
  dbg::Logger* l_ = nullptr;
  std::unique_ptr<powerInterface> power_;
  std::unique_ptr<fuelGaugeInterface> fuelGauge_;
  std::unique_ptr<chargeIndicatorInterface> indicator_;
  std::unique_ptr<chargerInterface> charger_;
  CPUTempReader readCPUTemp_;
  float shutdownVoltage_ = 0;
  ConsoleSwitch consoleLogEnabler_;
  USBTextSource usbText_;
  bool usbSupplyEnabled_ = true;
  bool usbChargingEnabled_ = true;
  double maxChargeIFactor_ = 0;

  // The battery logger's rate limit.
  platform::Clock* clock_ = nullptr;
  helpers::Duration minimumLogInterval_{0};
  std::optional<platform::SteadyTime> lastLogTime_;
};

}  // namespace chargingLogic
