// The client's state as the main loop sees it: the store, the silence rules, Stop.
#include "internal/upgrade/swupdate/upgradeProgress.hpp"

#include <utility>

namespace swupdate {

using State = tpupgrade::UpgradeState;

// lastState_ keeps its initial Done here, so IsRunning answers false until Start.
UpgradeProgress::UpgradeProgress(dbg::Logger& logger, std::string socketPath, Options opts)
    : logger_(logger),
      socketPath_(std::move(socketPath)),
      clock_(opts.Clock != nullptr ? *opts.Clock : platform::DefaultClock()),
      retryInterval_(opts.RetryInterval),
      maxResponseTime_(opts.MaxResponseTime) {
}

UpgradeProgress::~UpgradeProgress() {
  Stop();
}

bool UpgradeProgress::IsRunning() const {
  std::lock_guard lock(mutex_);
  return lastState_ != State::Done;
}

// The reader is joined before mutex_ is taken, because the reader's handOver locks mutex_ and
// holding it across the join could deadlock. Clearing hasReport_ drops a waiting report.
void UpgradeProgress::Stop() {
  std::lock_guard threadLock(threadMutex_);
  stopReader();
  std::lock_guard lock(mutex_);
  lastState_ = State::Done;
  hasReport_ = false;
}

void UpgradeProgress::stopReader() {
  if (reader_.joinable()) {
    reader_.request_stop();
    reader_.join();
  }
  reader_ = std::jthread();
}

bool UpgradeProgress::handOver(const ProgressReport& report, const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  // A report of the same status replaces the waiting one without waiting. The wait answers false
  // when a stop is requested before Update takes the waiting report.
  if (hasReport_ && report_.msg.Status != report.msg.Status) {
    if (!taken_.wait(lock, stop, [this] { return !hasReport_; })) {
      return false;  // stopped while waiting
    }
  }
  report_ = report;
  hasReport_ = true;
  return true;
}

std::optional<tpupgrade::UpgradeProgress> UpgradeProgress::Update() {
  std::lock_guard lock(mutex_);
  const platform::SteadyTime now = clock_.Steady();
  if (hasReport_) {
    hasReport_ = false;
    // Wakes a reader blocked in handOver with a report of another status.
    taken_.notify_all();
    tpupgrade::UpgradeProgress record = ToRecord(report_.msg);
    lastState_ = record.State;
    // The limit runs from this call, not from when the report was decoded.
    timeout_ = now + maxResponseTime_;
    return record;
  }
  if (now < timeout_ || lastState_ == State::Done) {
    return std::nullopt;
  }
  // For example, InProgress silent past the limit gives Failed. At the next call timeout_ is
  // unchanged, so Failed turns into Done.
  lastState_ = (lastState_ == State::Failed || lastState_ == State::Successful) ? State::Done
                                                                                : State::Failed;
  tpupgrade::UpgradeProgress record;
  record.State = lastState_;
  return record;
}

}  // namespace swupdate
