// The PWM channels of the board.
#pragma once

#include <string_view>

namespace tphalpwm {

enum class PWMChannel : int {
  Speaker = 0,
  LCDBacklight = 1,
};

// "Speaker", "LCD-Backlight"; "?" for any other value.
std::string_view String(PWMChannel c);

}  // namespace tphalpwm
