/*
 * Keeps popup screens in a queue ordered by priority, decides when the queue's head may take over
 * the display, and returns the screen to switch to, with Current meaning no switch. queuePopup
 * records each key in a shown list and inserts its item after every item of equal or higher
 * priority. checkForPopup shows a new head once no blocking screen or confirm dialog is current,
 * remembers the screen to return to and starts a minimum display interval. dismissCurrentPopup
 * runs the head's button callback, removes the head and then either shows the next item or goes
 * back to the remembered screen. dequeuePopup removes a key from anywhere in the queue.
 */
#include "internal/ui/display/popupQueue.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace display {
namespace {

using M = tpdisplay::ScreenMode;

// Screens during which no popup may take over; checkForPopup leaves a waiting head pending while
// one of these is current.
constexpr std::array kBlockingModes{
    M::UpgradeProgress,
    M::UpgradeSuccess,
    M::UpgradeFail,
    M::UpgradeReboot,
    M::Shutdown,
    M::CalibrationFailed,
    M::CalibrationInProgress,
    M::CalibrationFinished,
    M::CalibrationConfirmed,
    M::CalibrationPrepFailed,
};

}  // namespace

bool IsBlockingMode(tpdisplay::ScreenMode mode) {
  return std::ranges::find(kBlockingModes, mode) != kBlockingModes.end();
}

dispPopupScrnMgr::dispPopupScrnMgr(const displaySettingser& config, const popupScreener& screens,
                                   confirmDialogShowinger& check, const platform::Clock& clock)
    : config_(config), screens_(screens), check_(check), clock_(clock) {
}

// MinPopupInterval is read from the settings on every call, so a changed interval applies to the
// next popup shown.
platform::SteadyTime dispPopupScrnMgr::releaseTimeFromNow() const {
  return clock_.Steady() + config_.DisplaySettings().MinPopupInterval;
}

// The shown list holds each key at most once; the result tells whether the key was there.
bool dispPopupScrnMgr::removeShown(const queueKey& key) {
  const auto it = std::ranges::find(shownPopups_, key);
  if (it == shownPopups_.end()) {
    return false;
  }
  shownPopups_.erase(it);
  return true;
}

bool dispPopupScrnMgr::queuePopup(const queueKey& key, std::shared_ptr<updater> data, int priority,
                                  onPopupEventFunc onBtnPressed) {
  // A key still in the shown list is not queued again, and only its data is replaced. Dismissal
  // keeps the key in that list unless the dismissal was a cancel, so such a key can only be queued
  // again after dequeuePopup.
  if (std::ranges::find(shownPopups_, key) != shownPopups_.end()) {
    updatePopupQueue(key, data);
    return false;
  }
  shownPopups_.push_back(key);
  // Inserting before the first item of lower priority keeps the queue in descending order and
  // first-in-first-out among equals: with priorities 5 and 3 queued, a new 3 goes last and a new 4
  // goes between them.
  const auto pos = std::ranges::find_if(
      popupQueue_, [priority](const queueItem& item) { return item.priority < priority; });
  const bool head = pos == popupQueue_.begin();
  popupQueue_.insert(pos, queueItem{.key = key,
                                    .data = std::move(data),
                                    .priority = priority,
                                    .onBtnPressed = std::move(onBtnPressed)});
  // Only a new head needs showing; an item queued behind the head waits its turn.
  if (head) {
    newPopupToShow_ = true;
  }
  return true;
}

void dispPopupScrnMgr::updatePopupQueue(const queueKey& key, const std::shared_ptr<updater>& data) {
  const bool showing = popupShowing().Showing;
  for (std::size_t i = 0; i < popupQueue_.size(); ++i) {
    queueItem& item = popupQueue_[i];
    if (item.key != key) {
      continue;
    }
    item.data = data;
    // Only the head, and only while it is on screen, is refreshed at once; other items take the
    // new data when they become head.
    if (i == 0 && showing && data) {
      data->Update();
    }
  }
}

bool dispPopupScrnMgr::popupInQueue(const queueKey& key) const {
  return std::ranges::any_of(popupQueue_,
                             [&key](const queueItem& item) { return item.key == key; });
}

screens::MenuDisplayer::PopupShowing dispPopupScrnMgr::popupShowing() const {
  // The head counts as showing only while the current screen is its screen, so a head covered by
  // another screen reports not showing.
  if (popupQueue_.empty() || screens_.currentScreenMode() != popupQueue_.front().key.screen) {
    return {.Showing = false, .Mode = M::Current, .ID = ""};
  }
  const queueKey& head = popupQueue_.front().key;
  return {.Showing = true, .Mode = head.screen, .ID = head.id};
}

bool dispPopupScrnMgr::canShowPopup() {
  if (IsBlockingMode(screens_.currentScreenMode())) {
    return false;
  }
  return !check_.ConfirmDialogShowing().first;
}

tpdisplay::ScreenMode dispPopupScrnMgr::checkForPopup() {
  if (popupQueue_.empty()) {
    return M::Current;
  }
  // newPopupToShow_ stays set while showing is blocked, so the head appears on the first check
  // after the blocking screen or dialog is gone.
  if (newPopupToShow_ && canShowPopup()) {
    newPopupToShow_ = false;
    releasePopupTime_ = releaseTimeFromNow();
    // Only the first popup of a run records the screen to go back to; later heads keep it until
    // the queue empties.
    if (originalScreen_ == M::Current) {
      originalScreen_ = screens_.currentScreenMode();
    }
    const queueItem& head = popupQueue_.front();
    if (head.data) {
      head.data->Update();
    }
    return head.key.screen;
  }
  // Once the minimum interval has passed, the head's data gets OnUpdated exactly once, because the
  // timer is cleared here.
  if (releasePopupTime_ && clock_.Steady() > *releasePopupTime_) {
    releasePopupTime_.reset();
    if (const auto& data = popupQueue_.front().data) {
      data->OnUpdated();
    }
  }
  return M::Current;
}

tpdisplay::ScreenMode dispPopupScrnMgr::dismissCurrentPopup(buttons::ID button) {
  if (popupQueue_.empty()) {
    return M::Current;
  }
  // A button press before the interval ends is ignored; ID::None, used when code removes the
  // popup, is never held back.
  if (button != buttons::ID::None && releasePopupTime_ && clock_.Steady() < *releasePopupTime_) {
    return M::Current;
  }
  dismissDidCancel_ = false;
  // Copies: the callback may change the queue.
  const queueKey key = popupQueue_.front().key;
  const onPopupEventFunc callback = popupQueue_.front().onBtnPressed;
  if (callback) {
    inEventCallback_ = true;
    // A false result keeps the popup: nothing is removed and the screen stays as it is.
    const bool proceed = callback(button, key.id);
    inEventCallback_ = false;
    if (!proceed) {
      return M::Current;
    }
  }
  // The item is found by its key rather than taken from the front, because the callback may have
  // changed the queue.
  if (const auto it = std::ranges::find_if(
          popupQueue_, [&key](const queueItem& item) { return item.key == key; });
      it != popupQueue_.end()) {
    popupQueue_.erase(it);
  }
  // Set when the callback dequeued this same key; its shown entry then goes as well, so the key
  // can be queued again.
  if (dismissDidCancel_) {
    removeShown(key);
  }

  if (popupQueue_.empty()) {
    M back = originalScreen_;
    // After a dismissal by button, a return to the splash screen goes to the sensor summary
    // instead.
    if (button != buttons::ID::None && back == M::Splash) {
      back = M::SensorSummary;
    }
    originalScreen_ = M::Current;
    return back;
  }
  const queueItem& head = popupQueue_.front();
  if (head.data) {
    head.data->Update();
  }
  // The next head gets its own full minimum interval before a button can dismiss it.
  releasePopupTime_ = releaseTimeFromNow();
  return head.key.screen;
}

tpdisplay::ScreenMode dispPopupScrnMgr::dequeuePopup(const queueKey& key) {
  const screens::MenuDisplayer::PopupShowing shown = popupShowing();
  // When this runs inside the key's own button callback, the removal is left to the dismissal
  // already under way.
  const bool keyShowing = shown.Showing && popupQueue_.front().key == key;
  if (inEventCallback_ && keyShowing) {
    // The dismissal that is running removes it.
    dismissDidCancel_ = true;
    return M::Current;
  }
  if (!removeShown(key)) {
    return M::Current;
  }
  // A head that is not showing (a blocking screen covers it) goes without a switch; the one
  // after it must then be shown once it can be, like any new head.
  const bool hiddenHeadGoes = !keyShowing && !popupQueue_.empty() && popupQueue_.front().key == key;
  bool headStayed = false;
  for (auto it = popupQueue_.begin(); it != popupQueue_.end();) {
    if (it->key != key) {
      ++it;
    } else if (it == popupQueue_.begin() && keyShowing) {
      headStayed = true;
      ++it;
    } else {
      it = popupQueue_.erase(it);
    }
  }
  if (headStayed) {
    return dismissCurrentPopup(buttons::ID::None);
  }
  if (hiddenHeadGoes && !popupQueue_.empty()) {
    newPopupToShow_ = true;
  }
  return M::Current;
}

}  // namespace display
