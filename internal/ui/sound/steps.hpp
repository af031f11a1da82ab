// The step lists of the buzzer's sounds: one step, the conversion of the configuration's
// step lists, and the repetition of a list into one one-shot sequence.
//
// Plain values and pure functions; safe to use from any thread.
#pragma once

#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "vorrel/helpers/duration.hpp"

namespace sound {

// One step of a sound, as the buzzer driver plays it (the driver adapter hands it over to
// the driver's own step type field by field).
struct Step {
  bool IsOn = false;
  unsigned FreqHz = 0;           // Hz
  unsigned Level = 0;            // volume, percent
  helpers::Duration Duration{};  // how long the step lasts

  friend bool operator==(const Step&, const Step&) = default;
};

using Steps = std::vector<Step>;

// A silent step of duration d: off, 0 Hz, level 0.
Step Silence(helpers::Duration d);

// One step per configured entry, each switched on; an entry of volume 0 is a pause because
// it is silent, not because it is off.
Steps FromConfig(const std::vector<tpconfig::PWMSeqData>& entries);

// The list played count times as one sequence: the list, then count - 1 times a silent
// spacer step followed by the list again. Empty when count is 0 or less or the list is
// empty.
Steps Repeated(const Steps& list, int count, helpers::Duration spacer);

}  // namespace sound
