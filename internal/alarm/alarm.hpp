// Per-channel alarm judgement. For each channel three linked state machines are kept:
// the channel stage (what the reading is now), the display stage (what the user is shown:
// an Alarm stays shown until the reading is back to Normal and the user has acknowledged
// it) and the sound stage (what the buzzer should sound, which the user can silence).
//
// Not safe for concurrent use: the display makes every call on the UI thread.
//
// The C library declares a global function named alarm (<unistd.h>, reached through
// <thread>), so this package's namespace cannot sit at global scope; it is
// internal::alarm.
#pragma once

#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/clock.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace internal::alarm {

// Ordered by severity.
enum class Stage : int {
  Normal = 0,
  Warning = 1,
  Alarm = 2,
};

// "Normal", "Warning", "Alarm"; "Unknown" for any other value.
std::string_view String(Stage s);

// The thresholds of a channel, in the snapshot's normalised units.
class thresholds {
 public:
  virtual ~thresholds() = default;
  virtual float AlarmThreshold(std::string_view name) const = 0;
  virtual float WarningThreshold(std::string_view name) const = 0;
};

// The alarm configuration: per-channel user settings, or the AQI jurisdiction's defaults
// for the channel "AQI".
class configer : public thresholds {
 public:
  virtual bool AlarmActive(std::string_view name) const = 0;
  virtual bool HasConfig(std::string_view name) const = 0;
  virtual void ResetThresholds() = 0;
};

// The stage of the reading itself.
struct channelState {
  std::string chName{};
  tpsensor::SensorType chType = tpsensor::SensorType::Unknown;
  Stage stage = Stage::Normal;
  // The highest reading of the current episode; the lowest float when none.
  float peakValue = std::numeric_limits<float>::lowest();
  const internal::alarm::thresholds* thresholds = nullptr;

  // Judges the reading v; true when the stage changed.
  bool updateState(float v, bool displayWasNormal);
};

// The stage shown to the user.
struct displayState {
  bool stageHidden = false;  // acknowledged by the user
  Stage stage = Stage::Normal;
  helpers::Time startTime{};  // the shown episode began; zero when none
  helpers::Time stopTime{};   // the reading first fell below the shown stage; zero when not yet
  Stage lastChStage = Stage::Normal;  // the channel stage at the previous update

  // Follows a channel change to channel stage c at now; true when a new episode is shown
  // (or the shown one ended).
  bool updateState(bool channelChanged, Stage c, helpers::Time now);
  // Shown stage Normal, not hidden, both instants cleared; lastChStage is kept.
  void Reset();
};

// The stage to sound.
struct soundState {
  bool stageDismissed = false;  // silenced by the user
  Stage stage = Stage::Normal;

  void updateState(bool displayChanged, bool channelChanged, Stage c, bool displayHidden);
};

// The raw name, type and episode peak of a state's channel.
struct ChannelInfo {
  std::string Name{};
  tpsensor::SensorType Type = tpsensor::SensorType::Unknown;
  float PeakValue = 0;
};

class State {
 public:
  // A new state for the channel: channel stage Normal, no peak, nothing shown or sounding.
  // The thresholds must outlive the state and its copies.
  void Init(std::string name, tpsensor::SensorType type, const thresholds& th);

  ChannelInfo Channel() const;
  Stage DisplayStage() const { return displState.stage; }
  helpers::Time StartTime() const { return displState.startTime; }
  helpers::Time StopTime() const { return displState.stopTime; }

  // Runs the three machines with the channel's reading at now.
  void updateState(const tpsensor::Channel& ch, helpers::Time now);
  // A channel with the state's name and type reading min(alarm, warning threshold) - 1.
  tpsensor::Channel dummySafeChannel() const;
  // Updates the state with the safe channel.
  void resetStateToSafe(helpers::Time now);

  channelState chanState{};
  displayState displState{};
  soundState sndState{};
};

class Alarm {
 public:
  // The configuration and the clock must outlive the alarms. The clock's wall time stamps
  // the episodes.
  explicit Alarm(configer& config, const platform::Clock& clock = platform::DefaultClock())
      : config_(&config), clock_(&clock) {}

  // Judges every channel of the snapshot. A snapshot with the error "Sensor not connected"
  // runs every state through the safe channel; any other snapshot error changes nothing.
  // Channels without valid data or without configuration keep their states.
  void Evaluate(const tpsensor::SensorReadData& snapshot);

  // Copies of the states shown (display stage above Normal) and not acknowledged, in no
  // particular order.
  std::vector<State> ActiveAlarms() const;
  // The number of states whose display stage is above Normal, acknowledged ones included.
  int AlarmCount() const;
  // The number of channels with an active alarm in the last Evaluate.
  int EnabledAlarmsCount() const { return enabledAlarmCount_; }
  // The highest sound stage of the states not silenced; Normal when none.
  Stage SoundStage() const;

  // The user acknowledges the channel's alarm: one whose reading has already fallen below
  // the shown stage disappears at once, otherwise it stays latched but hidden.
  void HideDisplay(std::string_view name);
  // Silences the sounding channel (every sounding channel for an empty name).
  void DismissSound(std::string_view name);
  // Clears the acknowledgement of every state.
  void ShowAllAlarms();

 private:
  friend struct alarmTestAccess;  // the tests read the states of every channel

  void evaluateChannel(const tpsensor::Channel& ch, bool active, helpers::Time now);

  configer* config_;
  const platform::Clock* clock_;
  std::map<std::string, State, std::less<>> stages_;
  int enabledAlarmCount_ = 0;
};

// Alarms over the configuration, with no state yet.
Alarm New(configer& config, const platform::Clock& clock = platform::DefaultClock());

}  // namespace internal::alarm
