/*
 * Tests internal::alarm's Alarm by driving it with a fake configuration and a fake clock, then
 * checking the stages after each step. Most cases are step tables on one channel, "NO2", with
 * warning 10 and alarm 20. run performs a step's action after advancing the clock one second.
 * runTable then compares the channel, display and sound stages, the ActiveAlarms size and
 * AlarmCount. alarmTestAccess is a friend of Alarm and reads its per-channel states, hidden ones
 * included. Further tests cover episode times and peaks, several channels at once, the safe value
 * and the stage texts.
 */
#include "internal/alarm/alarm.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/testsupport/fakeClock.hpp"
#include "vorrel/helpers/text.hpp"

namespace internal::alarm {

// Reads the states the alarms keep, hidden or not.
struct alarmTestAccess {
  // Returns a copy of the named channel's state, or nothing when the alarms hold no state under
  // that name, as for a channel that was never judged.
  static std::optional<State> stateOf(const Alarm& a, std::string_view name) {
    const auto it = a.stages_.find(name);
    if (it == a.stages_.end()) return std::nullopt;
    return it->second;
  }
  static std::size_t stateCount(const Alarm& a) { return a.stages_.size(); }
};

namespace {

using namespace std::chrono_literals;

// The peak a channel state reports when it has no episode reading: the lowest float, matching
// channelState's default so the two compare equal.
constexpr float kNoPeak = std::numeric_limits<float>::lowest();

// Configuration over a map of entries. Names missing from the map are neither active nor
// configured. They still answer the default thresholds 10 and 20, and the safe value of a channel
// whose entry was erased is computed from those.
class fakeConfig final : public configer {
 public:
  struct entry {
    bool active = true;
    float warning = 10;
    float alarm = 20;
  };

  float AlarmThreshold(std::string_view name) const override { return get(name).alarm; }
  float WarningThreshold(std::string_view name) const override { return get(name).warning; }
  bool AlarmActive(std::string_view name) const override {
    const auto it = entries.find(name);
    return it != entries.end() && it->second.active;
  }
  // Configured means present in the map, whether its alarm is switched on or off.
  bool HasConfig(std::string_view name) const override { return entries.contains(name); }
  void ResetThresholds() override {}

  std::map<std::string, entry, std::less<>> entries;

 private:
  entry get(std::string_view name) const {
    const auto it = entries.find(name);
    return it == entries.end() ? entry{} : it->second;
  }
};

// A gas channel with default status, which the tests treat as a valid reading; callers set a
// status flag on the copy to make it invalid.
tpsensor::Channel gas(std::string name, float value) {
  tpsensor::Channel ch;
  ch.Name = std::move(name);
  ch.Type = tpsensor::SensorType::Gas;
  ch.Value = value;
  return ch;
}

tpsensor::SensorReadData snapshot(std::vector<tpsensor::Channel> channels) {
  tpsensor::SensorReadData s;
  s.Data = std::move(channels);
  return s;
}

// A snapshot carrying err. Its NO2 reading of 25 is above the alarm threshold of 20, so any result
// other than Alarm shows the reading was not judged.
tpsensor::SensorReadData failed(helpers::Error err) {
  tpsensor::SensorReadData s;
  s.Err = std::move(err);
  s.Data = {gas("NO2", 25)};  // ignored: a snapshot with an error has no valid readings
  return s;
}

// One step of a single channel "NO2" (warning 10, alarm 20) and the stages after it.
enum class act {
  Read,          // an active, valid reading
  Off,           // a valid reading with the channel's alarm switched off
  Invalid,       // a reading flagged as warming up
  Hide,          // HideDisplay("NO2")
  Dismiss,       // DismissSound("NO2")
  DismissAll,    // DismissSound("")
  DismissOther,  // DismissSound("CO")
  ShowAll,
  Disconnect,  // snapshot error "Sensor not connected", wrapped in context
  OtherError,  // snapshot error "No values from head yet"
};

// The action of one step and the expected stages and listing right after it.
struct step {
  act what;
  float value;
  Stage channel;
  Stage display;
  Stage sound;  // Alarm::SoundStage
  bool listed;  // in ActiveAlarms
};

constexpr Stage N = Stage::Normal;
constexpr Stage W = Stage::Warning;
constexpr Stage A = Stage::Alarm;

// A Read step whose listed flag is derived as display above Normal; that holds only while the
// state is not hidden, so hidden cases use the overload below.
step read(float v, Stage ch, Stage disp, Stage snd) {
  return {act::Read, v, ch, disp, snd, disp != N};
}
step read(float v, Stage ch, Stage disp, Stage snd, bool listed) {
  return {act::Read, v, ch, disp, snd, listed};
}
// Steps that take no reading use value 0; the overload with a value serves Off and Invalid, which
// still carry a reading.
step op(act what, Stage ch, Stage disp, Stage snd, bool listed) {
  return {what, 0, ch, disp, snd, listed};
}
step op(act what, float v, Stage ch, Stage disp, Stage snd, bool listed) {
  return {what, v, ch, disp, snd, listed};
}

class AlarmTest : public ::testing::Test {
 protected:
  void SetUp() override { config_.entries["NO2"] = {}; }

  // The clock advances by one second before each step, so the k-th step of a fresh fixture runs at
  // its start plus k seconds.
  void run(const step& s) {
    clock_.Advance(1s);
    // Every step sets NO2's active flag again: only Off switches the alarm off, and any later step
    // switches it back on.
    config_.entries["NO2"].active = s.what != act::Off;
    switch (s.what) {
      case act::Read:
      case act::Off:
        alarms_.Evaluate(snapshot({gas("NO2", s.value)}));
        break;
      case act::Invalid: {
        tpsensor::Channel ch = gas("NO2", s.value);
        ch.Status.IsWarmingUp = true;
        alarms_.Evaluate(snapshot({ch}));
        break;
      }
      case act::Hide:
        alarms_.HideDisplay("NO2");
        break;
      case act::Dismiss:
        alarms_.DismissSound("NO2");
        break;
      case act::DismissAll:
        alarms_.DismissSound("");
        break;
      case act::DismissOther:
        alarms_.DismissSound("CO");
        break;
      case act::ShowAll:
        alarms_.ShowAllAlarms();
        break;
      case act::Disconnect:
        alarms_.Evaluate(failed(helpers::Wrap(tpsensor::ErrSensorNotConnected, "head")));
        break;
      case act::OtherError:
        alarms_.Evaluate(failed(tpsensor::ErrNoValuesYet));
        break;
    }
  }

  // On a missing state the expectation fails and a default State is returned, so the remaining
  // comparisons still run and report.
  State state() const {
    const auto st = alarmTestAccess::stateOf(alarms_, "NO2");
    EXPECT_TRUE(st.has_value());
    return st.value_or(State{});
  }

  void runTable(const std::vector<step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const step& s = steps[i];
      run(s);
      const State st = state();
      const std::string where = "step " + std::to_string(i + 1);
      EXPECT_EQ(st.chanState.stage, s.channel) << where;
      EXPECT_EQ(st.DisplayStage(), s.display) << where;
      EXPECT_EQ(alarms_.SoundStage(), s.sound) << where;
      EXPECT_EQ(alarms_.ActiveAlarms().size(), s.listed ? 1u : 0u) << where;
      // With one channel, AlarmCount is 1 exactly when the display stage is above Normal,
      // acknowledged or not, while ActiveAlarms leaves hidden states out.
      EXPECT_EQ(alarms_.AlarmCount(), s.display != N ? 1 : 0) << where;
    }
  }

  // Declared before alarms_, so both members exist when alarms_ is built holding pointers to them.
  fakeConfig config_;
  testsupport::FakeClock clock_;
  Alarm alarms_ = New(config_, clock_);
};

// Each case runs on fresh alarms and a fresh configuration, so no state, peak or acknowledgement
// carries over between cases.
TEST_F(AlarmTest, StageSequences) {
  const struct {
    const char* name;
    std::vector<step> steps;
  } cases[] = {
      {"alarm latches until acknowledged after it fell",
       {read(5, N, N, N), read(12, W, W, W), read(25, A, A, A), read(15, W, A, W), read(5, N, A, N),
        op(act::Hide, N, N, N, false)}},
      {"acknowledged while still high: hidden, sound ends at the next change",
       {read(25, A, A, A), op(act::Hide, A, A, A, false), read(15, W, A, N, false),
        read(5, N, N, N)}},
      {"climbing back to Alarm is a new, un-hidden episode; sound follows the reading",
       {read(25, A, A, A), op(act::Hide, A, A, A, false), read(15, W, A, N, false),
        read(25, A, A, A, true)}},
      {"a warning ends as soon as the reading does",
       {read(12, W, W, W), read(19.9f, W, W, W), read(9.9f, N, N, N)}},
      {"a reading exactly at a threshold reaches it", {read(10, W, W, W), read(20, A, A, A)}},
      {"straight from Alarm to Normal stays latched",
       {read(30, A, A, A), read(0, N, A, N), read(12, W, A, W), read(0, N, A, N),
        op(act::Hide, N, N, N, false)}},
      {"a hidden warning is not listed and ends with the reading",
       {read(12, W, W, W), op(act::Hide, W, W, W, false), read(5, N, N, N)}},
      {"acknowledging a Normal channel does nothing",
       {read(5, N, N, N), op(act::Hide, N, N, N, false), read(12, W, W, W)}},
      {"silencing: quiet until the display stage changes",
       {read(12, W, W, W), op(act::Dismiss, W, W, N, true), read(15, W, W, N), read(25, A, A, A),
        op(act::DismissAll, A, A, N, true), read(15, W, A, N), read(25, A, A, A)}},
      {"silencing another channel leaves this one sounding",
       {read(25, A, A, A), op(act::DismissOther, A, A, A, true)}},
      {"silencing a quiet channel does not silence its next alarm",
       {read(5, N, N, N), op(act::Dismiss, N, N, N, false), read(25, A, A, A),
        op(act::Dismiss, A, A, N, true), read(5, N, A, N)}},
      {"silencing while latched but quiet does not silence the next warning",
       {read(25, A, A, A), read(5, N, A, N), op(act::DismissAll, N, A, N, true),
        read(15, W, A, W)}},
      {"show all un-hides a latched alarm",
       {read(25, A, A, A), op(act::Hide, A, A, A, false), op(act::ShowAll, A, A, A, true)}},
      {"an alarm switched off runs down like a Normal reading",
       {read(25, A, A, A), op(act::Off, 25, N, A, N, true), op(act::Off, 25, N, A, N, true),
        op(act::Hide, N, N, N, false)}},
      {"a warning switched off ends", {read(12, W, W, W), op(act::Off, 12, N, N, N, false)}},
      {"invalid readings change nothing",
       {read(12, W, W, W), op(act::Invalid, 25, W, W, W, true), op(act::Invalid, 1, W, W, W, true),
        read(25, A, A, A)}},
      {"sensor not connected ends a warning",
       {read(12, W, W, W), op(act::Disconnect, N, N, N, false)}},
      {"sensor not connected leaves a latched alarm shown",
       {read(25, A, A, A), op(act::Disconnect, N, A, N, true), op(act::Hide, N, N, N, false)}},
      {"sensor not connected ends an acknowledged alarm",
       {read(25, A, A, A), op(act::Hide, A, A, A, false), op(act::Disconnect, N, N, N, false)}},
      {"other snapshot errors change nothing",
       {read(12, W, W, W), op(act::OtherError, W, W, W, true), read(25, A, A, A),
        op(act::OtherError, A, A, A, true)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // config_ is reassigned in place, so the new alarms point at the same object; the clock is not
    // reset and keeps running across cases.
    config_ = fakeConfig{};
    config_.entries["NO2"] = {};
    alarms_ = New(config_, clock_);
    runTable(c.steps);
  }
}

TEST_F(AlarmTest, EpisodeTimesAndPeak) {
  // t0 is read before the first step, so the k-th run happens at t0 + k s. The warning at step 2
  // starts at at(2). The fall from Alarm at step 5 sets the stop time at at(5). The climb back at
  // step 8 starts a new episode at at(8).
  const helpers::Time t0 = clock_.Now();
  auto at = [&](int s) { return t0 + std::chrono::seconds{s}; };

  run(read(5, N, N, N));
  // A Normal reading with nothing shown leaves no peak and no start time.
  EXPECT_EQ(state().Channel().PeakValue, kNoPeak);
  EXPECT_TRUE(helpers::IsZero(state().StartTime()));

  run(read(12, W, W, W));  // t0+2s: a warning episode
  EXPECT_EQ(state().StartTime(), at(2));
  EXPECT_EQ(state().Channel().PeakValue, 12);

  run(read(25, A, A, A));  // t0+3s: rising is a new episode
  EXPECT_EQ(state().StartTime(), at(3));
  run(read(30, A, A, A));
  EXPECT_EQ(state().Channel().PeakValue, 30);

  run(read(15, W, A, W));  // t0+5s: fell below the shown stage
  run(read(5, N, A, N));
  run(read(15, W, A, W));
  EXPECT_EQ(state().StartTime(), at(3));
  EXPECT_EQ(state().StopTime(), at(5));  // set once
  EXPECT_EQ(state().Channel().PeakValue, 30);

  run(read(22, A, A, A));  // t0+8s: back to Alarm: new episode, peak from this reading
  EXPECT_EQ(state().StartTime(), at(8));
  EXPECT_TRUE(helpers::IsZero(state().StopTime()));
  EXPECT_EQ(state().Channel().PeakValue, 22);

  const ChannelInfo info = state().Channel();
  EXPECT_EQ(info.Name, "NO2");
  EXPECT_EQ(info.Type, tpsensor::SensorType::Gas);
  ASSERT_EQ(alarms_.ActiveAlarms().size(), 1u);
  EXPECT_EQ(alarms_.ActiveAlarms()[0].StartTime(), at(8));

  run(read(5, N, A, N));
  run(op(act::Hide, N, N, N, false));  // gone at once, with its times and peak
  EXPECT_TRUE(helpers::IsZero(state().StartTime()));
  EXPECT_TRUE(helpers::IsZero(state().StopTime()));
  EXPECT_EQ(state().Channel().PeakValue, kNoPeak);
}

TEST_F(AlarmTest, PeakOfAnAcknowledgedAlarmThatEnds) {
  // Hidden, then Normal: the display change restarts the peak at the current reading.
  run(read(25, A, A, A));
  run(op(act::Hide, A, A, A, false));
  run(read(5, N, N, N));
  EXPECT_EQ(state().Channel().PeakValue, 5);
  // The next Normal reading with nothing shown clears it.
  run(read(4, N, N, N));
  EXPECT_EQ(state().Channel().PeakValue, kNoPeak);
}

// NO2 uses the defaults (10/20, active), CO is active at 30/100, O3 is switched off, SO2 is
// configured but warming up, and H2S has no entry at all.
TEST(AlarmChannelsTest, StatesAndCountsAcrossChannels) {
  fakeConfig config;
  config.entries["NO2"] = {};
  config.entries["CO"] = {.active = true, .warning = 30, .alarm = 100};
  config.entries["O3"] = {.active = false};
  testsupport::FakeClock clock;
  Alarm alarms(config, clock);

  tpsensor::Channel warming = gas("SO2", 50);
  warming.Status.IsWarmingUp = true;
  config.entries["SO2"] = {};
  tpsensor::Channel aging = gas("CO", 150);
  aging.Status.IsSensorAging = true;  // aging alone is valid

  alarms.Evaluate(snapshot({gas("NO2", 12), aging, gas("O3", 50), warming, gas("H2S", 50)}));
  EXPECT_EQ(alarms.EnabledAlarmsCount(), 3);           // NO2, CO and SO2, valid or not
  EXPECT_EQ(alarmTestAccess::stateCount(alarms), 2u);  // no state for O3, SO2, H2S
  // NO2 at 12 is a Warning and CO at 150 an Alarm; SoundStage takes the higher of the two.
  EXPECT_EQ(alarms.AlarmCount(), 2);
  EXPECT_EQ(alarms.SoundStage(), Stage::Alarm);

  // Silencing one channel leaves the other sounding.
  alarms.DismissSound("CO");
  // With CO silenced only NO2's Warning still sounds; the empty name then silences NO2 too.
  EXPECT_EQ(alarms.SoundStage(), Stage::Warning);
  alarms.DismissSound("");
  EXPECT_EQ(alarms.SoundStage(), Stage::Normal);

  // Acknowledging one channel hides only that one.
  alarms.HideDisplay("CO");
  // A name without a state matches nothing and changes nothing.
  alarms.HideDisplay("unknown");
  ASSERT_EQ(alarms.ActiveAlarms().size(), 1u);
  EXPECT_EQ(alarms.ActiveAlarms()[0].Channel().Name, "NO2");
  // AlarmCount still includes the hidden CO alarm that ActiveAlarms leaves out.
  EXPECT_EQ(alarms.AlarmCount(), 2);

  // A channel missing from the snapshot keeps its state; a channel whose configuration
  // went away is not judged.
  config.entries.erase("NO2");
  // The snapshot holds only NO2, which has no entry now, so no channel counts as enabled and NO2
  // keeps its Warning; CO, absent, keeps its Alarm.
  alarms.Evaluate(snapshot({gas("NO2", 0)}));
  EXPECT_EQ(alarms.EnabledAlarmsCount(), 0);
  EXPECT_EQ(alarms.AlarmCount(), 2);
  ASSERT_TRUE(alarmTestAccess::stateOf(alarms, "CO").has_value());
  EXPECT_EQ(alarmTestAccess::stateOf(alarms, "CO")->DisplayStage(), Stage::Alarm);
  EXPECT_EQ(alarmTestAccess::stateOf(alarms, "NO2")->DisplayStage(), Stage::Warning);

  // "Sensor not connected" runs every state through its own safe value: the warning ends,
  // the acknowledged CO alarm ends, and the counts go with them.
  alarms.Evaluate(failed(tpsensor::ErrSensorNotConnected));
  EXPECT_EQ(alarms.EnabledAlarmsCount(), 0);
  EXPECT_EQ(alarms.AlarmCount(), 0);
  EXPECT_EQ(alarms.SoundStage(), Stage::Normal);
}

TEST(AlarmChannelsTest, SafeValueIsBelowBothThresholds) {
  fakeConfig config;
  config.entries["NO2"] = {.active = true, .warning = 50, .alarm = 20};  // inverted
  testsupport::FakeClock clock;
  Alarm alarms(config, clock);
  // The reading of 7 only creates the state; the safe channel depends on the thresholds, the name
  // and the type.
  alarms.Evaluate(snapshot({gas("NO2", 7)}));
  const auto st = alarmTestAccess::stateOf(alarms, "NO2");
  ASSERT_TRUE(st.has_value());
  // The smaller threshold minus one, whatever the order: min(20, 50) - 1 = 19.
  EXPECT_EQ(st->dummySafeChannel().Value, 19);
  EXPECT_EQ(st->dummySafeChannel().Name, "NO2");
  EXPECT_EQ(st->dummySafeChannel().Type, tpsensor::SensorType::Gas);
}

TEST(AlarmStageTest, Texts) {
  const struct {
    int value;
    const char* text;
  } cases[] = {{0, "Normal"}, {1, "Warning"}, {2, "Alarm"}, {3, "Unknown"}, {-1, "Unknown"}};
  for (const auto& c : cases) {
    // 3 and -1 lie outside the enum's values and must read "Unknown".
    EXPECT_EQ(helpers::TextOf(static_cast<Stage>(c.value)), c.text) << c.value;
  }
}

}  // namespace
}  // namespace internal::alarm
