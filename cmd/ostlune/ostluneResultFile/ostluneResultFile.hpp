// The battery-calibration tool's result file on the USB stick, cleared out when it is old.
#pragma once

#include <string>
#include <string_view>

#include "internal/platform/clock.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "internal/serialnum/serialnum.hpp"
#include "vorrel/helpers/duration.hpp"

namespace ostluneResultFile {

// The result file's name before the box serial is added.
inline constexpr const char* kResultFile = "/mnt/usbmount/ostluneResults_CanDelete.csv";

// A file whose status changed longer ago than this is old.
inline constexpr helpers::Duration kMaxAge = std::chrono::hours(7 * 24);

// Below this battery voltage (V) there is no real battery reading, and the file goes.
inline constexpr float kMinBatteryVoltage = 2.0f;

// The name with "_" and the serial put before the extension (the last "." of the name):
// ResultFileName("/x/r.csv", "KB1") is "/x/r_KB1.csv".
std::string ResultFileName(std::string_view name, std::string_view serial);

// Where the clean-up looks, and its clock.
struct Options {
  std::string resultFile = platform::DevicePath(kResultFile);
  serialnum::Paths serials;
  const platform::Clock* clock = nullptr;  // none: the system clock
};

// Runs the box-serial set-up (serialnum::SerialNumber, without a logger), then deletes the
// result file of that box serial when the battery voltage is below 2.0 V or the file's
// status changed more than 7 days ago. Answers
// "Deleting old Battery Calibration results file: <file>" when it deleted (a failed
// deletion is not reported), and "" when there is no such file or it is kept.
std::string CleanOutOldFiles(float batteryVoltage, const Options& options = {});

}  // namespace ostluneResultFile
