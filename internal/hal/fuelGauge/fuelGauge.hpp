// The battery fuel-gauge chip, read through its power-supply attribute files, and the
// averaged battery percentage computed from its voltage and current.
#pragma once

#include <chrono>
#include <string>

#include "internal/hal/fuelGauge/capacityAverager.hpp"
#include "internal/hal/halDevicefile/halDevicefile.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/reading.hpp"

namespace fuelGauge {

// The chip's attribute directory.
inline constexpr const char* kChipDir = "/sys/class/power_supply/bq34z100-0";
inline constexpr std::chrono::seconds kSampleInterval{1};

// Each read opens its attribute file anew and returns the file's error (a missing file is
// an error); the reads need no lock. The averager takes its first sample in the
// constructor and then one every interval on its own thread until Close.
class FuelGauge final : public FuelGauger {
 public:
  explicit FuelGauge(std::string chipDir = platform::DevicePath(kChipDir),
                     helpers::Duration interval = kSampleInterval,
                     platform::Clock& clock = platform::DefaultClock(),
                     Printer print = StandardOutput());
  ~FuelGauge() override { Close(); }
  FuelGauge(const FuelGauge&) = delete;
  FuelGauge& operator=(const FuelGauge&) = delete;

  // Remembers the supply voltage (mV, 0 for none) for the following samples and returns the
  // averaged percentage, rounded (0 before the first sample). The estimate does not depend
  // on the chip's own "capacity" attribute, but that file's read error comes with it: the
  // estimate is returned whole even when the read fails.
  helpers::Reading<int> Capacity(int supplyMv);
  // The last unaveraged percentage; never fails.
  helpers::Result<float> CapacityRaw() const;
  // Time to full while charging (positive current), otherwise time to empty; a failed read
  // gives zero. Never fails.
  helpers::Result<helpers::Duration> TimeTill() const;

  helpers::Result<bool> Present() const;  // true only for 1
  helpers::Result<std::string> Supply() const;
  helpers::Result<std::string> Status() const;  // "Charging", "Full", ...
  helpers::Result<std::string> Health() const;
  helpers::Result<int> CapacityFG() const override;  // the chip's percentage
  helpers::Result<std::string> CapacityLevel() const;
  helpers::Result<float> Current() const override;      // A, positive while charging
  helpers::Result<float> Voltage() const override;      // V
  helpers::Result<float> PowerAverage() const;          // W
  helpers::Result<float> Temperature() const override;  // °C
  helpers::Result<int> Q() const;                       // µAh
  helpers::Result<int> Qmax() const;                    // µAh
  helpers::Result<int> Qdesign() const;                 // µAh
  helpers::Result<int> ChargeCycles() const;

  // Stops the averager thread and waits for it. Never fails.
  helpers::Error Close();

  const std::string& ChipDir() const { return chipDir_; }

 private:
  halDevicefile::DeviceFile file(const char* name) const;

  std::string chipDir_;
  CapacityAverager capAverager_;
  halDevicefile::DeviceFile present_;
  halDevicefile::DeviceFile supply_;
  halDevicefile::DeviceFile state_;
  halDevicefile::DeviceFile health_;
  halDevicefile::DeviceFile capacityfg_;
  halDevicefile::DeviceFile capacityLevel_;
  halDevicefile::DeviceFile currentNow_;
  halDevicefile::DeviceFile voltageNow_;
  halDevicefile::DeviceFile powerAverage_;
  halDevicefile::DeviceFile timeTillEmpty_;
  halDevicefile::DeviceFile timeTillFull_;
  halDevicefile::DeviceFile temperature_;
  halDevicefile::DeviceFile q_;
  halDevicefile::DeviceFile qmax_;
  halDevicefile::DeviceFile qdesign_;
  halDevicefile::DeviceFile chargeCycles_;
};

}  // namespace fuelGauge
