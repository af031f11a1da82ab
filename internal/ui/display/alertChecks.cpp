/*
 * Builds the alarm state machine, the alarm pop-up logic, the sensor-warning pop-up and the
 * low-battery pop-up from one set of dependencies, and runs them as the display's alert steps. A
 * snapshot passes through checkForAlarms to alertPopup, optionally with an extra "AQI" channel,
 * and then to the sensor-warning update. reshowAlerts re-queues hidden alarms through the same
 * pop-up object. updateBatteryDisplay reads the power state at most once per interval. The
 * low-battery check runs on every call.
 */
#include "internal/ui/display/alertChecks.hpp"

#include <chrono>
#include <utility>

#include "internal/config/tpconfig/settingKeys.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

// The battery state is read only when more than this has passed since the last read; the
// low-battery pop-up check is not throttled by it.
constexpr std::chrono::seconds kBatteryCheckInterval{2};

}  // namespace

// Members are initialised in their declaration order, and later members take references to earlier
// ones: alarm_ to config_, alarmer_ to alarm_, popup_ to alarmer_, config_ and order_, and
// battPopup_ to battPopupUI_. Reordering the member declarations would hand them objects that are
// not built yet.
alertChecks::alertChecks(alertChecksDeps deps)
    : deps_(deps),
      config_(deps.config),
      alarm_(config_, deps.clock),
      alarmer_(alarm_),
      order_(deps.config),
      popup_(alarmer_, config_,
             alertUIDependencies{.sound = deps.sound,
                                 .popups = deps.popups,
                                 .panels = deps.panels,
                                 .screens = deps.screens,
                                 .display = deps.display,
                                 .order = order_}),
      sensWarningPopup_(deps.popups, deps.screens),
      battPopupUI_(deps.popups, deps.screens),
      battPopup_(deps.power, battPopupUI_, deps.config.PowerSettings()) {
}

tpsensor::SensorReadData alertChecks::withAQIChannel(
    const tpsensor::SensorReadData& snapshot) const {
  // The jurisdiction is read from the settings on every snapshot, so changing it applies from the
  // next evaluation.
  const aqi::Jurisdiction j = aqi::ToJurisdiction(deps_.config.UserConfigStr(keys::kAQIIndex));
  if (j != aqi::Jurisdiction::CalOSHA) {
    return snapshot;  // no channel feeds another jurisdiction
  }
  // The extra channel is a copy of the jurisdiction's source channel, so it keeps that channel's
  // type and status; nothing is added when that channel is absent or the index has no current
  // value.
  const auto [pm, found] = snapshot.ChannelData(aqi::Channel(j));
  const auto index = deps_.aqi.Value(j);
  if (!found || !index) {
    return snapshot;
  }
  // Only the name, display name and value differ from the source channel; the copy is appended, so
  // the snapshot's own channels keep their positions.
  tpsensor::SensorReadData out = snapshot;
  tpsensor::Channel ch = pm;
  ch.Name = kAQIChannel;
  ch.DisplayName = kAQIChannel;
  ch.Value = *index;
  out.Data.push_back(std::move(ch));
  return out;
}

void alertChecks::checkForAlarms(const tpdisplay::SensorDisplayData& disp,
                                 const tpsensor::SensorReadData& snapshot) {
  // With a head error the snapshot is still evaluated as it is, but it gets no index channel and
  // the sensor-warning update is skipped.
  if (snapshot.Err) {
    popup_.processChannelAlerts(snapshot);
    return;
  }
  // Only the exact text "On" adds the index channel; any other value evaluates the raw snapshot.
  if (deps_.config.UserConfigStr(keys::kAQIOn) == "On") {
    popup_.processChannelAlerts(withAQIChannel(snapshot));
  } else {
    popup_.processChannelAlerts(snapshot);
  }
  // The sensor-warning update answers ScreenMode::Current when no screen switch is needed.
  if (const auto mode = sensWarningPopup_.update(disp); mode != tpdisplay::ScreenMode::Current) {
    deps_.display.SetScreen("checkForAlarms", mode);
  }
}

bool alertChecks::reshowAlerts() {
  // Returns false when there is no alarm at all, or when at least one is already shown; reshowing
  // is only for the case where every alarm was hidden.
  if (!popup_.hasAlert() || popup_.showingAlert()) {
    return false;
  }
  deps_.logger.Info("Reshowing alerts");
  popup_.processAlerts(true);
  return true;
}

void alertChecks::updateBatteryDisplay() {
  const platform::SteadyTime now = deps_.clock.Steady();
  // Reads on the first call, or once the deadline is strictly passed: a read at 0 s sets the
  // deadline to 2 s, a call at 1 s skips, and a call at 2.5 s reads and moves the deadline to 4.5
  // s.
  if (!nextBattCheckTime_ || now > *nextBattCheckTime_) {
    nextBattCheckTime_ = now + kBatteryCheckInterval;
    std::string label = deps_.config.UserConfigStr(keys::kBatteryLabel);
    // lastBatLabelMode_ starts empty, so the first read compares the label setting against that
    // initial value; a changed label forces a redraw even when the power status is unchanged.
    const bool labelChanged = label != lastBatLabelMode_;
    lastBatLabelMode_ = std::move(label);
    const power::PowerStateResult state =
        deps_.power.PowerState(0, tppower::PwrParamsForChange::StatusAndTime);
    if (state.changed || labelChanged) {
      deps_.bars.SetBatteryState(state.status);
    }
    // A power transition restores the user's brightness; the bars are redrawn in the same pass
    // because a transition comes with a changed status in the tick's cases.
    if (state.transition) {
      deps_.brightness.ResetLCDBrightness();
    }
  }
  // Runs on every call, including calls where the throttled read above was skipped.
  updateBatteryPopup();
}

void alertChecks::updateBatteryPopup() {
  // The battery check answers ScreenMode::Current when the screen should stay as it is.
  if (const auto mode = battPopup_.check(); mode != tpdisplay::ScreenMode::Current) {
    deps_.display.SetScreen("battery", mode);
  }
}

}  // namespace display
