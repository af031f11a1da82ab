/*
 * Keeps one channel's samples in a deque in the order they arrive and reduces its newest part to
 * figures. AddValue trims the front against the clock's now minus the retention before it appends,
 * so the deque stays close to time order. Results walks the deque from the back and stops at the
 * first sample that is not newer than its cutoff. Both read the injected clock, so the results
 * shrink as time passes even when no new samples come in.
 */
#include "internal/sensor/average/average.hpp"

#include <chrono>
#include <cstddef>
#include <limits>

#include "vorrel/helpers/saturating.hpp"

namespace average {
namespace {

// ORs each flag, so a flag set on any sample stays set in the combined status.
void addFlags(sensorhead::SensorStatus& to, const sensorhead::SensorStatus& from) {
  to.IsSensorFailed = to.IsSensorFailed || from.IsSensorFailed;
  to.IsSensorAging = to.IsSensorAging || from.IsSensorAging;
  to.IsWarmingUp = to.IsWarmingUp || from.IsWarmingUp;
  to.IsZeroCalibration = to.IsZeroCalibration || from.IsZeroCalibration;
  to.IsCalibration = to.IsCalibration || from.IsCalibration;
  to.IsStandby = to.IsStandby || from.IsStandby;
}

}  // namespace

void Average::AddValue(float value, helpers::Time t, sensorhead::SensorStatus status) {
  const helpers::Time cutoff = helpers::SaturatingSub(clock_->Now(), maxInterval_);
  // Trimming stops at the first sample that is not older than the cutoff, so an old sample sitting
  // behind a newer stamp stays held.
  while (!samples_.empty() && samples_.front().time < cutoff) {
    samples_.pop_front();
  }
  // A window far fuller than one sample every tenth of a second means the stamps went
  // wrong; it starts afresh.
  const auto limit = std::chrono::duration_cast<std::chrono::seconds>(maxInterval_).count() * 10;
  // The count is in whole seconds, so 300 s of retention gives a limit of 3000. A size of 3001
  // clears the whole deque before this sample is added.
  if (static_cast<long long>(samples_.size()) > limit) {
    samples_.clear();
  }
  // A stamp equal to the cutoff is dropped, the same strict comparison that Results uses.
  if (t > cutoff) {
    samples_.push_back(sample{status, t, value});
  }
}

Result Average::Results(helpers::Duration interval) const {
  const helpers::Time cutoff = helpers::SaturatingSub(clock_->Now(), interval);
  int count = 0;
  double sum = 0;
  float max = std::numeric_limits<float>::lowest();
  float min = std::numeric_limits<float>::max();
  sensorhead::SensorStatus status{};
  // Newest first; the walk ends at the first sample at or before the cutoff, even when newer ones
  // lie behind it.
  for (auto it = samples_.rbegin(); it != samples_.rend() && it->time > cutoff; ++it) {
    ++count;
    sum += static_cast<double>(it->value);
    if (it->value > max) max = it->value;
    if (it->value < min) min = it->value;
    addFlags(status, it->status);
  }
  // Without this return the untouched extremes would stay at the float limits and the mean would
  // divide by zero.
  if (count == 0) {
    return Result{};
  }
  return Result{
      .SampleCount = count,
      .Average = static_cast<float>(sum / count),
      .Max = max,
      .Min = min,
      .Status = status,
  };
}

helpers::Time Average::FirstSampleTime() const {
  return samples_.empty() ? helpers::kZeroTime : samples_.front().time;
}

Average New(helpers::Duration maxInterval, const platform::Clock& clock) {
  return Average(maxInterval, clock);
}

}  // namespace average
