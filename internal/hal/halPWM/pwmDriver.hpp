// One channel of a sysfs PWM chip: the chip's "export" file and the channel's "period",
// "duty_cycle" and "enable" attributes. Every value is written as a decimal line, each write
// opening the file anew with truncation. Attribute files belong to the kernel: a missing one
// is an error and is never created here.
#pragma once

#include <cstdint>
#include <string>

#include "internal/hal/halPWM/halPWM.hpp"
#include "internal/hal/halPWM/tphalpwm/tphalpwm.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/errors.hpp"

namespace halPWM {

class pwmDriver final : public driver {
 public:
  explicit pwmDriver(std::string sysDir = platform::DevicePath("/sys/class/pwm/pwmchip0"),
                     tphalpwm::PWMChannel channel = tphalpwm::PWMChannel::Speaker);

  // Writes 0 to "enable" when this driver had switched the channel on; the flag is cleared
  // only when the write succeeds.
  helpers::Error off() override;
  // Writes 1 to "enable" unless this driver has switched the channel on already; the flag is
  // set only when the write succeeds.
  helpers::Error on() override;
  // Makes "export" writable by its owner (result ignored) and writes the channel number.
  helpers::Error ready() override;
  // Reads the period and writes period × percent / 100 to "duty_cycle". A failed read is
  // returned and nothing is written.
  helpers::Error setDutyCycle(unsigned percent) override;
  // Sets the duty cycle to 0 (result ignored), then writes 10^9 / max(hz, 40) to "period".
  helpers::Error setFrequency(unsigned hz) override;

  // Whether this driver last switched the channel on.
  bool Enabled() const { return enabled_; }

 private:
  std::string attribute(const char* name) const;
  helpers::Result<std::int64_t> readPeriod() const;

  const std::string sysDir_;
  const tphalpwm::PWMChannel channel_;
  bool enabled_ = false;
};

}  // namespace halPWM
