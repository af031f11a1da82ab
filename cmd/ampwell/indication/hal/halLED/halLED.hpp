// The unit's RGB LED: which of the red, green and blue LEDs are lit, through their sysfs
// "brightness" files ("1" on, "0" off). The files belong to the kernel and are never created.
#pragma once

#include <string>
#include <string_view>

#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/errors.hpp"

namespace halLED {

// The LEDs lit: 0 none, 1 green, 2 red, 3 blue, 4 red and green, 5 red and blue, 6 green and
// blue, 7 all three. Any other value lights none.
enum class LEDColour : int {
  None = 0,
  Green = 1,
  Red = 2,
  Blue = 3,
  RedGreen = 4,
  RedBlue = 5,
  GreenBlue = 6,
  RedGreenBlue = 7,
};

// "1" lit, "0" dark.
using LEDStatus = std::string;
inline constexpr std::string_view kOn = "1";
inline constexpr std::string_view kOff = "0";

class LED {
 public:
  // The LED directories (led-red, led-green, led-blue) are under `ledsDir`. Nothing is
  // written here.
  explicit LED(LEDColour colour, LEDStatus status,
               std::string ledsDir = platform::DevicePath("/sys/class/leds"));

  // "1" lights the LEDs of the colour, anything else darkens all three.
  // Error: set status error: <turn-on or turn-off error>
  helpers::Error SetStatus(std::string_view s);
  // Stores the colour and shows it when the LED is lit (else darkens all three).
  // Error: failed to set colour: <turn-on or turn-off error>
  helpers::Error SetColour(LEDColour c);

  LEDColour Colour() const { return ledColour_; }
  const LEDStatus& Status() const { return status_; }

 private:
  // Darkens all three, then lights those of the colour in the order red, green, blue.
  // Errors: failed to turn off LED (in turnon): <...>; failed to turn on LED: <...>
  helpers::Error turnOn();
  // Writes "0" to red, green and blue, stopping at the first failure.
  // Error: failed to turn off LED: <write error>
  helpers::Error turnOff();
  std::string brightness(std::string_view led) const;

  LEDColour ledColour_;
  LEDStatus status_;
  std::string ledsDir_;
};

}  // namespace halLED
