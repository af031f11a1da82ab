// The pop-up screens: the alarm pop-up (mode 5), the sensor-warning pop-up (6) and the
// low-battery pop-up (23). They show the top bar, their content and a footer telling which
// buttons do what. The display's pop-up manager decides when each shows and what the
// buttons do; its alert logic fills them (UpdatePopupScreen, updateLabels) and marks them
// ready once they have shown for the minimum pop-up time (setReady), after which the
// footer appears at the next refresh.
//
// Built once; UI thread only; nothing here takes a lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/ui/display/screens/baseScreens.hpp"
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace screens {

// Whether the alarm sound is silenced: the display's alert sound.
class Silenter {
 public:
  virtual ~Silenter() = default;
  virtual bool Silent() = 0;
};

// Whether dismissing the alarm pop-up only hides it (the alarm has not stopped yet).
class hider {
 public:
  virtual ~hider() = default;
  virtual bool willHide() = 0;
};

// The footer line(s) of a pop-up, hidden until the pop-up is ready.
class popupFooter {
 public:
  virtual ~popupFooter() = default;
  // The footer's container, made once.
  virtual toolkit::ContainerPtr container() = 0;
  // Hides the lines.
  virtual void reset() = 0;
  // Brings the lines up to date; true when a line's visibility changed.
  virtual bool update() = 0;
};

// "Press any button to dismiss...", shown once ready.
class defaultFooter final : public popupFooter {
 public:
  toolkit::ContainerPtr container() override;
  void reset() override;
  bool update() override;

  const flexlabel::FlexLabel& label() const { return *label_; }

 private:
  std::shared_ptr<flexlabel::FlexLabel> label_;
};

// Two lines by the alarm sound: while it sounds, "Press < to silence alarm" and
// "Press > to hide|dismiss and silence alarm"; once silenced, "Press any button to
// hide|dismiss". "hide" while the alarm has not stopped.
class alarmFooter final : public popupFooter {
 public:
  // Both must outlive the footer.
  alarmFooter(Silenter& buzzer, hider& hide);

  toolkit::ContainerPtr container() override;
  void reset() override;
  bool update() override;

  // The silence line, then the dismiss line.
  const std::vector<std::shared_ptr<flexlabel::FlexLabel>>& footers() const { return footers_; }

 private:
  Silenter& buzzer_;
  hider& hider_;
  std::vector<std::shared_ptr<flexlabel::FlexLabel>> footers_;
};

// What the pop-ups share: the frame with the top bar, the footer under the content, and
// the flags the display drives.
class popupBase : public Screen {
 public:
  // Clears the data flag, updates the footer once ready, then the frame's refresh.
  void Update() override;
  // Entering or leaving: not ready, footer hidden.
  helpers::Error OnScreenChange(bool active) override;

  // The pop-up has shown for the minimum time: the footer shows from the next refresh.
  void setReady(bool ready) { ready_ = ready; }
  bool ready() const { return ready_; }
  // New content was filled in since the last refresh.
  bool dataUpdated() const { return dataUpdated_; }
  popupFooter& footer() { return *footer_; }

 protected:
  popupBase() = default;
  // Builds the frame of the mode around the content and the footer (the default footer
  // when none is given).
  void buildPopup(const ScreenDeps& deps, tpdisplay::ScreenMode mode,
                  std::unique_ptr<popupFooter> footer, const Lcdcontainer::Builder& content);

  bool dataUpdated_ = false;

 private:
  std::unique_ptr<popupFooter> footer_;
  bool ready_ = false;
};

// Mode 5: when the alarm started and stopped, the channel, its level and its peak, on
// orange (warning) or red (alarm).
class PopupAlarmScreen final : public popupBase, public hider {
 public:
  // buzzer: the display's alert sound; it must outlive the screen.
  PopupAlarmScreen(const ScreenDeps& deps, Silenter& buzzer);

  // Fills the pop-up; a zero stop time hides the stop column.
  void UpdatePopupScreen(const std::string& channel, const std::string& setPoint,
                         const std::string& threshold, const std::string& peak, bool critical,
                         helpers::Time start, helpers::Time stop);
  // True while the alarm has not stopped (the stop column is hidden).
  bool willHide() override;
  // {"About": {"Title": "Alarm", "Details": {...}}} of the labels shown.
  std::string ScreenAsObject() override;

  struct labels {
    std::shared_ptr<flexlabel::FlexLabel> startTimeTitle, startTmLbl, startDtLbl;
    std::shared_ptr<flexlabel::FlexLabel> stopTitleLbl, stopTmLbl, stopDtLbl;
    std::shared_ptr<flexlabel::FlexLabel> channelLbl, exceeded, setPointLbl, thresholdLbl,
        peakValueLbl;
  };
  const labels& Labels() const { return labels_; }

 private:
  toolkit::ContainerPtr content();
  std::string timeText(helpers::Time t) const;

  labels labels_;
  // channelLbl to peakValueLbl.
  std::vector<std::shared_ptr<flexlabel::FlexLabel>> infoLabels_;
};

// A pop-up with a title, the warning sign, a source line and a problem line.
class popupNoteBase : public popupBase {
 public:
  // New texts replace the lines; the same texts again change nothing and leave the data
  // flag off.
  void updateLabels(const std::string& source, const std::string& problem);
  // {"About": {"Title": "", "Details": {"title", "source", "problem"}}}.
  std::string ScreenAsObject() override;

  const std::string& title() const { return title_; }
  const flexlabel::FlexLabel& sourceLabel() const { return *sourceLabel_; }
  const flexlabel::FlexLabel& problemLabel() const { return *problemLabel_; }

 protected:
  popupNoteBase(const ScreenDeps& deps, tpdisplay::ScreenMode mode, std::string title);

 private:
  std::string title_;
  std::shared_ptr<flexlabel::FlexLabel> sourceLabel_;
  std::shared_ptr<flexlabel::FlexLabel> problemLabel_;
};

// Mode 6: "Sensor Warning", a channel and its problem.
class PopupSensorWarningScreen final : public popupNoteBase {
 public:
  explicit PopupSensorWarningScreen(const ScreenDeps& deps);
};

// Mode 23: "Battery Warning".
class PopupLowBatteryScreen final : public popupNoteBase {
 public:
  explicit PopupLowBatteryScreen(const ScreenDeps& deps);
};

}  // namespace screens
