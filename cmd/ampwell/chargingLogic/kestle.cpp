/*
 * Builds the charging logic on the unit's own hardware. It refuses a null supply watcher, then
 * builds the fuel gauge, the charger and the charge indicator, wraps each in its adapter and hands
 * them all to ChargingLogic::New. A charger error is returned unchanged and an indicator error
 * gets a prefix; either failure stops the build before the logic exists.
 */
#include "cmd/ampwell/chargingLogic/kestle.hpp"

#include <utility>

namespace chargingLogic {

helpers::Result<std::unique_ptr<ChargingLogic>> NewKestle(
    dbg::Logger* l, helpers::Duration batteryLogInterval, float shutdownVoltage,
    ConsoleSwitch consoleSwitch, USBTextSource usbText, std::unique_ptr<powerInterface> power,
    CPUTempReader readCPUTemp, const KestleDevices& devices) {
  // Checked first, because the charger is built with power.get() before ownership of the watcher
  // moves into the logic.
  if (!power) {
    return helpers::Fail(helpers::Error::New("setting up ampwell: no supply watcher"));
  }
  // A null devices.clock picks the platform default, and the gauge and the logic share the same
  // clock.
  platform::Clock& clock = devices.clock ? *devices.clock : platform::DefaultClock();
  auto gauge = std::make_unique<GaugeAdapter>(std::make_unique<fuelGauge::FuelGauge>(
      devices.fuelGaugeDir, fuelGauge::kSampleInterval, clock));

  charger::DeviceOpener opener(devices.i2c3Path);
  // The charger keeps a raw pointer to the watcher, which points at the same object later moved
  // into the logic.
  auto chg = charger::Charger::New(charger::kChargerBus, power.get(), opener);
  if (!chg) {
    return helpers::Fail(chg.error());
  }
  auto charging = std::make_unique<ChargerAdapter>(std::move(*chg));

  auto indicator = indication::ChargeIndicator::New(devices.indication);
  if (!indicator) {
    return helpers::Fail(helpers::Wrap(indicator.error(), "setting up charging indication"));
  }

  return ChargingLogic::New(std::move(gauge), std::move(charging),
                            std::make_unique<IndicatorAdapter>(std::move(*indicator)),
                            std::move(power), l, batteryLogInterval, std::move(usbText),
                            std::move(consoleSwitch), shutdownVoltage, std::move(readCPUTemp),
                            clock);
}

}  // namespace chargingLogic
