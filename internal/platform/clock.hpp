// Injectable time: steady time for intervals and time-outs, wall time for stamps.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "vorrel/helpers/timeText.hpp"

namespace platform {

using SteadyTime = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time, for intervals.
  virtual SteadyTime Steady() const = 0;
  // Wall-clock time, for stamps.
  virtual helpers::Time Now() const = 0;
  // Waits for the duration or until stop is requested; false when stopped.
  virtual bool SleepFor(std::chrono::nanoseconds d, std::stop_token stop = {}) = 0;
};

// The machine's clocks.
class SystemClock final : public Clock {
 public:
  SteadyTime Steady() const override { return std::chrono::steady_clock::now(); }
  helpers::Time Now() const override { return std::chrono::system_clock::now(); }
  bool SleepFor(std::chrono::nanoseconds d, std::stop_token stop = {}) override;
};

// The process-wide system clock.
Clock& DefaultClock();

}  // namespace platform
