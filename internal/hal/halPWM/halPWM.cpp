/*
 * Gives the public buzzer calls a thin front that forwards each one to a controller. The default
 * constructor builds a control over a pwmDriver for the chip directory and channel. Close stops
 * the thread and then waits for it, and the destructor calls Close again; the second call does
 * nothing.
 */
#include "internal/hal/halPWM/halPWM.hpp"

#include <utility>

#include "internal/hal/halPWM/control.hpp"
#include "internal/hal/halPWM/pwmDriver.hpp"

namespace halPWM {

PWM::PWM(dbg::Logger& logger, std::string chipDir, tphalpwm::PWMChannel channel,
         platform::Clock& clock)
    : c_(std::make_unique<control>(std::make_unique<pwmDriver>(std::move(chipDir), channel), logger,
                                   clock)) {
}

PWM::PWM(std::unique_ptr<controller> c) : c_(std::move(c)) {
}

PWM::~PWM() {
  Close();
}

void PWM::Start() {
  c_->start();
}

void PWM::SetPattern(std::vector<PwmSetting> steps) {
  c_->setPattern(std::move(steps));
}

void PWM::ClearPattern() {
  // An empty step list is the pattern the player treats as silence with no deadline.
  c_->setPattern({});
}

void PWM::SetOnce(std::vector<PwmSetting> steps) {
  c_->setOnce(std::move(steps));
}

void PWM::SetPatternLevel(unsigned level) {
  c_->setPatternLevel(level);  // limited to 100 where it is stored
}

helpers::Error PWM::Close() {
  c_->stop();
  c_->turnOff();
  return {};
}

}  // namespace halPWM
