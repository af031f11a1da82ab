// The battery-charger chip on I2C: a fixed setting written once at start, the input-current
// limit drawn from the USB-C supply, and the charge current as a percentage of a full scale
// that depends on the negotiated supply voltage.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "cmd/ampwell/charger/i2c.hpp"
#include "vorrel/helpers/errors.hpp"

namespace charger {

// The chip's addresses: the usual one and the one tried when the first write there fails.
inline constexpr std::uint8_t kAddress = 0x6B;
inline constexpr std::uint8_t kFallbackAddress = 0x6A;

// Registers; every write is the register number and the 16-bit value, low byte first.
inline constexpr std::uint8_t kRegSetup = 0x04;
inline constexpr std::uint16_t kSetupValue = 0x30F0;
inline constexpr std::uint8_t kRegChargeCurrent = 0x02;
inline constexpr std::uint8_t kRegInputCurrent = 0x0E;

// Charge current: 64 mA per step, at most 127 steps; the smallest non-zero request.
inline constexpr unsigned kChargeStepMa = 64;
inline constexpr unsigned kMaxSteps = 127;
inline constexpr std::uint16_t kMinChargeMa = 84;
// Full scale by negotiated supply voltage; an unknown supply counts as kUnknownSupplyMv.
inline constexpr int kHighVoltageMv = 7000;
inline constexpr double kFullScaleHighMa = 1280;
inline constexpr double kFullScaleLowMa = 832;
inline constexpr int kUnknownSupplyMv = 9000;
// Input current: 50 mA per step in the high byte; the floor while the supply path is on.
inline constexpr unsigned kInputStepMa = 50;
inline constexpr std::uint16_t kMinInputMa = 500;

// The negotiated USB-C supply.
struct SupplySettings {
  int MaxChgCurrent = 0;  // mA
  int MaxChgVoltage = 0;  // mV
};

// Where the supply settings come from (the USB-C supply watcher).
class supplySettings {
 public:
  virtual ~supplySettings() = default;
  virtual helpers::Result<SupplySettings> Settings() = 0;
};

class Charger {
 public:
  // Opens the bus by name through the opener and writes the setup register, at kAddress or,
  // when that write fails, at kFallbackAddress; all later writes go to the address that
  // accepted it. The supply source is not owned and may be null. Errors:
  //   opening device: <open error>
  //   writing to i2cDev: <error of the write at the fallback address>
  static helpers::Result<Charger> New(std::string_view busName, supplySettings* supply,
                                      i2cOpener& opener);
  // The same on the board's buses (DeviceOpener with its default paths).
  static helpers::Result<Charger> New(std::string_view busName, supplySettings* supply);

  // Sets the charge current to the percentage (0 to 100) of the full scale. Errors:
  //   SetMaxChargeCurrent percent must be between 0 and 100   (nothing written)
  //   setting charge current to <mA> (<percent>%): writing charge current: <write error>
  helpers::Error SetMaxChargeCurrent(float percent);
  // Limits the input current: max(mA, 500) while the supply path is enabled, else 0.
  // Error: writing input current: <write error>
  helpers::Error SetMaxUSBInputCurrent(std::uint16_t mA);
  // The charge current last requested (mA), not the register's rounded value.
  std::uint16_t MaxChargeCurrent() const { return maxChargeCurrent_; }
  // Whether a non-zero charge current is set.
  bool Charging() const { return charging_; }
  // The address the chip answers at.
  std::uint8_t Address() const { return dev_.Address(); }

  // Closes the bus.
  helpers::Error Close();

  // The supply-path switch, read by the next input-current write (nothing is written here).
  helpers::Error EnableChargerPSU();
  helpers::Error DisableChargerPSU();
  // DisableCharging sets the charge current to 0; EnableCharging leaves the current to the
  // next SetMaxChargeCurrent.
  helpers::Error EnableCharging();
  helpers::Error DisableCharging();

 private:
  Charger(std::unique_ptr<Bus> bus, I2CDev dev, supplySettings* supply)
      : busCloser_(std::move(bus)), dev_(dev), supply_(supply) {}

  helpers::Error writeRegister(std::uint8_t reg, std::uint16_t value) const;
  int supplyMv() const;

  std::unique_ptr<Bus> busCloser_;
  I2CDev dev_;
  bool charging_ = false;
  std::uint16_t maxChargeCurrent_ = 0;
  bool supplyEnabled_ = true;
  supplySettings* supply_;
};

}  // namespace charger
