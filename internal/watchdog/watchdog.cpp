/*
 * Sends the keep-alive to the service manager only after every registered participant has checked
 * in since the previous one. New sends readiness, reads the interval and keeps half of it as the
 * minimum wakeup. Each Participant::Feed stamps its check-in time and leaves one token in a
 * single-slot queue. The thread started by Run sends a keep-alive, then blocks popping one token
 * from each participant in name order. Close and the destructor share stopThread, which moves the
 * thread out under threadM_ and stops and joins it outside the lock.
 */
#include "internal/watchdog/watchdog.hpp"

#include <utility>

#include "vorrel/helpers/saturating.hpp"

namespace watchdog {

Participant::Participant(std::string name, Watchdog& wd)
    : name_(std::move(name)), wd_(wd), lastCheckIn_(wd.clock_.Steady().time_since_epoch().count()) {
}

void Participant::Feed() {
  wd_.feed(*this);
}

platform::SteadyTime Participant::NextWake() const {
  // Rebuilds a time point from the stored nanosecond count and adds minimumWakeup_ to it.
  return helpers::SaturatingAdd(
      platform::SteadyTime{platform::SteadyTime::duration{lastCheckIn_.load()}},
      wd_.minimumWakeup_);
}

helpers::Duration Participant::MinimumWakeup() const {
  return wd_.minimumWakeup_;
}

helpers::Result<std::unique_ptr<Watchdog>> Watchdog::New(dbg::Logger* logger, Notifier* notifier,
                                                         platform::Clock& clock) {
  if (logger == nullptr || notifier == nullptr) {
    return helpers::Fail(helpers::Error::New("watchdog requires a logger and a notifier"));
  }
  // Readiness goes out before the interval is examined.
  if (auto err = notifier->Ready()) {
    return helpers::Fail(err);
  }
  auto interval = notifier->StartWatch();
  if (!interval) {
    return helpers::Fail(interval.error());
  }
  // A zero interval is how the notifier reports that no watchdog is configured.
  if (*interval == helpers::Duration::zero()) {
    return helpers::Fail(helpers::Error::New("watchdog not enabled on OS"));
  }
  logger->Info("Enable watchdog with window", *interval);
  // Integer halving: 30s gives 15s, 3ns gives 1ns. The constructor is private, so `new` is used
  // instead of make_unique.
  return std::unique_ptr<Watchdog>(new Watchdog(*logger, *notifier, clock, *interval / 2));
}

Watchdog::Watchdog(dbg::Logger& logger, Notifier& notify, platform::Clock& clock,
                   helpers::Duration wakeup)
    : logger_(logger), minimumWakeup_(wakeup), notify_(notify), clock_(clock) {
}

Watchdog::~Watchdog() {
  stopThread();
}

Participant& Watchdog::Add(std::string_view name) {
  std::lock_guard lock(channelsM_);
  auto it = channels_.find(name);
  if (it == channels_.end()) {
    // Only a new name inserts; an existing participant comes back unchanged. The unique_ptr keeps
    // each Participant's address fixed while the map grows.
    it = channels_
             .emplace(std::string(name),
                      std::unique_ptr<Participant>(new Participant(std::string(name), *this)))
             .first;
  }
  return *it->second;
}

helpers::Error Watchdog::Run() {
  std::lock_guard lock(threadM_);
  // closed_ stops Run from starting a thread again after Close or the destructor.
  if (!closed_ && !thread_.joinable()) {
    thread_ = std::jthread([this](std::stop_token stop) { keepAlive(stop); });
  }
  return {};
}

helpers::Error Watchdog::Close() {
  logger_.Info("Disable watchdog");
  stopThread();
  return notify_.StopWatch();
}

void Watchdog::stopThread() {
  std::jthread thread;
  {
    std::lock_guard lock(threadM_);
    closed_ = true;
    thread = std::move(thread_);
  }
  // The join happens outside threadM_, so a concurrent Run never waits on the finishing thread.
  if (thread.joinable()) {
    thread.request_stop();
    thread.join();
  }
}

void Watchdog::feed(Participant& p) {
  // lastCheckIn_ is atomic, so NextWake can read it from another thread without a lock.
  p.lastCheckIn_ = clock_.Steady().time_since_epoch().count();
  logger_.Trace("watchdog fed by", p.name_);
  // The capacity-1 queue holds at most one token; the character's value is never read.
  p.feedChannel_.TryPush('\0');
}

std::vector<Participant*> Watchdog::participants() const {
  // The snapshot is copied under the lock, so the thread blocks on tokens without holding
  // channelsM_, and Add stays usable.
  std::lock_guard lock(channelsM_);
  std::vector<Participant*> out;
  out.reserve(channels_.size());
  for (const auto& [name, p] : channels_) {
    out.push_back(p.get());
  }
  return out;
}

void Watchdog::keepAlive(std::stop_token stop) {
  while (!stop.stop_requested()) {
    // A failed keep-alive is logged without its error text, and the loop goes on.
    if (notify_.Feed()) {
      logger_.Error("Failed to kick the systemd watchdog");
    }
    const std::vector<Participant*> watched = participants();
    if (watched.empty()) {
      // Nothing to wait for: pace the keep-alives instead of sending them back to back.
      if (!clock_.SleepFor(minimumWakeup_, stop)) {
        return;
      }
      continue;
    }
    for (Participant* p : watched) {
      logger_.Trace("watchdog wait for checkin from", p->name_);
      // Blocks until this participant's token arrives; a false result means a stop was requested,
      // and the thread ends.
      if (!p->feedChannel_.Pop(stop)) {
        return;  // stopped
      }
      logger_.Trace("watchdog heard from", p->name_);
    }
  }
}

}  // namespace watchdog
