/*
 * Gives each board PWM channel a fixed display name.
 */
#include "internal/hal/halPWM/tphalpwm/tphalpwm.hpp"

namespace tphalpwm {

std::string_view String(PWMChannel c) {
  switch (c) {
    case PWMChannel::Speaker:
      return "Speaker";
    case PWMChannel::LCDBacklight:
      return "LCD-Backlight";
  }
  // Values outside the enum reach this line after the switch.
  return "?";
}

}  // namespace tphalpwm
