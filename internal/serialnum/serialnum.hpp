// The device's serial numbers: the box serial (the device's own), the module serial (of the
// processor module) and the regulatory identifier.
//
// At construction a box serial file on a USB stick is moved to the user partition when the
// partition has none yet, both serials are read once, and the host name is made to match
// the box serial. The files written (the moved box serial, the host name file) are replaced
// by a new file renamed into place, so nothing standing at their names can block the start.
// The values never change afterwards.
#pragma once

#include <string>
#include <string_view>

#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/deviceRoot.hpp"

namespace serialnum {

// The box serial when none could be read or the one found was refused.
inline constexpr std::string_view kBoxSerialError = "<error>";

// The regulatory identifier until the product has one: plainly a placeholder.
inline constexpr std::string_view kDefaultFCC = "FCC-ID-NOT-SET";

// A box serial ends up in the host name, file names and XML, so only this form is
// accepted (after white space is trimmed at both ends).
inline constexpr std::size_t kMaxBoxSerialLength = 32;
bool ValidBoxSerial(std::string_view serial);

// Where the serial files live.
struct Paths {
  // The box serial file on a mounted USB stick.
  std::string boxsource = platform::DevicePath("/mnt/usbmount/boxSerial.txt");
  // The box serial file on the user partition.
  std::string boxdest = platform::DevicePath("/mnt/user/boxSerial.txt");
  // The module serial file.
  std::string somdest = platform::DevicePath("/mnt/user/serial");
  std::string hostnameFile = platform::DevicePath("/etc/hostname");
};

class SerialNumber {
 public:
  // logger may be null: nothing is logged then.
  explicit SerialNumber(dbg::Logger* logger, Paths paths = {},
                        std::string fcc = std::string(kDefaultFCC));

  // The box serial, or "<error>".
  const std::string& Box() const { return boxvalue_; }
  // The module serial, empty when it could not be read.
  const std::string& SOM() const { return somvalue_; }
  // The regulatory identifier.
  const std::string& FCC() const { return fcc_; }

 private:
  void init();
  std::string setUpBox();
  void matchHostname(const std::string& serial);

  template <typename... Args>
  void logDebug(const Args&... args) {
    if (logger_ != nullptr) logger_->Debug(args...);
  }
  template <typename... Args>
  void logInfo(const Args&... args) {
    if (logger_ != nullptr) logger_->Info(args...);
  }
  template <typename... Args>
  void logWarning(const Args&... args) {
    if (logger_ != nullptr) logger_->Warning(args...);
  }
  template <typename... Args>
  void logError(const Args&... args) {
    if (logger_ != nullptr) logger_->Error(args...);
  }

  dbg::Logger* logger_;
  std::string boxsource_;
  std::string boxdest_;
  std::string boxvalue_;
  std::string somdest_;
  std::string somvalue_;
  std::string hostnameFile_;
  std::string fcc_;
};

}  // namespace serialnum
