// A clock that moves only when told to, for tests, benchmarks and fuzz programs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stop_token>

#include "internal/platform/clock.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace testsupport {

// A clock that moves only when told to. SleepFor advances it at once, so loops that sleep
// run at full speed in tests. Safe to use from several threads.
class FakeClock final : public platform::Clock {
 public:
  explicit FakeClock(helpers::Time wall = helpers::Time{std::chrono::seconds{1'700'000'000}})
      : wall_(wall.time_since_epoch().count()) {}

  platform::SteadyTime Steady() const override {
    return platform::SteadyTime{std::chrono::nanoseconds{steady_.load()}};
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

}  // namespace testsupport
