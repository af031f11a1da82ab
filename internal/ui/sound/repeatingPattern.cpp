/*
 * Stores a step list and an enabled flag per playable pattern, indexed by enum value, and after
 * every enable or disable picks the first enabled slot, calling the setter only when that choice
 * differs from the last one sent.
 */
#include "internal/ui/sound/repeatingPattern.hpp"

#include <optional>
#include <utility>

namespace sound {

namespace {

// The slot of a playable pattern; none for None and for values outside the enumeration.
std::optional<std::size_t> slotOf(PatternType type) {
  // The slot equals the enum value, so array order is priority order; any value not listed,
  // negative ones included, gets no slot.
  switch (type) {
    case PatternType::Alarm:
    case PatternType::Warning:
    case PatternType::Chirp:
      return static_cast<std::size_t>(type);
    case PatternType::None:
      break;
  }
  return std::nullopt;
}

}  // namespace

void repeatingPattern::setPattern(PatternType type, Steps steps) {
  if (const auto slot = slotOf(type)) {
    patterns_[*slot] = std::move(steps);
  }
}

void repeatingPattern::enable(PatternType type) {
  setEnabled(type, true);
}

void repeatingPattern::disable(PatternType type) {
  setEnabled(type, false);
}

void repeatingPattern::setEnabled(PatternType type, bool on) {
  if (const auto slot = slotOf(type)) {
    enabled_[*slot] = on;
  }
  updateTone();
}

void repeatingPattern::updateTone() {
  PatternType chosen = PatternType::None;
  for (std::size_t i = 0; i < kPlayable; ++i) {
    if (enabled_[i]) {
      chosen = static_cast<PatternType>(i);
      break;
    }
  }
  // An unchanged choice sends nothing, so a list replaced while its pattern plays waits until it
  // is chosen again.
  if (chosen == current_) {
    return;
  }
  current_ = chosen;
  if (chosen == PatternType::None) {
    setter_.ClearPattern();
    return;
  }
  setter_.SetPattern(patterns_[static_cast<std::size_t>(chosen)]);
}

}  // namespace sound
