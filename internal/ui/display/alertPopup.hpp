// The alarm pop-ups: after each evaluation of the alarm state machines, one pop-up per
// channel whose alarm or warning is shown (and not acknowledged) waits in the pop-up queue,
// alarms before warnings and channels in the sensor spec file's order; the buzzer
// pattern, the bell icons of the top bar and the alert hint of the bottom bar follow the
// alarms. A button on a shown alarm pop-up silences the buzzer and hides the pop-up.
//
// UI thread only (the display serialises its other callers); nothing here takes a lock.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/alarm/alarm.hpp"
#include "internal/domain/buttons/buttons.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "internal/ui/display/alertConfig.hpp"
#include "internal/ui/display/popupQueue.hpp"
#include "internal/ui/display/screens/images/images.hpp"
#include "internal/ui/display/screens/popupScreens.hpp"
#include "internal/ui/display/sensorToDisp.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace display {

// The alarm state machines (internal::alarm::Alarm).
class alarmer {
 public:
  virtual ~alarmer() = default;
  virtual std::vector<internal::alarm::State> ActiveAlarms() const = 0;
  virtual int AlarmCount() const = 0;
  virtual void DismissSound(std::string_view name) = 0;
  virtual int EnabledAlarmsCount() const = 0;
  virtual void Evaluate(const tpsensor::SensorReadData& snapshot) = 0;
  virtual void HideDisplay(std::string_view name) = 0;
  virtual void ShowAllAlarms() = 0;
  virtual internal::alarm::Stage SoundStage() const = 0;
};

// The alert sound: the buzzer pattern for an alarm stage, and whether the user silenced it
// (which the alarm pop-up's hints also read).
class alertSounder : public screens::Silenter {
 public:
  virtual void SetBuzzerByAlarmStage(internal::alarm::Stage stage, unsigned volume) = 0;
};

// The shared bars: the bottom bar's alert hint and the top bar's status icons.
class panelShower {
 public:
  virtual ~panelShower() = default;
  virtual void ShowAlertFooter(bool show) = 0;
  virtual void ShowTopbarIcon(images::IconID id, bool show) = 0;
};

// The display's screen switch.
class setScreener {
 public:
  virtual ~setScreener() = default;
  virtual void SetScreen(const std::string& reason, tpdisplay::ScreenMode mode) = 0;
};

// A channel's place in the display order: the lower, the earlier.
class displayOrderer {
 public:
  virtual ~displayOrderer() = default;
  virtual int priority(std::string_view channel) const = 0;
};

// The channel order of the sensor spec file: a channel's DisplayOrder, or the number
// of spec rows plus 1 for a channel without a row ("AQI" among them).
class fileOrder final : public displayOrderer {
 public:
  // The configuration must outlive the order; it is read on every call.
  explicit fileOrder(const SensorConfiger& config) : config_(config) {}
  int priority(std::string_view channel) const override;

 private:
  const SensorConfiger& config_;
};

// What the alarm pop-ups act on; every object must outlive the pop-up controller.
struct alertUIDependencies {
  alertSounder& sound;
  queueDequePopuper& popups;
  panelShower& panels;
  alarmPopupScreener& screens;
  setScreener& display;
  const displayOrderer& order;
};

// The content of one alarm pop-up.
class alertUpdate final : public updater {
 public:
  std::string name;       // the channel's display name
  std::string setPoint;   // the shown stage: "Warning", "Alarm"
  bool critical = false;  // the shown stage is Alarm
  std::string threshold;  // "> 35 µg/m³"
  std::string peakLevel;  // "41.2 µg/m³", "-" before the first peak
  helpers::Time startTime{};
  helpers::Time stopTime{};  // zero while the alarm lasts

  // The store must outlive the content.
  explicit alertUpdate(alarmPopupScreener& screens) : screens_(&screens) {}

  void OnUpdated() override;
  void Update() override;

 private:
  alarmPopupScreener* screens_;
};

// What the screen manager uses of the alarm pop-ups.
class alerter {
 public:
  virtual ~alerter() = default;
  // Evaluates the snapshot with fresh levels and shows the result.
  virtual void processChannelAlerts(const tpsensor::SensorReadData& snapshot) = 0;
  // Shows the alarms, with every acknowledged one shown again when showAll.
  virtual void processAlerts(bool showAll) = 0;
  // Some alarm is shown or acknowledged.
  virtual bool hasAlert() const = 0;
  // Some alarm is shown and not acknowledged.
  virtual bool showingAlert() const = 0;
  // The channels whose alarm was switched on at the last evaluation.
  virtual int enabledAlarmsCount() const = 0;
};

class alertPopup final : public alerter {
 public:
  // The alarms, the threshold source and the dependencies must outlive the controller.
  alertPopup(alarmer& alarm, alertSensorConfiger& config, alertUIDependencies uiDeps);

  void processChannelAlerts(const tpsensor::SensorReadData& snapshot) override;
  void processAlerts(bool showAll) override;
  bool hasAlert() const override;
  bool showingAlert() const override;
  int enabledAlarmsCount() const override;

  // Brings the queued alarm pop-ups in line with the shown alarms.
  void showAlarms();
  // Sets the buzzer to the alarms' sound stage at the user's volume.
  void playSound();
  // The bottom bar's alert hint and the top bar's bells.
  void updatePanels();
  // The button callback of every alarm pop-up: Left silences and keeps a sounding pop-up,
  // Right silences and hides it, other buttons do so only once silenced; a button silences
  // every channel. None (the pop-up withdrawn as its channel recovered) silences and hides
  // the channel's own alarm only. True when the pop-up goes.
  bool onUserDismiss(buttons::ID button, const std::string& channel);

 private:
  std::shared_ptr<alertUpdate> popupData(const internal::alarm::State& s) const;
  // The level or peak in the user's unit, with the unit text of the channel's kind.
  std::string levelText(const SensorToDisp& sd, tpsensor::SensorType type, float value) const;

  alarmer& alarm_;
  alertSensorConfiger& config_;
  alertUIDependencies uiDeps_;
  std::vector<internal::alarm::State> curAlerts_;  // the active alarms at the last showing
};

// Binds the alarm state machines (internal::alarm::Alarm) to alarmer.
template <typename A>
class AlarmerFor final : public alarmer {
 public:
  explicit AlarmerFor(A& a) : a_(a) {}
  std::vector<internal::alarm::State> ActiveAlarms() const override { return a_.ActiveAlarms(); }
  int AlarmCount() const override { return a_.AlarmCount(); }
  void DismissSound(std::string_view name) override { a_.DismissSound(name); }
  int EnabledAlarmsCount() const override { return a_.EnabledAlarmsCount(); }
  void Evaluate(const tpsensor::SensorReadData& snapshot) override { a_.Evaluate(snapshot); }
  void HideDisplay(std::string_view name) override { a_.HideDisplay(name); }
  void ShowAllAlarms() override { a_.ShowAllAlarms(); }
  internal::alarm::Stage SoundStage() const override { return a_.SoundStage(); }

 private:
  A& a_;
};

}  // namespace display
