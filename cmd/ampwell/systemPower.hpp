// Starting the applications: the monitor application and the battery-calibration tool are
// service-manager units; before either starts, the sensor-head supply and the backlight are
// set for it.
#pragma once

#include <string>
#include <string_view>

#include "internal/hal/halLCD/halLCD.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/errors.hpp"

namespace ampwell {

// What StartApplication starts.
enum class Application : int {
  Lumbra = 0,   // the monitor application
  Ostlune = 1,  // the battery-calibration tool
};

// "lumbra", "ostlune"; the number for any other value.
std::string String(Application app);

// The sensor-head supply switches on the board.
inline constexpr const char* kHead12vSwitchFile = "/sys/devices/platform/switch-12v-sensor/state";
inline constexpr const char* kSupplyEnableSwitchFile =
    "/sys/devices/platform/switch-sensor-head-supply/state";

// The words the switches take.
inline constexpr std::string_view kEnabled = "enabled";
inline constexpr std::string_view kDisabled = "disabled";

// The sensor-head supply as this program switches it: the 12 V switch, then the supply
// enable, each file written whole (created, mode 0777, when missing).
class SensorPower {
 public:
  explicit SensorPower(
      std::string head12vFile = platform::DevicePath(kHead12vSwitchFile),
      std::string supplyEnableFile = platform::DevicePath(kSupplyEnableSwitchFile));

  // Writes "enabled". Error: "sensor head power on error: <cause>".
  helpers::Error On() const;
  // Writes "disabled". Error: "sensor head power off error: <cause>".
  helpers::Error Off() const;

  // Writes the word to the 12 V switch and then, when that worked, to the supply enable.
  // Errors: "invalid state: <word>", "sensor head 12V <word> error: <cause>",
  // "sensor head VddEn <word> error: <cause>".
  helpers::Error SetState(std::string_view word) const;

 private:
  std::string head12vFile_;
  std::string supplyEnableFile_;
};

// The launcher of the applications.
class SystemPower {
 public:
  SystemPower(platform::CommandRunner& runner, SensorPower sensorPower,
              halLCD::BrightnessController backlight);

  // Lumbra: supply on, backlight 128, `systemctl start lumbra.service` (waiting for it);
  // every step runs and the failures come back together as
  // "failed to start lumbra application: <a>; <b>".
  // Ostlune: supply off, backlight 0, `systemctl start ostlune.service`; failures as
  // "failed to start battery calibration: ...".
  // Any other value: "unknown application: <n>".
  helpers::Error StartApplication(Application app) const;

  helpers::Error SetBacklight(int level) const { return backlight_.SetBrightness(level); }

 private:
  helpers::Error startLumbraApplication() const;
  helpers::Error startOstlune() const;
  helpers::Error startUnit(std::string_view unit) const;

  platform::CommandRunner& runner_;
  SensorPower sensorPower_;
  halLCD::BrightnessController backlight_;
};

}  // namespace ampwell
