// Loggers with a rate limit.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "internal/platform/clock.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"

namespace loggers {

// The error of TryLog without a log function.
inline constexpr const char* kNilCallbackMessage = "MinIntervalLogger error: callback is nil";

// Hands every value to a log function together with whether the minimum interval has passed
// since the last time it had (the first call counts as passed). The function decides what
// to do with values inside the interval. An interval of 0 never counts as passed.
template <typename T>
class MinIntervalLogger {
 public:
  using LogFunction = std::function<void(bool intervalElapsed, const T& value)>;

  MinIntervalLogger(helpers::Duration minimumLogInterval, LogFunction logFunction,
                    const platform::Clock& clock = platform::DefaultClock())
      : minimumLogInterval_(minimumLogInterval),
        logFunction_(std::move(logFunction)),
        clock_(clock) {}

  // Calls the log function with (elapsed, value); when elapsed the interval starts again.
  // Error only without a log function.
  helpers::Error TryLog(const T& value) {
    if (!logFunction_) {
      return helpers::Error::New(kNilCallbackMessage);
    }
    bool elapsed = false;
    {
      std::lock_guard lock(m_);
      const platform::SteadyTime now = clock_.Steady();
      elapsed = minimumLogInterval_ != helpers::Duration::zero() &&
                (!lastLogTime_ || now - *lastLogTime_ >= minimumLogInterval_);
      if (elapsed) {
        lastLogTime_ = now;
      }
    }
    logFunction_(elapsed, value);
    return {};
  }

  // Forgets the last log time, so the next call counts as elapsed.
  void Reset() {
    std::lock_guard lock(m_);
    lastLogTime_.reset();
  }

 private:
  const helpers::Duration minimumLogInterval_;
  const LogFunction logFunction_;
  const platform::Clock& clock_;

  std::mutex m_;                                     // guards lastLogTime_
  std::optional<platform::SteadyTime> lastLogTime_;  // none until the first elapsed call
};

}  // namespace loggers
