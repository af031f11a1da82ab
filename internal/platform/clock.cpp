#include "internal/platform/clock.hpp"

#include "vorrel/helpers/saturating.hpp"

namespace platform {

bool SystemClock::SleepFor(std::chrono::nanoseconds d, std::stop_token stop) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // wait_for would add d to the clock unchecked; a duration too long to add sleeps until
  // the clock's last instant.
  cv.wait_until(lock, stop, helpers::SaturatingAdd(std::chrono::steady_clock::now(), d),
                [] { return false; });
  return !stop.stop_requested();
}

Clock& DefaultClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace platform
