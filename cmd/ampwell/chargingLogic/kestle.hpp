// The charging logic on the unit's real devices: the fuel gauge, the charger on I2C bus
// "I2C3" and the charge-state LED, with forwarding adapters that bind them to the logic's
// interfaces.
#pragma once

#include <memory>
#include <string>

#include "cmd/ampwell/charger/charger.hpp"
#include "cmd/ampwell/chargingLogic/chargingLogic.hpp"
#include "cmd/ampwell/indication/indication.hpp"
#include "internal/hal/fuelGauge/fuelGauge.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/deviceRoot.hpp"

namespace chargingLogic {

class GaugeAdapter final : public fuelGaugeInterface {
 public:
  explicit GaugeAdapter(std::unique_ptr<fuelGauge::FuelGauge> g) : g_(std::move(g)) {}

  helpers::Reading<int> Capacity(int supplyMv) override { return g_->Capacity(supplyMv); }
  helpers::Result<int> CapacityFG() override { return g_->CapacityFG(); }
  helpers::Result<float> CapacityRaw() override { return g_->CapacityRaw(); }
  helpers::Result<float> Current() override { return g_->Current(); }
  helpers::Result<int> Q() override { return g_->Q(); }
  helpers::Result<int> Qdesign() override { return g_->Qdesign(); }
  helpers::Result<int> Qmax() override { return g_->Qmax(); }
  helpers::Result<std::string> Status() override { return g_->Status(); }
  helpers::Result<float> Temperature() override { return g_->Temperature(); }
  helpers::Result<helpers::Duration> TimeTill() override { return g_->TimeTill(); }
  helpers::Result<float> Voltage() override { return g_->Voltage(); }

 private:
  std::unique_ptr<fuelGauge::FuelGauge> g_;
};

class ChargerAdapter final : public chargerInterface {
 public:
  explicit ChargerAdapter(charger::Charger c) : c_(std::move(c)) {}

  helpers::Error Close() override { return c_.Close(); }
  helpers::Error DisableChargerPSU() override { return c_.DisableChargerPSU(); }
  helpers::Error DisableCharging() override { return c_.DisableCharging(); }
  helpers::Error EnableChargerPSU() override { return c_.EnableChargerPSU(); }
  helpers::Error EnableCharging() override { return c_.EnableCharging(); }
  std::uint16_t MaxChargeCurrent() const override { return c_.MaxChargeCurrent(); }
  helpers::Error SetMaxChargeCurrent(float percent) override {
    return c_.SetMaxChargeCurrent(percent);
  }
  helpers::Error SetMaxUSBInputCurrent(std::uint16_t mA) override {
    return c_.SetMaxUSBInputCurrent(mA);
  }

 private:
  charger::Charger c_;
};

class IndicatorAdapter final : public chargeIndicatorInterface {
 public:
  explicit IndicatorAdapter(std::unique_ptr<indication::ChargeIndicator> i) : i_(std::move(i)) {}

  bool Indicate(indication::ChargeState s) override { return i_->Indicate(s); }

 private:
  std::unique_ptr<indication::ChargeIndicator> i_;
};

// Where the devices are; every path defaults to the board's under the device root.
struct KestleDevices {
  std::string fuelGaugeDir = platform::DevicePath(fuelGauge::kChipDir);
  std::string i2c3Path = platform::DevicePath("/dev/i2c-3");
  indication::Options indication;
  platform::Clock* clock = nullptr;  // the gauge's and the battery logger's; null: the system's
};

// Builds the fuel gauge (its averaging thread starts), the charger on "I2C3" with the
// supply watcher as its supply source (its error is returned as it is) and the indicator
// (error: setting up charging indication: <...>), then the logic with New. The supply
// watcher is built by the caller, who also reads its event queues.
helpers::Result<std::unique_ptr<ChargingLogic>> NewKestle(
    dbg::Logger* l, helpers::Duration batteryLogInterval, float shutdownVoltage,
    ConsoleSwitch consoleSwitch, USBTextSource usbText, std::unique_ptr<powerInterface> power,
    CPUTempReader readCPUTemp, const KestleDevices& devices = {});

}  // namespace chargingLogic
