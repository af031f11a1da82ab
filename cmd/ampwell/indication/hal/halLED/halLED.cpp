/*
 * Drives the RGB LED by writing "1" or "0" to each colour's brightness file. turnOff always writes
 * all three to "0"; turnOn calls it first and then lights only the LEDs of the colour. SetStatus
 * and SetColour both go through these two, so status_ changes only after every write succeeded.
 */
#include "cmd/ampwell/indication/hal/halLED/halLED.hpp"

#include <array>
#include <utility>

#include "internal/hal/halDevicefile/halDevicefile.hpp"

namespace halLED {

namespace {

struct lit {
  bool red = false;
  bool green = false;
  bool blue = false;
};

// None and any value outside 1 to 7, such as a cast 8 or -1, fall to the default and light
// nothing.
lit litBy(LEDColour c) {
  switch (c) {
    case LEDColour::Green:
      return {false, true, false};
    case LEDColour::Red:
      return {true, false, false};
    case LEDColour::Blue:
      return {false, false, true};
    case LEDColour::RedGreen:
      return {true, true, false};
    case LEDColour::RedBlue:
      return {true, false, true};
    case LEDColour::GreenBlue:
      return {false, true, true};
    case LEDColour::RedGreenBlue:
      return {true, true, true};
    default:
      return {};
  }
}

constexpr std::string_view kRed = "led-red";
constexpr std::string_view kGreen = "led-green";
constexpr std::string_view kBlue = "led-blue";

}  // namespace

LED::LED(LEDColour colour, LEDStatus status, std::string ledsDir)
    : ledColour_(colour), status_(std::move(status)), ledsDir_(std::move(ledsDir)) {
}

// For example, ledsDir "/sys/class/leds" and "led-red" give "/sys/class/leds/led-red/brightness".
std::string LED::brightness(std::string_view led) const {
  std::string path = ledsDir_;
  path += '/';
  path += led;
  path += "/brightness";
  return path;
}

// Stops at the first failed write and leaves the later LEDs untouched. status_ keeps its old value
// on failure.
helpers::Error LED::turnOff() {
  for (const std::string_view led : {kRed, kGreen, kBlue}) {
    if (auto err = halDevicefile::DeviceFile(brightness(led)).WriteStr(kOff)) {
      return helpers::Errorf("failed to turn off LED: {}", err);
    }
  }
  status_ = LEDStatus(kOff);
  return {};
}

helpers::Error LED::turnOn() {
  // Darkening first ensures no LED of the previous colour stays lit; for example, Red after
  // GreenBlue writes "0" three times and then "1" to red only.
  if (auto err = turnOff()) {
    return helpers::Errorf("failed to turn off LED (in turnon): {}", err);
  }
  const lit l = litBy(ledColour_);
  const std::array<std::pair<bool, std::string_view>, 3> leds{
      {{l.red, kRed}, {l.green, kGreen}, {l.blue, kBlue}}};
  for (const auto& [on, led] : leds) {
    if (!on) {
      continue;
    }
    if (auto err = halDevicefile::DeviceFile(brightness(led)).WriteStr(kOn)) {
      return helpers::Errorf("failed to turn on LED: {}", err);
    }
  }
  status_ = LEDStatus(kOn);
  return {};
}

helpers::Error LED::SetStatus(std::string_view s) {
  // Only exactly "1" lights the LED; "on" or "" darken it.
  auto err = s == kOn ? turnOn() : turnOff();
  if (err) {
    return helpers::Errorf("set status error: {}", err);
  }
  return {};
}

helpers::Error LED::SetColour(LEDColour c) {
  // The colour is stored before any write, so it stays changed even when the write fails.
  ledColour_ = c;
  auto err = status_ == kOn ? turnOn() : turnOff();
  if (err) {
    return helpers::Errorf("failed to set colour: {}", err);
  }
  return {};
}

}  // namespace halLED
