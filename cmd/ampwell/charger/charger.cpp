/*
 * Drives the charger chip through an I2CDev on a bus that the Charger owns from New until Close.
 * New opens the bus, writes the setup register at kAddress or, failing that, at kFallbackAddress,
 * and keeps the address that answered. Each register write is three bytes: the register, then the
 * value low byte first. The charge current is a percentage of a full scale picked by the supply
 * voltage from the optional supply source. The input limit depends on the supply-path flag that
 * EnableChargerPSU and DisableChargerPSU set.
 */
#include "cmd/ampwell/charger/charger.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace charger {

namespace {

// Example: register 0x04 with 0x30F0 gives the bytes 04 f0 30.
std::array<std::uint8_t, 3> registerBytes(std::uint8_t reg, std::uint16_t value) {
  return {reg, static_cast<std::uint8_t>(value & 0xff), static_cast<std::uint8_t>(value >> 8)};
}

}  // namespace

helpers::Result<Charger> Charger::New(std::string_view busName, supplySettings* supply,
                                      i2cOpener& opener) {
  auto bus = opener.open(busName);
  if (!bus) {
    return helpers::Fail(helpers::Wrap(bus.error(), "opening device"));
  }
  const auto setup = registerBytes(kRegSetup, kSetupValue);
  I2CDev dev(kAddress, **bus);
  // A truthy Error means the write failed; that first error is dropped and only the fallback's
  // error is reported.
  if (dev.Write(setup)) {
    // Some boards carry the chip at the other address.
    dev = I2CDev(kFallbackAddress, **bus);
    if (auto err = dev.Write(setup)) {
      (void)(*bus)->Close();
      return helpers::Fail(helpers::Wrap(err, "writing to i2cDev"));
    }
  }
  // dev points at the Bus object itself, which stays in place when the unique_ptr moves into the
  // Charger.
  return Charger(std::move(*bus), dev, supply);
}

helpers::Result<Charger> Charger::New(std::string_view busName, supplySettings* supply) {
  DeviceOpener opener;
  return New(busName, supply, opener);
}

helpers::Error Charger::writeRegister(std::uint8_t reg, std::uint16_t value) const {
  return dev_.Write(registerBytes(reg, value));
}

int Charger::supplyMv() const {
  if (supply_ == nullptr) {
    // No source, or a failed read below, gives 9000 mV, which selects the high scale.
    return kUnknownSupplyMv;
  }
  auto settings = supply_->Settings();
  return settings ? settings->MaxChgVoltage : kUnknownSupplyMv;
}

helpers::Error Charger::SetMaxChargeCurrent(float percent) {
  // Written so that NaN is refused too.
  if (!(percent >= 0 && percent <= 100)) {
    return helpers::Error::New("SetMaxChargeCurrent percent must be between 0 and 100");
  }
  // 7000 mV or more uses 1280 mA; 6999 mV uses 832 mA.
  const double fullScale = supplyMv() < kHighVoltageMv ? kFullScaleLowMa : kFullScaleHighMa;
  auto mA = static_cast<std::uint16_t>(std::round(static_cast<double>(percent) * fullScale / 100));
  // 1% at 1280 mA rounds to 13 and is raised to 84. Only 0% may write 0.
  if (percent > 0 && mA < kMinChargeMa) {
    mA = kMinChargeMa;
  }
  // Truncated to whole 64 mA steps: 416 becomes 6 steps (384), and 84 becomes 1 step (64).
  const auto value =
      static_cast<std::uint16_t>(std::min<unsigned>(mA / kChargeStepMa, kMaxSteps) * kChargeStepMa);
  if (auto err = writeRegister(kRegChargeCurrent, value)) {
    return helpers::Wrapf(helpers::Wrap(err, "writing charge current"),
                          "setting charge current to {} ({:.2f}%)", mA, percent);
  }
  // Updated only after a successful write, so a refused or failed request keeps the earlier
  // values.
  maxChargeCurrent_ = mA;
  charging_ = mA != 0;
  return {};
}

helpers::Error Charger::SetMaxUSBInputCurrent(std::uint16_t mA) {
  // While enabled, 100 is raised to 500 (10 steps) and 549 floors to 10 steps; while disabled, any
  // request writes 0.
  const unsigned limit = supplyEnabled_ ? std::max(mA, kMinInputMa) : 0;
  const auto steps = static_cast<std::uint16_t>(std::min(limit / kInputStepMa, kMaxSteps));
  // The step count goes in the high byte: 3000 mA is 60 steps, value 0x3C00, bytes 00 3c. 7000 mA
  // is 140 steps, capped to 127.
  if (auto err = writeRegister(kRegInputCurrent, static_cast<std::uint16_t>(steps << 8))) {
    return helpers::Wrap(err, "writing input current");
  }
  return {};
}

helpers::Error Charger::Close() {
  // A moved-from Charger has no bus and returns no error.
  return busCloser_ ? busCloser_->Close() : helpers::Error{};
}

helpers::Error Charger::EnableChargerPSU() {
  // Only the flag changes; the register is written by the next SetMaxUSBInputCurrent.
  supplyEnabled_ = true;
  return {};
}

helpers::Error Charger::DisableChargerPSU() {
  supplyEnabled_ = false;
  return {};
}

// Writes nothing; the current stays at whatever the last SetMaxChargeCurrent left.
helpers::Error Charger::EnableCharging() {
  return {};
}

helpers::Error Charger::DisableCharging() {
  return SetMaxChargeCurrent(0);
}

}  // namespace charger
