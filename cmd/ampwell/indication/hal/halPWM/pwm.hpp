// One channel of a sysfs PWM chip that modulates the LED's intensity: its configuration,
// the driver that writes its attributes, and the duty arithmetic.
#pragma once

#include <string>
#include <string_view>

#include "cmd/ampwell/indication/hal/halPWM/files.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"

namespace ampwellPWM {

// "1" enabled, "0" disabled.
using PWMStatus = std::string;
// "normal" or "inversed".
using PWMPolarity = std::string;

struct PWMConfig {
  int chipset = 0;
  int channel = 0;
  std::string pwmInterfaceDir;   // /sys/class/pwm
  std::string pwmDeviceDir;      // the channel directory: <controller>/pwm<channel>
  std::string pwmControllerDir;  // the chip directory: <interface>/pwmchip<chip>
  std::string pwmDutyCyclePath;  // the attributes, in the channel directory
  std::string pwmPeriodPath;
  std::string pwmPolarityPath;
  std::string pwmEnablePath;
};

// The configuration of channel `channel` of chip `chip` under the PWM class directory.
PWMConfig NewPWMConfig(int chip, int channel,
                       std::string interfaceDir = platform::DevicePath("/sys/class/pwm"));

// The on-time for a duty of `percent` of `period`: (period ÷ 100, whole nanoseconds) ×
// percent, at most the period; a negative percentage gives 0.
helpers::Duration DutyOf(helpers::Duration period, int percent);

// The operations the patterns need.
class PWMDriver {
 public:
  virtual ~PWMDriver() = default;
  // The period last set.
  virtual helpers::Duration GetPeriod() const = 0;
  virtual helpers::Error Init() = 0;
  // The duty as a percentage of the period in force.
  virtual helpers::Error SetDutyPercent(int percent) = 0;
  virtual helpers::Error SetEnable(std::string_view status) = 0;
  virtual helpers::Error SetPeriod(helpers::Duration d) = 0;
  virtual helpers::Error SetOnDuration(helpers::Duration d) = 0;
};

// The channel's attribute files. Each value is written as decimal text replacing the whole
// file, which must exist.
class PWM final : public PWMDriver {
 public:
  // Nothing is written here; the file layer is not owned.
  PWM(PWMConfig config, helpers::Duration period, PWMStatus status, PWMPolarity polarity,
      FileLayer& files = SystemFiles());

  helpers::Duration GetPeriod() const override { return period_; }
  // Configures the channel (exporting it when its directory is missing), then writes the
  // on-time 0, the period and the polarity. Errors: init error: <configuration, on-time or
  // period error>; the polarity error as it is.
  helpers::Error Init() override;
  // Error: set period error: <write error>
  helpers::Error SetPeriod(helpers::Duration d) override;
  // Error: set duty error: <write error>
  helpers::Error SetOnDuration(helpers::Duration d) override;
  // SetOnDuration(DutyOf(period in force, percent)). Error: set duty ratio error: <...>
  helpers::Error SetDutyPercent(int percent) override;
  // Error: set polarity error: <write error>
  helpers::Error SetPolarity(std::string_view polarity);
  // Error: set enable error: <write error>
  helpers::Error SetEnable(std::string_view status) override;

  helpers::Duration OnTime() const { return onTime_; }
  const PWMStatus& Status() const { return status_; }
  const PWMPolarity& Polarity() const { return polarity_; }
  const PWMConfig& Config() const { return config_; }

 private:
  // Errors: no existing pwm chipset/controller: <dir>; error creating a pwm channel device:
  // <export error>; pwm channel device not created correctly, no path: <dir>
  helpers::Error configure();

  helpers::Duration period_;
  helpers::Duration onTime_{0};
  PWMStatus status_;
  PWMPolarity polarity_;
  PWMConfig config_;
  FileLayer& files_;
};

}  // namespace ampwellPWM
