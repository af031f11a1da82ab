/*
 * Tracks each sensor channel's alarm in one State made of three linked parts. The channel part
 * holds the stage given by the thresholds. The display part latches Alarm until it is
 * acknowledged. The sound part can be dismissed. Evaluate passes each channel of a snapshot
 * through evaluateChannel into State::updateState, which updates the channel, then the display
 * from whether the channel changed, then the sound from both changes. A disconnected sensor or a
 * switched-off alarm feeds in a made-up reading below both thresholds. The query and user-action
 * methods read or set flags on these parts between evaluations.
 */
#include "internal/alarm/alarm.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/text.hpp"

namespace internal::alarm {
namespace {

// The lowest float, so the first std::max in a non-Normal stage takes the reading.
constexpr float kNoPeak = std::numeric_limits<float>::lowest();

constexpr std::array<std::string_view, 3> kStageTexts = {"Normal", "Warning", "Alarm"};

}  // namespace

std::string_view String(Stage s) {
  return helpers::TableText(kStageTexts, s, "Unknown");
}

bool channelState::updateState(float v, bool displayWasNormal) {
  const Stage old = stage;
  // The alarm threshold is checked first. With warning 50 and alarm 80, a reading of 80 is Alarm,
  // 79.9 is Warning and 49 is Normal.
  if (v >= thresholds->AlarmThreshold(chName)) {
    stage = Stage::Alarm;
  } else if (v >= thresholds->WarningThreshold(chName)) {
    stage = Stage::Warning;
  } else {
    stage = Stage::Normal;
    // The peak is cleared only if the display was Normal too, so a latched alarm keeps its peak
    // while the reading is back to normal.
    if (displayWasNormal) {
      peakValue = kNoPeak;
    }
  }
  if (stage != Stage::Normal) {
    peakValue = std::max(peakValue, v);
  }
  // Only a change of stage moves the display and the sound on.
  return stage != old;
}

bool displayState::updateState(bool channelChanged, Stage c, helpers::Time now) {
  if (!channelChanged) {
    return false;
  }
  // A shown Alarm is latched until the reading is Normal and the user has acknowledged it.
  Stage next = c;
  if (stage == Stage::Alarm) {
    // stageHidden is the acknowledgement: a latched Alarm drops only to Normal, only when the
    // reading is Normal and the user has hidden it, and a drop to Warning keeps it at Alarm.
    next = (c == Stage::Normal && stageHidden) ? Stage::Normal : Stage::Alarm;
  }

  bool changed = false;
  if (next == Stage::Normal) {
    changed = stage != Stage::Normal;
  } else if (next == stage) {
    // The reading climbed back to the latched stage: a new episode.
    changed = c >= next && c > lastChStage;
  } else {
    changed = next > stage;
  }
  if (changed) {
    // Reset clears the flags and times; the lines below then set the new stage and a fresh
    // startTime.
    Reset();
  }

  lastChStage = c;
  stage = next;
  if (next != Stage::Normal) {
    if (helpers::IsZero(startTime)) {
      startTime = now;
    }
    // stopTime marks the first poll on which the reading fell below the shown stage; HideDisplay
    // uses it to clear the episode rather than only hide it.
    if (c < stage && helpers::IsZero(stopTime)) {
      stopTime = now;
    }
  }
  return changed;
}

void displayState::Reset() {
  stage = Stage::Normal;
  stageHidden = false;
  startTime = helpers::kZeroTime;
  stopTime = helpers::kZeroTime;
}

void soundState::updateState(bool displayChanged, bool channelChanged, Stage c,
                             bool displayHidden) {
  if (displayChanged) {
    stageDismissed = false;
  }
  if (channelChanged) {
    // Sound follows the channel stage unless it was dismissed or the display is hidden. A display
    // change clears the dismissal first, so a new episode sounds again.
    stage = (stageDismissed || displayHidden) ? Stage::Normal : c;
  }
}

void State::Init(std::string name, tpsensor::SensorType type, const thresholds& th) {
  // Only the address of th is kept, so the thresholds object must outlive this State.
  chanState = channelState{
      .chName = std::move(name),
      .chType = type,
      .stage = Stage::Normal,
      .peakValue = kNoPeak,
      .thresholds = &th,
  };
  displState = displayState{};
  sndState = soundState{};
}

ChannelInfo State::Channel() const {
  return ChannelInfo{
      .Name = chanState.chName, .Type = chanState.chType, .PeakValue = chanState.peakValue};
}

void State::updateState(const tpsensor::Channel& ch, helpers::Time now) {
  const bool displayWasNormal = displState.stage == Stage::Normal;
  const bool channelChanged = chanState.updateState(ch.Value, displayWasNormal);
  const bool displayChanged = displState.updateState(channelChanged, chanState.stage, now);
  if (displayChanged) {
    // A new episode starts its peak at the current reading.
    chanState.peakValue = ch.Value;
  }
  sndState.updateState(displayChanged, channelChanged, chanState.stage, displState.stageHidden);
}

tpsensor::Channel State::dummySafeChannel() const {
  tpsensor::Channel ch;
  ch.Name = chanState.chName;
  ch.Type = chanState.chType;
  // With warning 50 and alarm 80 the value is 49, below both, so the channel goes Normal.
  ch.Value = std::min(chanState.thresholds->AlarmThreshold(chanState.chName),
                      chanState.thresholds->WarningThreshold(chanState.chName)) -
             1;
  return ch;
}

void State::resetStateToSafe(helpers::Time now) {
  updateState(dummySafeChannel(), now);
}

void Alarm::Evaluate(const tpsensor::SensorReadData& snapshot) {
  // Counts enabled alarms across the whole snapshot, including channels skipped below; an error
  // snapshot leaves it at 0.
  enabledAlarmCount_ = 0;
  const helpers::Time now = clock_->Now();
  if (snapshot.Err) {
    // Other errors leave every state as it was.
    if (helpers::Is(snapshot.Err, tpsensor::ErrSensorNotConnected)) {
      for (auto& [name, state] : stages_) {
        state.resetStateToSafe(now);
      }
    }
    return;
  }
  for (const tpsensor::Channel& ch : snapshot.Data) {
    const bool active = config_->AlarmActive(ch.Name);
    if (active) {
      ++enabledAlarmCount_;
    }
    if (!ch.HasValidData() || !config_->HasConfig(ch.Name)) {
      continue;
    }
    evaluateChannel(ch, active, now);
  }
}

void Alarm::evaluateChannel(const tpsensor::Channel& ch, bool active, helpers::Time now) {
  auto it = stages_.find(ch.Name);
  if (it == stages_.end()) {
    // A channel never seen that is switched off gets no State.
    if (!active) {
      return;
    }
    State state;
    state.Init(ch.Name, ch.Type, *config_);
    it = stages_.emplace(ch.Name, std::move(state)).first;
  }
  State& state = it->second;
  if (active) {
    state.updateState(ch, now);
  } else {
    // An alarm switched off runs down like a reading that returned to Normal.
    state.resetStateToSafe(now);
  }
}

std::vector<State> Alarm::ActiveAlarms() const {
  std::vector<State> active;
  for (const auto& [name, state] : stages_) {
    if (state.displState.stage != Stage::Normal && !state.displState.stageHidden) {
      active.push_back(state);
    }
  }
  return active;
}

int Alarm::AlarmCount() const {
  // Counts hidden alarms too, unlike ActiveAlarms.
  return static_cast<int>(std::ranges::count_if(
      stages_, [](const auto& entry) { return entry.second.displState.stage != Stage::Normal; }));
}

Stage Alarm::SoundStage() const {
  Stage highest = Stage::Normal;
  for (const auto& [name, state] : stages_) {
    if (!state.sndState.stageDismissed && state.sndState.stage > highest) {
      highest = state.sndState.stage;
    }
  }
  return highest;
}

void Alarm::HideDisplay(std::string_view name) {
  const auto it = stages_.find(name);
  if (it == stages_.end()) {
    return;
  }
  State& state = it->second;
  // Once the reading has fallen below the shown stage, hiding ends the episode and clears the
  // peak; before that, it only hides the display.
  if (!helpers::IsZero(state.displState.stopTime)) {
    state.displState.Reset();
    state.chanState.peakValue = kNoPeak;
  } else if (state.displState.stage != Stage::Normal) {
    state.displState.stageHidden = true;
  }
}

void Alarm::DismissSound(std::string_view name) {
  for (auto& [chName, state] : stages_) {
    // An empty name dismisses the sound of every channel that is sounding.
    if ((name.empty() || chName == name) && state.sndState.stage > Stage::Normal) {
      state.sndState.stageDismissed = true;
    }
  }
}

void Alarm::ShowAllAlarms() {
  for (auto& [name, state] : stages_) {
    state.displState.stageHidden = false;
  }
}

Alarm New(configer& config, const platform::Clock& clock) {
  return Alarm(config, clock);
}

}  // namespace internal::alarm
