// The selector of the buzzer's repeating pattern.
//
// Each of the patterns Alarm, Warning and Chirp has a stored step list and an enabled flag.
// Of the enabled ones the first in the order Alarm, Warning, Chirp is played; with none
// enabled the pattern is cleared. The driver hears only of changes of that choice: a pattern
// that plays is not restarted, and a list stored for it meanwhile is sent only when it is
// chosen anew. PatternType None and values outside the enumeration are never played:
// enabling, disabling or storing them changes nothing.
//
// Not safe for concurrent use: its owner calls it from the UI thread only.
#pragma once

#include <array>
#include <cstddef>

#include "internal/ui/sound/patternType.hpp"
#include "internal/ui/sound/steps.hpp"

namespace sound {

// Where the chosen pattern goes (the buzzer driver).
class patternSetter {
 public:
  virtual ~patternSetter() = default;
  // Replaces the repeating pattern by silence.
  virtual void ClearPattern() = 0;
  // Replaces the repeating pattern; it plays from its first step.
  virtual void SetPattern(Steps steps) = 0;
};

class repeatingPattern {
 public:
  // Nothing stored, nothing enabled, nothing sent. The setter is not owned and must
  // outlive the selector.
  explicit repeatingPattern(patternSetter& setter) : setter_(setter) {}

  // Stores the list of a pattern; nothing is played.
  void setPattern(PatternType type, Steps steps);
  // Marks a pattern enabled / disabled and sends the choice when it changed.
  void enable(PatternType type);
  void disable(PatternType type);

  // The pattern last handed to the driver; None when cleared or never set.
  PatternType current() const { return current_; }

 private:
  static constexpr std::size_t kPlayable = 3;  // Alarm, Warning, Chirp

  void setEnabled(PatternType type, bool on);
  void updateTone();

  patternSetter& setter_;
  std::array<Steps, kPlayable> patterns_{};
  std::array<bool, kPlayable> enabled_{};
  PatternType current_ = PatternType::None;
};

}  // namespace sound
