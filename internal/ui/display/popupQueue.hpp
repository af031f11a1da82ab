// The pop-up queue: the alarm (mode 5), sensor-warning (6) and low-battery (23) pop-ups
// waiting to be shown, highest priority first. The head is shown when neither a blocking
// screen nor a confirm dialog is up; a shown pop-up can be dismissed by a button only once
// it has been up for the configured minimum time; when the queue empties the display goes
// back to the screen that was current before the first pop-up of the run.
//
// The manager never switches screens itself: its calls answer the mode the caller should
// switch to (0 for "stay"). A key stays known from its queuing until it is dequeued, so a
// pop-up the user dismissed does not come back while its producer keeps reporting it.
//
// UI thread only (the display serialises its other callers); nothing here takes a lock.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/domain/buttons/buttons.hpp"
#include "internal/platform/clock.hpp"
#include "internal/ui/display/screens/popupScreens.hpp"
#include "internal/ui/display/screens/services.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"

namespace display {

// The screens a pop-up never interrupts and that SetScreen still reaches while a pop-up
// shows: upgrade progress, success, failure and reboot, shutdown, and the five calibration
// screens.
bool IsBlockingMode(tpdisplay::ScreenMode mode);

// A pop-up's identity: its screen and its subject (a raw channel name, "battery low").
struct queueKey {
  tpdisplay::ScreenMode screen = tpdisplay::ScreenMode::Current;
  std::string id;

  friend bool operator==(const queueKey&, const queueKey&) = default;
};

// The content of one pop-up.
class updater {
 public:
  virtual ~updater() = default;
  // The pop-up has been up for the minimum time: its screen may show the button hints.
  virtual void OnUpdated() = 0;
  // Fills the pop-up's screen with this content.
  virtual void Update() = 0;
};

// Called when a button (or None, for a producer's withdrawal) dismisses the shown pop-up,
// with the button and the pop-up's id; true lets the dismissal go ahead.
using onPopupEventFunc = std::function<bool(buttons::ID button, const std::string& id)>;

struct queueItem {
  queueKey key;
  std::shared_ptr<updater> data;
  int priority = 0;               // larger first
  onPopupEventFunc onBtnPressed;  // may be empty
};

// The configuration: the Display section (MinPopupInterval).
class displaySettingser {
 public:
  virtual ~displaySettingser() = default;
  virtual tpconfig::DisplayConfig DisplaySettings() const = 0;
};

// The screen store's alarm pop-up screen.
class alarmPopupScreener {
 public:
  virtual ~alarmPopupScreener() = default;
  virtual screens::PopupAlarmScreen& alarmPopupScreen() = 0;
};

// The screen store: the current mode and the three pop-up screens.
class popupScreener : public alarmPopupScreener {
 public:
  virtual tpdisplay::ScreenMode currentScreenMode() const = 0;
  virtual screens::PopupSensorWarningScreen& sensWarningPopupScreen() = 0;
  virtual screens::PopupLowBatteryScreen& lowBatteryPopupScreen() = 0;
};

// The menu engine: whether a confirm dialog is up (and its message).
class confirmDialogShowinger {
 public:
  virtual ~confirmDialogShowinger() = default;
  virtual std::pair<bool, std::string> ConfirmDialogShowing() = 0;
};

// What the pop-up producers (alarms, sensor warnings, low battery) use of the manager.
class queueDequePopuper {
 public:
  virtual ~queueDequePopuper() = default;
  // Queues the pop-up; true when a new entry was queued. A key queued before and not
  // dequeued since only has its content replaced.
  virtual bool queuePopup(const queueKey& key, std::shared_ptr<updater> data, int priority,
                          onPopupEventFunc onBtnPressed) = 0;
  // Withdraws the pop-up; the mode to switch to when it was the one showing, otherwise 0.
  virtual tpdisplay::ScreenMode dequeuePopup(const queueKey& key) = 0;
  // Whether an entry with the key waits in the queue (or shows).
  virtual bool popupInQueue(const queueKey& key) const = 0;
};

class dispPopupScrnMgr final : public queueDequePopuper {
 public:
  // All three and the clock must outlive the manager.
  dispPopupScrnMgr(const displaySettingser& config, const popupScreener& screens,
                   confirmDialogShowinger& check,
                   const platform::Clock& clock = platform::DefaultClock());

  bool queuePopup(const queueKey& key, std::shared_ptr<updater> data, int priority,
                  onPopupEventFunc onBtnPressed) override;
  tpdisplay::ScreenMode dequeuePopup(const queueKey& key) override;
  bool popupInQueue(const queueKey& key) const override;

  // Every queued entry with the key takes the new content; the shown head refreshes its
  // screen at once.
  void updatePopupQueue(const queueKey& key, const std::shared_ptr<updater>& data);
  // Called on every screen-manager update: the pop-up mode to show now, or 0. Once the shown
  // pop-up has been up for the minimum time its content's OnUpdated is called.
  tpdisplay::ScreenMode checkForPopup();
  // False while a blocking screen or a confirm dialog is up.
  bool canShowPopup();
  // A button pressed on the shown pop-up (None: dismiss without waiting for the minimum
  // time): the mode to switch to (the next pop-up or the saved screen), or 0 to stay.
  tpdisplay::ScreenMode dismissCurrentPopup(buttons::ID button);
  // The head's mode and id while the current screen is the head's pop-up.
  screens::MenuDisplayer::PopupShowing popupShowing() const;

 private:
  platform::SteadyTime releaseTimeFromNow() const;
  bool removeShown(const queueKey& key);

  const displaySettingser& config_;
  const popupScreener& screens_;
  confirmDialogShowinger& check_;
  const platform::Clock& clock_;

  // The mode current when the first pop-up of the run was shown; Current (0) when none.
  tpdisplay::ScreenMode originalScreen_ = tpdisplay::ScreenMode::Current;
  std::vector<queueItem> popupQueue_;  // highest priority first, arrival order within one
  std::vector<queueKey> shownPopups_;  // queued and not dequeued since
  bool newPopupToShow_ = false;        // the head changed and has not been shown yet
  bool inEventCallback_ = false;       // a dismissal callback is running
  bool dismissDidCancel_ = false;      // the running dismissal's pop-up was dequeued
  // From when the shown pop-up may be dismissed by a button; none when not pending.
  std::optional<platform::SteadyTime> releasePopupTime_;
};

}  // namespace display
