// Whether a set of buttons has been held down together for a minimum time.
#pragma once

#include <map>
#include <mutex>
#include <optional>

#include "internal/domain/buttons/buttons.hpp"
#include "internal/hal/halGPIO/inputs/inputs.hpp"
#include "internal/platform/clock.hpp"
#include "vorrel/helpers/duration.hpp"

namespace heldButtonCheck {

// Records presses and releases from the GPIO edge handler and answers, from another
// thread, whether every watched button is down and has been for minDuration since the last
// press of any of them. Safe to use from several threads.
class HeldButtonCheck {
 public:
  // buttonPressStates: the watched buttons and whether each is down now.
  HeldButtonCheck(std::map<buttons::ID, bool> buttonPressStates, helpers::Duration minDuration,
                  const platform::Clock& clock = platform::DefaultClock());

  // A falling edge (press) marks the button down and restarts the time; a rising edge
  // (release) marks it up; other directions change nothing. A button not watched so far is
  // recorded too, and from then on takes part.
  void PressEvent(const inputs::Event& event);

  // False when no button is watched or any is up; otherwise whether minDuration has passed
  // since the last press.
  bool HeldForMinimumTime() const;

 private:
  const helpers::Duration minDuration_;
  const platform::Clock& clock_;

  mutable std::mutex m_;  // guards the fields below
  std::map<buttons::ID, bool> buttonPressStates_;
  std::optional<platform::SteadyTime> lastPressTime_;  // none before the first press
};

}  // namespace heldButtonCheck
