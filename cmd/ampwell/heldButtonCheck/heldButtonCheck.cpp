/*
 * Keeps each watched button's state and the steady time of the last press under one mutex, so edge
 * events and queries can come from different threads.
 */
#include "cmd/ampwell/heldButtonCheck/heldButtonCheck.hpp"

#include <utility>

namespace heldButtonCheck {

HeldButtonCheck::HeldButtonCheck(std::map<buttons::ID, bool> buttonPressStates,
                                 helpers::Duration minDuration, const platform::Clock& clock)
    : minDuration_(minDuration), clock_(clock), buttonPressStates_(std::move(buttonPressStates)) {
}

void HeldButtonCheck::PressEvent(const inputs::Event& event) {
  std::lock_guard lock(m_);
  switch (event.SignalDirection) {
    case inputs::Direction::Falling:
      // operator[] inserts an ID not yet in the map, so from then on that button is part of the
      // set that must be down.
      buttonPressStates_[event.ID] = true;
      // Steady time: a change of the wall clock neither fires nor delays the check.
      lastPressTime_ = clock_.Steady();
      break;
    case inputs::Direction::Rising:
      buttonPressStates_[event.ID] = false;
      break;
  }
}

bool HeldButtonCheck::HeldForMinimumTime() const {
  std::lock_guard lock(m_);
  // With no buttons there is nothing to hold, so the answer is never true.
  if (buttonPressStates_.empty()) {
    return false;
  }
  for (const auto& [id, pressed] : buttonPressStates_) {
    if (!pressed) {
      return false;
    }
  }
  // When no press has been recorded yet, the answer is true at once if every button started down.
  return !lastPressTime_ || clock_.Steady() - *lastPressTime_ >= minDuration_;
}

}  // namespace heldButtonCheck
