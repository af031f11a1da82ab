#include "internal/platform/clock.hpp"

namespace platform {

bool SystemClock::SleepFor(std::chrono::nanoseconds d, std::stop_token stop) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  cv.wait_for(lock, stop, d, [] { return false; });
  return !stop.stop_requested();
}

Clock& DefaultClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace platform
