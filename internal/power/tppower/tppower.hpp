// The shared types of the power-state view.
#pragma once

#include <string>

namespace tppower {

// Which parts of the power status count towards a change when PowerState compares it with
// what a caller was last shown.
enum class PwrParamsForChange : int {
  // No change detection: the status comes back with both flags false.
  None = 0,
  // The discrete status and the rounded remaining time.
  StatusAndTime = 1,
  // As StatusAndTime, and also current, voltage, average power and temperature.
  All = 2,
};

// The value as a decimal number ("0", "1", "2"), as a plain integer would print.
std::string String(PwrParamsForChange p);

}  // namespace tppower
