// The monitor's buttons and the events they produce.
#pragma once

#include <string>
#include <string_view>

namespace buttons {

enum class ID : int {
  Pwr = 0,
  Up = 1,
  Right = 2,
  Down = 3,
  Left = 4,
  Ok = 5,
  Unassigned = 6,  // a switch without a button
  None = 7,
  PwrLatch = 8,
};

// The name part and the switch label: "Pwr/sw1", "Ok/sw6", "PwrLatch/u309", "None";
// "sw?" for Unassigned and any value that names no button.
std::string String(ID id);

// The name part without its "/": "Pwr", "Up", "Right", "Down", "Left", "Ok", "PwrLatch";
// empty for Unassigned, None and any value that names no button.
std::string_view String2(ID id);

enum class Action : int {
  Press = 0,
  Release = 1,
};

// "press", "release"; "?" for any other value.
std::string_view String(Action a);

// One button event.
struct Event {
  buttons::ID ID = buttons::ID::Pwr;
  Action Type = Action::Press;
  int Duration = 0;  // 0 on the first press event; on repeats the time held so far, ms

  friend bool operator==(const Event&, const Event&) = default;
};

}  // namespace buttons
