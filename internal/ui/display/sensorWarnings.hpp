// The sensor-warning pop-ups (mode 6): one per channel whose head reports a channel error,
// a failed sensor or an ageing one. Each display snapshot is compared with the previous: a
// problem that appears or changes its text is queued (a change refreshes a pop-up that is
// still queued, and does not bring back one the user dismissed), a problem that goes away
// withdraws its pop-up.
//
// UI thread only (the display serialises its other callers); nothing here takes a lock.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/ui/display/popupQueue.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"

namespace display {

// The problem shown for a channel: its error text (except the sensor manager's "no values
// yet", which is not a problem), else "Failed. Please Replace", else "Aging. Consider
// Replacing"; empty for none.
std::string channelProblem(const tpdisplay::DisplayDetail& ch);

// A channel whose problem appeared or changed.
struct sensorWarning {
  std::string name;         // raw channel name
  std::string displayName;  // shown name
  std::string problem;
};

// What one snapshot changed.
struct sensorWarningChanges {
  std::vector<sensorWarning> raised;
  std::vector<std::string> cleared;  // raw channel names
};

// The last display snapshot seen and the comparison with the next.
class sensorErrors {
 public:
  // Compares with the previous snapshot and keeps the new one as the previous.
  sensorWarningChanges update(const tpdisplay::SensorDisplayData& next);

 private:
  std::optional<tpdisplay::SensorDisplayData> prev_;
};

// The content of one sensor-warning pop-up.
class sensWarningPopupUpdate final : public updater {
 public:
  // The store must outlive the content.
  sensWarningPopupUpdate(std::string name, std::string problem, popupScreener& screens)
      : name_(std::move(name)), problem_(std::move(problem)), screens_(&screens) {}

  void OnUpdated() override;
  void Update() override;

 private:
  std::string name_;
  std::string problem_;
  popupScreener* screens_;
};

class sensWarningPopup {
 public:
  // Both must outlive the tracker.
  sensWarningPopup(queueDequePopuper& popups, popupScreener& screens);

  // Queues and withdraws the pop-ups for the snapshot; the mode to switch to when a
  // withdrawn pop-up was showing, otherwise 0.
  tpdisplay::ScreenMode update(const tpdisplay::SensorDisplayData& disp);

 private:
  sensorErrors prev_;
  queueDequePopuper& popups_;
  popupScreener& screens_;
};

}  // namespace display
