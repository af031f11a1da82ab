/*
 * Builds buzzer step lists: a silent step, one switched-on step per configuration entry, and a
 * list repeated into one sequence with a silent spacer step between copies.
 */
#include "internal/ui/sound/steps.hpp"

namespace sound {

Step Silence(helpers::Duration d) {
  return Step{.IsOn = false, .FreqHz = 0, .Level = 0, .Duration = d};
}

Steps FromConfig(const std::vector<tpconfig::PWMSeqData>& entries) {
  Steps steps;
  steps.reserve(entries.size());
  for (const tpconfig::PWMSeqData& e : entries) {
    steps.push_back(
        Step{.IsOn = true, .FreqHz = e.FreqHz, .Level = e.VolumePercnt, .Duration = e.Duration});
  }
  return steps;
}

Steps Repeated(const Steps& list, int count, helpers::Duration spacer) {
  Steps seq;
  if (count <= 0 || list.empty()) {
    return seq;
  }
  // Reserves one slot more per copy than the spacers need: count 3 of a 2-step list reserves 9 and
  // uses 8.
  seq.reserve(static_cast<std::size_t>(count) * (list.size() + 1));
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      seq.push_back(Silence(spacer));
    }
    seq.insert(seq.end(), list.begin(), list.end());
  }
  return seq;
}

}  // namespace sound
