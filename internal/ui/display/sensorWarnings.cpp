/*
 * Turns each display snapshot into sensor-warning pop-ups. channelProblem picks one problem text
 * per channel. sensorErrors compares those texts with the previous snapshot's and reports the
 * channels whose problem appeared, changed or went. sensWarningPopup then withdraws the gone ones
 * from the pop-up queue and queues the raised ones, keyed by channel name. sensorErrors keeps the
 * last snapshot, so update must see the snapshots in order.
 */
#include "internal/ui/display/sensorWarnings.hpp"

#include <algorithm>

#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "vorrel/helpers/errors.hpp"

namespace display {
namespace {

using Details = std::vector<tpdisplay::DisplayDetail>;

queueKey warningKey(const std::string& channel) {
  // There is one key per channel name, so a later queuing for the same channel reaches the same
  // entry.
  return queueKey{.screen = tpdisplay::ScreenMode::WarningPopup, .id = channel};
}

// The problem of every channel; none for a snapshot with a head error.
std::vector<std::string> problemsOf(const tpdisplay::SensorDisplayData& d) {
  // Sized to the channels in both cases, so the empty problems of a head-error snapshot still line
  // up index by index.
  std::vector<std::string> out(d.DispData.size());
  if (!d.Err) {
    std::ranges::transform(d.DispData, out.begin(), channelProblem);
  }
  return out;
}

// Compares names in order, so a reorder, an added channel or a rename counts as a different list.
bool sameChannels(const Details& a, const Details& b) {
  return std::ranges::equal(
      a, b, [](const tpdisplay::DisplayDetail& x, const tpdisplay::DisplayDetail& y) {
        return x.Name == y.Name;
      });
}

void raiseAll(const tpdisplay::SensorDisplayData& d, const std::vector<std::string>& problems,
              sensorWarningChanges& out) {
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (!problems[i].empty()) {
      out.raised.push_back({d.DispData[i].Name, d.DispData[i].DisplayName, problems[i]});
    }
  }
}

void clearAll(const tpdisplay::SensorDisplayData& d, const std::vector<std::string>& problems,
              sensorWarningChanges& out) {
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (!problems[i].empty()) {
      out.cleared.push_back(d.DispData[i].Name);
    }
  }
}

}  // namespace

std::string channelProblem(const tpdisplay::DisplayDetail& ch) {
  // Only the "no values yet" error is ignored, matched through helpers::Is so a wrapped one counts
  // too. Any other error outranks the status flags.
  if (ch.Error && !helpers::Is(ch.Error, tpsensor::ErrNoValuesYet)) {
    return ch.Error.Message();
  }
  if (ch.Status.IsSensorFailed) {
    return "Failed. Please Replace";
  }
  if (ch.Status.IsSensorAging) {
    return "Aging. Consider Replacing";
  }
  return "";
}

sensorWarningChanges sensorErrors::update(const tpdisplay::SensorDisplayData& next) {
  sensorWarningChanges out;
  const std::vector<std::string> now = problemsOf(next);
  // This is the first snapshot, or the previous one had a head error and so no problems: every
  // problem now present is new.
  if (!prev_ || prev_->Err) {
    raiseAll(next, now, out);
  } else {
    const std::vector<std::string> before = problemsOf(*prev_);
    // When the two lists cannot be matched by index, every old problem is withdrawn and every new
    // one raised. A head error now raises nothing, since its problems are all empty.
    if (next.Err || !sameChannels(prev_->DispData, next.DispData)) {
      clearAll(*prev_, before, out);
      raiseAll(next, now, out);
    } else {
      for (std::size_t i = 0; i < now.size(); ++i) {
        // Unchanged text is skipped, so a repeated snapshot queues nothing again.
        if (now[i] == before[i]) {
          continue;
        }
        if (now[i].empty()) {
          out.cleared.push_back(next.DispData[i].Name);
        } else {
          out.raised.push_back({next.DispData[i].Name, next.DispData[i].DisplayName, now[i]});
        }
      }
    }
  }
  // Kept even when it carries a head error, which the next call checks.
  prev_ = next;
  return out;
}

void sensWarningPopupUpdate::OnUpdated() {
  screens_->sensWarningPopupScreen().setReady(true);
}

void sensWarningPopupUpdate::Update() {
  screens_->sensWarningPopupScreen().updateLabels(name_, problem_);
}

sensWarningPopup::sensWarningPopup(queueDequePopuper& popups, popupScreener& screens)
    : popups_(popups), screens_(screens) {
}

tpdisplay::ScreenMode sensWarningPopup::update(const tpdisplay::SensorDisplayData& disp) {
  const sensorWarningChanges changes = prev_.update(disp);
  // Withdrawals first: a channel list that changed clears and raises the same channel, and
  // its pop-up must then stay queued.
  tpdisplay::ScreenMode next = tpdisplay::ScreenMode::Current;
  // Each withdrawal may report a mode to switch to, and the last one other than Current wins.
  for (const std::string& name : changes.cleared) {
    if (const auto mode = popups_.dequeuePopup(warningKey(name));
        mode != tpdisplay::ScreenMode::Current) {
      next = mode;
    }
  }
  for (const sensorWarning& w : changes.raised) {
    popups_.queuePopup(warningKey(w.name),
                       std::make_shared<sensWarningPopupUpdate>(w.displayName, w.problem, screens_),
                       0, nullptr);
  }
  return next;
}

}  // namespace display
