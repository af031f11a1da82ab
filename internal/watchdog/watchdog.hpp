// The service watchdog: readiness at construction, then a keep-alive to the service manager
// only after every registered participant thread has checked in since the previous one, so a
// hung thread stops the keep-alives and the service manager restarts the service.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "internal/watchdog/notifier.hpp"
#include "vorrel/helpers/boundedQueue.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"

namespace watchdog {

class Watchdog;

// One thread watched by the watchdog. Lives as long as its watchdog.
class Participant {
 public:
  Participant(const Participant&) = delete;
  Participant& operator=(const Participant&) = delete;

  // Checks in: restarts the wake deadline and leaves a token for the keep-alive thread.
  // Never blocks; a token left while the previous one is still there is dropped.
  void Feed();

  // When the participant should check in at the latest if nothing else wakes it: its last
  // check-in (or its creation) plus MinimumWakeup(). For threads that block on other events.
  platform::SteadyTime NextWake() const;
  // Half the service watchdog interval.
  helpers::Duration MinimumWakeup() const;

  const std::string& Name() const { return name_; }

 private:
  friend class Watchdog;
  Participant(std::string name, Watchdog& wd);

  const std::string name_;
  Watchdog& wd_;
  // The last check-in on the watchdog's steady clock, in nanoseconds.
  std::atomic<platform::SteadyTime::rep> lastCheckIn_;
  helpers::BoundedQueue<char> feedChannel_{1};
};

class Watchdog {
 public:
  // Sends the readiness notice, then reads the service watchdog interval. Fails with
  // "watchdog requires a logger and a notifier" when either is missing, with the notifier's
  // error, or with "watchdog not enabled on OS" when the interval is zero. The logger, the
  // notifier and the clock are not owned and must outlive the watchdog.
  static helpers::Result<std::unique_ptr<Watchdog>> New(
      dbg::Logger* logger, Notifier* notifier, platform::Clock& clock = platform::DefaultClock());

  // Stops the keep-alive thread if it runs; sends no stopping notice (that is Close's job).
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // The participant of that name, created on first use.
  Participant& Add(std::string_view name);

  // Starts the keep-alive thread (once; later calls, and calls after Close, do nothing).
  // Always returns no error.
  helpers::Error Run();

  // Stops and joins the keep-alive thread, then sends the stopping notice and returns its
  // result.
  helpers::Error Close();
  helpers::Error Stop() { return Close(); }

  helpers::Duration MinimumWakeup() const { return minimumWakeup_; }

 private:
  friend class Participant;
  Watchdog(dbg::Logger& logger, Notifier& notify, platform::Clock& clock, helpers::Duration wakeup);

  // The check-in of one participant.
  void feed(Participant& p);
  // The keep-alive thread.
  void keepAlive(std::stop_token stop);
  std::vector<Participant*> participants() const;
  // Takes the thread out (under the lock) and stops and joins it.
  void stopThread();

  dbg::Logger& logger_;
  const helpers::Duration minimumWakeup_;
  Notifier& notify_;
  platform::Clock& clock_;

  mutable std::mutex channelsM_;  // guards channels_
  std::map<std::string, std::unique_ptr<Participant>, std::less<>> channels_;

  std::mutex threadM_;  // guards thread_ and closed_
  std::jthread thread_;
  bool closed_ = false;
};

}  // namespace watchdog
