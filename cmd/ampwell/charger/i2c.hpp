// The I2C bus layer of the charger: a bus opened by name, written to 7-bit addresses.
//
// On the board a bus is the kernel's character device (/dev/i2c-N): the address is chosen
// with the I2C_SLAVE ioctl and each write() is one write transaction. When the device path is
// a regular file (host runs), every write is appended to it as one text line instead: the
// address and the bytes in lower-case hex, separated by single blanks ("6b 04 f0 30").
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/errors.hpp"

namespace charger {

// The name of the charger's bus.
inline constexpr std::string_view kChargerBus = "I2C3";

// One open I2C bus.
class Bus {
 public:
  virtual ~Bus() = default;
  // One write transaction of the bytes to the device at the 7-bit address.
  virtual helpers::Error Write(std::uint8_t address, std::span<const std::uint8_t> bytes) = 0;
  // Releases the bus; later writes fail. A second call does nothing.
  virtual helpers::Error Close() = 0;
};

// A chip on a bus: every Write is one write transaction to its address. The bus is not
// owned.
class I2CDev {
 public:
  I2CDev(std::uint8_t address, Bus& bus) : address_(address), bus_(&bus) {}

  helpers::Error Write(std::span<const std::uint8_t> bytes) const {
    return bus_->Write(address_, bytes);
  }
  std::uint8_t Address() const { return address_; }

 private:
  std::uint8_t address_;
  Bus* bus_;
};

// Opens a bus by its name.
class i2cOpener {
 public:
  virtual ~i2cOpener() = default;
  virtual helpers::Result<std::unique_ptr<Bus>> open(std::string_view name) = 0;
};

// The buses of the board: "I2C3" is the device at `i2c3Path`; other names are refused.
class DeviceOpener final : public i2cOpener {
 public:
  explicit DeviceOpener(std::string i2c3Path = platform::DevicePath("/dev/i2c-3"))
      : i2c3Path_(std::move(i2c3Path)) {}

  // Errors: unknown I2C bus "<name>"; open <path>: <reason>
  helpers::Result<std::unique_ptr<Bus>> open(std::string_view name) override;

 private:
  std::string i2c3Path_;
};

// Opens the bus at the path: a regular file as the line-per-write log, anything else as the
// kernel's I2C character device.
helpers::Result<std::unique_ptr<Bus>> OpenBusPath(const std::string& path);

}  // namespace charger
