// Injectable time: steady time for intervals and time-outs, wall time for stamps.
#pragma once

#include <atomic>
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

// A clock that moves only when told to. SleepFor advances it at once, so loops that sleep
// run at full speed in tests. Safe to use from several threads.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(helpers::Time wall = helpers::Time{std::chrono::seconds{1'700'000'000}})
      : wall_(wall.time_since_epoch().count()) {}

  SteadyTime Steady() const override {
    return SteadyTime{std::chrono::nanoseconds{steady_.load()}};
  }
  helpers::Time Now() const override {
    return helpers::Time{std::chrono::nanoseconds{wall_.load()}};
  }
  bool SleepFor(std::chrono::nanoseconds d, std::stop_token stop = {}) override {
    if (stop.stop_requested()) {
      return false;
    }
    Advance(d);
    return true;
  }

  // Moves both clocks forward.
  void Advance(std::chrono::nanoseconds d) {
    steady_ += d.count();
    wall_ += d.count();
  }
  // Sets the wall clock alone (as when the system time is changed); steady time goes on.
  void SetWall(helpers::Time t) { wall_ = t.time_since_epoch().count(); }

 private:
  std::atomic<std::int64_t> steady_{1'000'000'000};
  std::atomic<std::int64_t> wall_;
};

}  // namespace platform
