// The rolling window of one channel: the samples of the last maxInterval, oldest first, and
// their figures (count, mean, extremes, combined status flags) over any trailing interval.
#pragma once

#include <deque>

#include "internal/platform/clock.hpp"
#include "internal/sensor/average/result.hpp"
#include "internal/vorrel/protocols/sensorhead/sensorStatus.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace average {

struct sample {
  sensorhead::SensorStatus status{};
  helpers::Time time{};
  float value = 0;
};

// Not safe for concurrent use; the owner serialises the calls.
class Average {
 public:
  // "Now" is the clock's wall time, the time base of the samples' stamps.
  explicit Average(helpers::Duration maxInterval,
                   const platform::Clock& clock = platform::DefaultClock())
      : maxInterval_(maxInterval), clock_(&clock) {}

  // Ages out the samples older than now - maxInterval, empties the window when it holds
  // more than ten samples per second of retention, then stores the sample when t is newer
  // than now - maxInterval. Times are not checked for order.
  void AddValue(float value, helpers::Time t, sensorhead::SensorStatus status);

  // The figures over the newest samples whose time is after now - interval, walking back
  // from the newest and stopping at the first that is not. All zero when there is none.
  Result Results(helpers::Duration interval) const;

  // The time of the oldest sample held; the zero time when the window is empty.
  helpers::Time FirstSampleTime() const;

 private:
  helpers::Duration maxInterval_;
  std::deque<sample> samples_;  // in the order added, oldest first
  const platform::Clock* clock_;
};

// An empty window that keeps maxInterval of samples.
Average New(helpers::Duration maxInterval, const platform::Clock& clock = platform::DefaultClock());

}  // namespace average
