/*
 * Turns the alarm state machine's active alarms into queued alarm pop-ups, then drives the buzzer
 * and the bars' footer and bell icons. processChannelAlerts empties the level cache, evaluates the
 * snapshot, then runs showAlarms, playSound and updatePanels in that order. showAlarms compares
 * the new active list with curAlerts_, the list from the previous pass: it dequeues pop-ups of
 * channels that left it and queues new or changed ones. Each queued pop-up carries onUserDismiss,
 * which feeds the user's button back into the state machine.
 */
#include "internal/ui/display/alertPopup.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "internal/config/tpconfig/settingKeys.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

using internal::alarm::Stage;

// A peak equal to this means the channel has no peak yet, and the pop-up writes "-".
constexpr float kNoPeak = std::numeric_limits<float>::lowest();

queueKey alarmKey(const std::string& channel) {
  return queueKey{.screen = tpdisplay::ScreenMode::SensorAlarmPopup, .id = channel};
}

// Shown alarms before shown warnings; the AQI's just below the channels' of the same stage.
int basePriority(Stage shown, bool isAQI) {
  switch (shown) {
    case Stage::Warning:
      return isAQI ? 900 : 1000;
    case Stage::Alarm:
      return isAQI ? 1900 : 2000;
    default:
      return 0;
  }
}

// The user's unit text for a kind of reading.
std::string unitText(tpsensor::SensorType type, UserConfigStrer& config) {
  switch (type) {
    case tpsensor::SensorType::Gas:
      return config.UserConfigStr(keys::kUnitsGas);
    case tpsensor::SensorType::PM:
      return config.UserConfigStr(keys::kUnitsPM);
    default:
      return "";
  }
}

const internal::alarm::State* findByName(const std::vector<internal::alarm::State>& states,
                                         const std::string& name) {
  const auto it = std::ranges::find_if(
      states, [&name](const internal::alarm::State& s) { return s.Channel().Name == name; });
  // The pointer is valid only while the searched vector is unchanged.
  return it == states.end() ? nullptr : &*it;
}

// The pop-up must be queued again: it is not waiting, or its stage rose, or it kept its
// stage while its peak or its end changed. A stage that falls keeps the queued content.
bool changed(const internal::alarm::State& now, const internal::alarm::State* before, bool queued) {
  if (!queued) {
    return true;
  }
  if (before == nullptr) {
    // Still queued but absent from the previous list: the queued pop-up is kept as it is.
    return false;
  }
  if (now.DisplayStage() != before->DisplayStage()) {
    // A rise re-queues at the higher stage's priority; a fall returns false.
    return now.DisplayStage() > before->DisplayStage();
  }
  return now.Channel().PeakValue != before->Channel().PeakValue ||
         now.StopTime() != before->StopTime();
}

}  // namespace

int fileOrder::priority(std::string_view channel) const {
  const tpconfig::SensorSpecs specs = config_.SensorSettings().Specs;
  if (const auto it = specs.find(std::string(channel)); it != specs.end()) {
    return it->second.DisplayOrder;
  }
  // A channel without a spec row sorts after every row.
  return static_cast<int>(specs.size()) + 1;
}

void alertUpdate::OnUpdated() {
  screens_->alarmPopupScreen().setReady(true);
}

void alertUpdate::Update() {
  screens_->alarmPopupScreen().UpdatePopupScreen(name, setPoint, threshold, peakLevel, critical,
                                                 startTime, stopTime);
}

alertPopup::alertPopup(alarmer& alarm, alertSensorConfiger& config, alertUIDependencies uiDeps)
    : alarm_(alarm), config_(config), uiDeps_(uiDeps) {
}

void alertPopup::processChannelAlerts(const tpsensor::SensorReadData& snapshot) {
  // Emptying the cache first makes settings changes apply to this evaluation.
  config_.ResetThresholds();
  alarm_.Evaluate(snapshot);
  processAlerts(false);
}

void alertPopup::processAlerts(bool showAll) {
  if (showAll) {
    alarm_.ShowAllAlarms();
  }
  showAlarms();
  playSound();
  updatePanels();
}

bool alertPopup::hasAlert() const {
  return alarm_.AlarmCount() > 0;
}

bool alertPopup::showingAlert() const {
  return !alarm_.ActiveAlarms().empty();
}

int alertPopup::enabledAlarmsCount() const {
  return alarm_.EnabledAlarmsCount();
}

void alertPopup::showAlarms() {
  std::vector<internal::alarm::State> active = alarm_.ActiveAlarms();

  tpdisplay::ScreenMode next = tpdisplay::ScreenMode::Current;
  // Drops pop-ups of channels no longer active. When several are withdrawn, the last non-Current
  // answer wins, and the screen is switched once.
  for (const internal::alarm::State& s : curAlerts_) {
    const std::string name = s.Channel().Name;
    if (findByName(active, name) != nullptr) {
      continue;
    }
    if (const auto mode = uiDeps_.popups.dequeuePopup(alarmKey(name));
        mode != tpdisplay::ScreenMode::Current) {
      next = mode;
    }
  }
  if (next != tpdisplay::ScreenMode::Current) {
    uiDeps_.display.SetScreen("showAlarms", next);
  }

  for (const internal::alarm::State& s : active) {
    const std::string name = s.Channel().Name;
    const queueKey key = alarmKey(name);
    // The previous entry must come from curAlerts_, which is updated only after this loop.
    if (!changed(s, findByName(curAlerts_, name), uiDeps_.popups.popupInQueue(key))) {
      continue;
    }
    const int priority =
        basePriority(s.DisplayStage(), name == kAQIChannel) - uiDeps_.order.priority(name);
    uiDeps_.popups.queuePopup(key, popupData(s), priority,
                              [this](buttons::ID button, const std::string& channel) {
                                return onUserDismiss(button, channel);
                              });
  }
  curAlerts_ = std::move(active);
}

void alertPopup::playSound() {
  uiDeps_.sound.SetBuzzerByAlarmStage(alarm_.SoundStage(), config_.Volume());
}

void alertPopup::updatePanels() {
  const bool any = alarm_.AlarmCount() > 0;
  // The footer shows only when alarms exist and none is shown, which is when reshowing has
  // something to bring back.
  uiDeps_.panels.ShowAlertFooter(any && alarm_.ActiveAlarms().empty());
  const bool silent = any && uiDeps_.sound.Silent();
  // The plain and the silenced bell are never on together; neither shows without an alarm.
  uiDeps_.panels.ShowTopbarIcon(images::IconID::Bell, any && !silent);
  uiDeps_.panels.ShowTopbarIcon(images::IconID::BellSilenced, silent);
}

bool alertPopup::onUserDismiss(buttons::ID button, const std::string& channel) {
  const bool silent = uiDeps_.sound.Silent();
  // Right, Left and None dismiss, and so does any button once the sound is silent. Left while
  // sounding silences but keeps the pop-up, returning false. Any other button while sounding
  // changes nothing.
  const bool dismiss = button == buttons::ID::Right || button == buttons::ID::Left ||
                       button == buttons::ID::None || silent;
  const bool keep = button == buttons::ID::Left && !silent;
  if (!dismiss) {
    return false;
  }
  // A pop-up withdrawn because its channel recovered (None) silences that channel only; a
  // button silences every channel.
  alarm_.DismissSound(button == buttons::ID::None ? channel : "");
  if (!keep) {
    alarm_.HideDisplay(channel);
  }
  playSound();
  updatePanels();
  return !keep;
}

std::string alertPopup::levelText(const SensorToDisp& sd, tpsensor::SensorType type,
                                  float value) const {
  alertSettingser& settings = config_.settings();
  // The value is converted to display form, cut to the short form, localised, and followed by the
  // user's unit text for gases or particulates; other types get an empty unit.
  return settings.LocaliseNum(shortNumber(sd.DisplayData(value).Value)) + " " +
         unitText(type, settings);
}

std::shared_ptr<alertUpdate> alertPopup::popupData(const internal::alarm::State& s) const {
  const internal::alarm::ChannelInfo ch = s.Channel();
  const Stage shown = s.DisplayStage();
  // The level shown is the one the displayed stage crossed: the alarm level for Alarm, otherwise
  // the warning level.
  const float level =
      shown == Stage::Alarm ? config_.AlarmThreshold(ch.Name) : config_.WarningThreshold(ch.Name);

  auto data = std::make_shared<alertUpdate>(uiDeps_.screens);
  data->setPoint = std::string(internal::alarm::String(shown));
  data->critical = shown == Stage::Alarm;
  data->startTime = s.StartTime();
  data->stopTime = s.StopTime();

  alertSettingser& settings = config_.settings();
  if (ch.Name == kAQIChannel) {
    // Index points: no unit, and an alarm always has its peak.
    data->name = ch.Name;
    data->threshold = "> " + settings.LocaliseNum(shortNumber(level));
    data->peakLevel = settings.LocaliseNum(shortNumber(ch.PeakValue));
    return data;
  }
  const SensorToDisp sd(ch.Name, &settings);
  const auto& spec = sd.Spec();
  // The pop-up is titled with the spec's display name when there is one, else with the raw channel
  // name.
  data->name = spec && !spec->DisplayName.empty() ? spec->DisplayName : ch.Name;
  data->threshold = "> " + levelText(sd, ch.Type, level);
  // A channel without a peak shows "-" instead of a converted number.
  data->peakLevel = ch.PeakValue == kNoPeak ? "-" : levelText(sd, ch.Type, ch.PeakValue);
  return data;
}

}  // namespace display
