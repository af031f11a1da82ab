/*
 * Builds the sysfs paths of one PWM channel, computes on-times from percentages, and writes the
 * channel's attribute files through a FileLayer. Each setter writes first and updates its stored
 * value only on success, so the stored period, on-time, polarity and status follow what was
 * accepted. Init checks or exports the channel, then writes on-time 0, the period and the polarity
 * in that order.
 */
#include "cmd/ampwell/indication/hal/halPWM/pwm.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace ampwellPWM {

PWMConfig NewPWMConfig(int chip, int channel, std::string interfaceDir) {
  PWMConfig c;
  c.chipset = chip;
  c.channel = channel;
  c.pwmInterfaceDir = std::move(interfaceDir);
  // Example: chip 2, channel 0 under "/s" gives "/s/pwmchip2/pwm0/period".
  c.pwmControllerDir = c.pwmInterfaceDir + "/pwmchip" + std::to_string(chip);
  c.pwmDeviceDir = c.pwmControllerDir + "/pwm" + std::to_string(channel);
  c.pwmDutyCyclePath = c.pwmDeviceDir + "/duty_cycle";
  c.pwmPeriodPath = c.pwmDeviceDir + "/period";
  c.pwmPolarityPath = c.pwmDeviceDir + "/polarity";
  c.pwmEnablePath = c.pwmDeviceDir + "/enable";
  return c;
}

helpers::Duration DutyOf(helpers::Duration period, int percent) {
  if (percent <= 0 || period <= helpers::Duration::zero()) {
    return helpers::Duration::zero();
  }
  // Dividing first drops the remainder: 99 ns gives a step of 0, and so 0 at any percentage.
  const std::int64_t step = period.count() / 100;
  if (step > std::numeric_limits<std::int64_t>::max() / percent) {
    return period;  // the product would pass any period
  }
  // Caps percentages above 100: 150 % of 8333334 ns would be 12499950, so the period is returned.
  return std::min(period, helpers::Duration{step * percent});
}

PWM::PWM(PWMConfig config, helpers::Duration period, PWMStatus status, PWMPolarity polarity,
         FileLayer& files)
    : period_(period),
      status_(std::move(status)),
      polarity_(std::move(polarity)),
      config_(std::move(config)),
      files_(files) {
}

helpers::Error PWM::configure() {
  if (!files_.IsDir(config_.pwmControllerDir)) {
    return helpers::Error::New("no existing pwm chipset/controller: " + config_.pwmControllerDir);
  }
  if (!files_.IsDir(config_.pwmDeviceDir)) {
    // Writing the channel number to the chip's export file asks for pwm<channel>. The directory is
    // checked again because a successful write alone does not show that it appeared.
    if (auto err = files_.WriteFile(config_.pwmControllerDir + "/export",
                                    std::to_string(config_.channel))) {
      return helpers::Errorf("error creating a pwm channel device: {}", err);
    }
    if (!files_.IsDir(config_.pwmDeviceDir)) {
      return helpers::Error::New("pwm channel device not created correctly, no path: " +
                                 config_.pwmDeviceDir);
    }
  }
  return {};
}

helpers::Error PWM::Init() {
  helpers::Error err = configure();
  if (!err) {
    // The on-time goes to 0 before the period, so a smaller new period can never sit below an
    // on-time left over from before.
    err = SetOnDuration(helpers::Duration::zero());
  }
  if (!err) {
    err = SetPeriod(period_);
  }
  if (err) {
    return helpers::Errorf("init error: {}", err);
  }
  // Polarity errors come back without the init prefix.
  return SetPolarity(polarity_);
}

helpers::Error PWM::SetPeriod(helpers::Duration d) {
  if (auto err = files_.WriteFile(config_.pwmPeriodPath, std::to_string(d.count()))) {
    return helpers::Errorf("set period error: {}", err);
  }
  // Updated only after a successful write, so SetDutyPercent keeps working from the last accepted
  // period.
  period_ = d;
  return {};
}

helpers::Error PWM::SetOnDuration(helpers::Duration d) {
  if (auto err = files_.WriteFile(config_.pwmDutyCyclePath, std::to_string(d.count()))) {
    return helpers::Errorf("set duty error: {}", err);
  }
  onTime_ = d;
  return {};
}

helpers::Error PWM::SetDutyPercent(int percent) {
  if (auto err = SetOnDuration(DutyOf(period_, percent))) {
    return helpers::Errorf("set duty ratio error: {}", err);
  }
  return {};
}

helpers::Error PWM::SetPolarity(std::string_view polarity) {
  if (auto err = files_.WriteFile(config_.pwmPolarityPath, polarity)) {
    return helpers::Errorf("set polarity error: {}", err);
  }
  polarity_ = polarity;
  return {};
}

helpers::Error PWM::SetEnable(std::string_view status) {
  if (auto err = files_.WriteFile(config_.pwmEnablePath, status)) {
    return helpers::Errorf("set enable error: {}", err);
  }
  status_ = status;
  return {};
}

}  // namespace ampwellPWM
