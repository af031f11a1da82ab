// The sensor details screen (mode 2, "SensorDetails"): one channel at a time, with its
// name and unit, a large value, its state and a note, and its one-minute and full-window
// statistics (average, maximum, minimum). Left and Right page through the channels when
// the display asks (ShowNextSensor); every page move is written to the activity log. The
// page refreshes from Update at most once per display setting SensorValueUpdateInterval,
// and at once on a page move.
//
// Built once by the display and never destroyed; the channel shown survives screen
// changes. UI thread (and the display's other callers, which the display serialises);
// nothing here takes a lock.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "internal/ui/display/screens/baseScreens.hpp"
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"

namespace screens {

// The statistics windows as the titles show them, for the time since the full window's
// first sample: ("42 sec", "42 sec") from 5 s, ("1 min", "2 min 5s") from 60 s, ("1 min",
// "5 min") from 270 s; the times are whole seconds rounded half away from zero. Below 5 s
// there are no statistics yet: ("---", "---").
struct StatsWindows {
  std::string oneMinute;
  std::string full;
  friend bool operator==(const StatsWindows&, const StatsWindows&) = default;
};
StatsWindows StatsWindowsFor(std::chrono::nanoseconds sinceFirstSample);

class SensorDetailsScreen final : public sensorBaseScreen {
 public:
  explicit SensorDetailsScreen(const ScreenDeps& deps);

  // The bars' refresh, then the page's when more than the update interval has passed since
  // the last one (or the wall clock went back).
  void Update() override;
  // Pages one channel on (forward) or back, logs the move and refreshes at once; true when
  // the page did not move (first or last channel, or a head error).
  bool ShowNextSensor(bool forward) override;
  // A positive direction selects the first channel, a negative one the last; 0 nothing.
  void ResetLRNavigation(int direction) override;
  // The raw name of the channel shown; empty when the index names no channel.
  std::string ScreenNameExtn() override;
  // {"About": {"Title": "SensorDetails", "Details": {label name: text, ...}}}.
  std::string ScreenAsObject() override;

  // The page's labels (the STP label is never placed on the page).
  struct Labels {
    std::shared_ptr<flexlabel::FlexLabel> name, value, stp;
    std::shared_ptr<flexlabel::FlexLabel> statusTitle, status, statusNote;
    std::shared_ptr<flexlabel::FlexLabel> avg1Title, avg1, avgTitle, avg;
    std::shared_ptr<flexlabel::FlexLabel> maxTitle, max, minTitle, min;
  };
  const Labels& labels() const { return labels_; }
  int sensorIndex() const { return sensorIndex_; }

 private:
  toolkit::ContainerPtr buildContent();
  void updateNow();
  void updateStatistics(const tpdisplay::DisplayDetail& ch, bool waiting);
  void recordPageChange();
  std::string number(double value, int decimals) const;

  Labels labels_;
  int sensorIndex_ = 0;
};

}  // namespace screens
