// The piezo buzzer of the monitor, driven through the kernel's sysfs PWM interface.
//
// One long-lived pattern thread owns the PWM channel. It plays a repeating pattern (alarm and
// warning sounds, looping until replaced or cleared) and one-shot sequences (clicks, beeps,
// chirps) that play over the pattern, silence it while they play and hand the buzzer back to
// it when they end. Callers only hand values over to that thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/debug/dbg/logger.hpp"
#include "internal/hal/halPWM/tphalpwm/tphalpwm.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"

namespace halPWM {

// One step of a sound.
struct PwmSetting {
  bool IsOn = false;
  unsigned FreqHz = 0;           // Hz
  unsigned Level = 0;            // volume, percent
  helpers::Duration Duration{};  // how long the step lasts; 0 holds it until replaced

  friend bool operator==(const PwmSetting&, const PwmSetting&) = default;
};

// One PWM channel.
class driver {
 public:
  virtual ~driver() = default;
  // Switches the output off (when this driver had switched it on).
  virtual helpers::Error off() = 0;
  // Switches the output on (when it is not on already).
  virtual helpers::Error on() = 0;
  // Exports the channel.
  virtual helpers::Error ready() = 0;
  // Sets the duty cycle in percent of the current period.
  virtual helpers::Error setDutyCycle(unsigned percent) = 0;
  // Sets the period for the frequency (at least 40 Hz); the duty cycle goes to 0 first.
  virtual helpers::Error setFrequency(unsigned hz) = 0;
};

// The pattern controller behind PWM.
class controller {
 public:
  virtual ~controller() = default;
  virtual void setOnce(std::vector<PwmSetting> steps) = 0;
  virtual void setPattern(std::vector<PwmSetting> steps) = 0;
  virtual void setPatternLevel(unsigned level) = 0;
  // Exports the channel and starts the pattern thread.
  virtual void start() = 0;
  // Asks the pattern thread to end; later hand-overs return at once.
  virtual void stop() = 0;
  // Waits until the pattern thread has switched the output off and ended.
  virtual void turnOff() = 0;
};

class PWM {
 public:
  // The buzzer on `channel` of the PWM chip directory `chipDir`, played by a pattern thread
  // that reads time from `clock` (not owned, as the logger).
  explicit PWM(dbg::Logger& logger,
               std::string chipDir = platform::DevicePath("/sys/class/pwm/pwmchip0"),
               tphalpwm::PWMChannel channel = tphalpwm::PWMChannel::Speaker,
               platform::Clock& clock = platform::DefaultClock());
  // The buzzer over a given controller.
  explicit PWM(std::unique_ptr<controller> c);
  // Closes the buzzer if that has not been done.
  ~PWM();
  PWM(const PWM&) = delete;
  PWM& operator=(const PWM&) = delete;

  // Exports the channel (a failure is logged as a warning) and starts the pattern thread.
  // The other calls wait for that thread, so this comes first; later calls do nothing.
  void Start();

  // Replaces the repeating pattern; it starts at its first step at once.
  void SetPattern(std::vector<PwmSetting> steps);
  // Replaces the repeating pattern by silence.
  void ClearPattern();
  // Plays the steps once at level 100 over the pattern, replacing any one-shot still playing.
  void SetOnce(std::vector<PwmSetting> steps);
  // Sets the level of the repeating pattern in percent (at most 100), heard from the next
  // step the pattern plays.
  void SetPatternLevel(unsigned level);

  // Stops the pattern thread and waits until it has switched the output off and ended.
  // Calls made afterwards return at once and do nothing. Always returns no error.
  helpers::Error Close();

 private:
  std::unique_ptr<controller> c_;
};

}  // namespace halPWM
