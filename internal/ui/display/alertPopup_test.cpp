// The alarm pop-ups: when a shown alarm is queued again, priorities by stage and display
// order, the pop-up's texts, the buttons on a sounding or silent alarm, the bars and bells,
// and the withdrawal of an alarm that ended.
#include "internal/ui/display/alertPopup.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/alertTestSupport.hpp"

namespace display::alerttest {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;
using internal::alarm::Stage;
using tpsensor::SensorType;
using tpsensor::SensorUnit;
using B = buttons::ID;

// A peak of the lowest float stands for no peak yet; the pop-up then shows "-" as its peak, as the
// O3 case of the texts test expects.
constexpr float kNoPeak = std::numeric_limits<float>::lowest();
// The start time set() gives every channel that is not Normal, so the texts test can compare
// startTime with one fixed value.
const helpers::Time kStart{std::chrono::seconds{1'699'998'600}};

// The alarm state machines reduced to their answers: the test sets each channel's shown
// stage, peak and stop time.
class FakeAlarms final : public alarmer {
 public:
  // Keyed by channel name, so ActiveAlarms lists channels alphabetically (AQI, NO2, O3, PM2.5);
  // the spec-file order the tests expect can only come from the controller's priorities.
  std::map<std::string, internal::alarm::State> states;
  Stage sound = Stage::Normal;
  std::vector<std::string> soundDismissals;
  std::vector<std::string> hidden;
  int evaluations = 0;

  // Only stages other than Normal that are not hidden count as active, so a hidden alarm never
  // reaches the pop-up queue.
  std::vector<internal::alarm::State> ActiveAlarms() const override {
    std::vector<internal::alarm::State> out;
    for (const auto& [name, s] : states) {
      if (s.displState.stage != Stage::Normal && !s.displState.stageHidden) out.push_back(s);
    }
    return out;
  }
  // Counts hidden alarms too, unlike ActiveAlarms; hasAlert can thus be true while showingAlert is
  // false, as the show-all test checks.
  int AlarmCount() const override {
    int n = 0;
    for (const auto& [name, s] : states) n += s.displState.stage != Stage::Normal;
    return n;
  }
  // Records the name asked for (an empty one when a button silences every channel) and drops the
  // sound stage to Normal, so the controller's next playSound asks the buzzer for Normal.
  void DismissSound(std::string_view name) override {
    soundDismissals.emplace_back(name);
    sound = Stage::Normal;
  }
  // Every channel set so far counts as switched on.
  int EnabledAlarmsCount() const override { return static_cast<int>(states.size()); }
  void Evaluate(const tpsensor::SensorReadData&) override { ++evaluations; }
  // A name without a state is still recorded, so the tests can check that a withdrawal or a button
  // asked to hide it.
  void HideDisplay(std::string_view name) override {
    hidden.emplace_back(name);
    if (auto it = states.find(std::string(name)); it != states.end()) {
      it->second.displState.stageHidden = true;
    }
  }
  // What processAlerts(true) relies on to queue acknowledged alarms again.
  void ShowAllAlarms() override {
    for (auto& [name, s] : states) s.displState.stageHidden = false;
  }
  Stage SoundStage() const override { return sound; }
};

// The buzzer is silent while the alarms sound nothing.
class BuzzerSound final : public alertSounder {
 public:
  bool silent = true;
  bool Silent() override { return silent; }
  // Unlike FakeAlertSound, Silent() here follows the last buzzer request, so silencing through
  // DismissSound and playSound changes what the controller reads next.
  void SetBuzzerByAlarmStage(Stage stage, unsigned) override { silent = stage == Stage::Normal; }
};

class AlertPopup : public PopupTest {
 protected:
  AlertPopup() {
    // Display orders 0, 1 and 2 rank O3, NO2 and PM2.5; only O3 has a display name, so the others
    // show their channel name.
    cfg_.spec("O3", 0, SensorType::Gas, SensorUnit::Ppm, "Ozone");
    cfg_.spec("NO2", 1, SensorType::Gas, SensorUnit::Ppb);
    cfg_.spec("PM2.5", 2, SensorType::PM, SensorUnit::UgPerM3);
    // Gas levels are shown in ppb: a level text of 0.5 becomes "> 500 ppb" and a peak of 0.61234
    // becomes "612,3 ppb" under a comma number format.
    cfg_.settings[keys::kUnitsGas] = "ppb";
    cfg_.settings[keys::kUnitsPM] = "µg/m³";
    cfg_.settings[keys::kAlarmVol] = "100%";
    // Levels are keyed by the settings key, which for O3 is its display name; AQI has a level row
    // but no spec row.
    cfg_.levels["Ozone"] = {.active = true, .alarm = "0.2", .warning = "0.1"};
    cfg_.levels["NO2"] = {.active = true, .alarm = "0.5", .warning = "0.25"};
    cfg_.levels["PM2.5"] = {.active = true, .alarm = "35", .warning = "12"};
    cfg_.levels["AQI"] = {.active = true, .alarm = "150", .warning = "100"};
  }

  // Sets a channel's shown stage, peak and stop time.
  void set(const std::string& name, Stage shown, float peak = kNoPeak,
           helpers::Time stop = helpers::kZeroTime) {
    auto [it, added] = alarms_.states.try_emplace(name);
    if (added) {
      // PM2.5 and AQI are initialised as PM channels, every other name as gas, against the
      // fixture's threshold source.
      const auto type = name == "PM2.5" || name == "AQI" ? SensorType::PM : SensorType::Gas;
      it->second.Init(name, type, th_);
    }
    it->second.displState.stage = shown;
    // A Normal stage keeps a zero start time, as for a channel not in alarm.
    it->second.displState.startTime = shown == Stage::Normal ? helpers::kZeroTime : kStart;
    it->second.displState.stopTime = stop;
    it->second.chanState.peakValue = peak;
  }
  const RecordingPopups::queued& lastQueued() { return recorder_.queuings.back(); }
  // The controller's pop-up content is an alertUpdate, so the cast reads the texts it queued last.
  const alertUpdate& lastData() {
    return static_cast<const alertUpdate&>(*recorder_.queuings.back().data);
  }

  // The fixture's fakes around the given alert sound.
  alertUIDependencies uiDeps(alertSounder& sound) {
    return {.sound = sound,
            .popups = recorder_,
            .panels = bars_,
            .screens = store_,
            .display = display_,
            .order = order_};
  }

  // Declaration order is construction order: th_ and order_ read cfg_, recorder_ wraps mgr_ from
  // the base fixture, and popup_ comes last because it holds references to all of them.
  FakeAlarms alarms_;
  FakeBars bars_;
  FakeDisplay display_;
  alertSensorConfiger th_{cfg_};
  fileOrder order_{cfg_};
  RecordingPopups recorder_{mgr_};
  alertPopup popup_{alarms_, th_, uiDeps(sound_)};
};

// A step is queued only when the content changes; a fall from Alarm to Warning is not, so the
// shown pop-up keeps "Alarm Set Point" until the alarm's end queues it again with the Warning
// text.
TEST_F(AlertPopup, AShownAlarmIsQueuedAgainWhenItRisesOrItsPeakOrEndChanges) {
  const struct {
    const char* what;
    Stage shown;
    float peak;
    helpers::Time stop;
    bool queued;
    const char* setPointShown;  // on the pop-up screen afterwards
  } steps[] = {
      {"first showing", Stage::Warning, 0.3f, helpers::kZeroTime, true, "Warning Set Point"},
      {"nothing changed", Stage::Warning, 0.3f, helpers::kZeroTime, false, "Warning Set Point"},
      {"new peak", Stage::Warning, 0.4f, helpers::kZeroTime, true, "Warning Set Point"},
      {"rise to Alarm", Stage::Alarm, 0.6f, helpers::kZeroTime, true, "Alarm Set Point"},
      {"fall to Warning", Stage::Warning, 0.6f, helpers::kZeroTime, false, "Alarm Set Point"},
      {"ended", Stage::Warning, 0.6f, kStart + 5min, true, "Warning Set Point"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    const std::size_t before = recorder_.queuings.size();
    set("NO2", s.shown, s.peak, s.stop);
    popup_.processAlerts(false);
    // ASSERT stops at the first wrong step, since each later step depends on what was queued
    // before.
    ASSERT_EQ(recorder_.queuings.size(), before + (s.queued ? 1 : 0));
    // Shows the queued pop-up so its labels carry the latest content.
    tick();
    EXPECT_EQ(store_.alarm.Labels().setPointLbl->Text(), s.setPointShown);
  }
  // The nonzero stop time of the last step makes the stop-time label visible.
  EXPECT_TRUE(store_.alarm.Labels().stopTmLbl->Visible()) << "the end refreshed it";
}

TEST_F(AlertPopup, AlarmsComeBeforeWarningsAndChannelsInSpecFileOrder) {
  set("NO2", Stage::Alarm, 0.6f);
  set("O3", Stage::Alarm, 0.3f);
  set("PM2.5", Stage::Warning, 20);
  popup_.processAlerts(false);
  std::map<std::string, int> priority;
  for (const auto& q : recorder_.queuings) priority[q.key.id] = q.priority;
  // Alarms rank a thousand above warnings and each spec order step one lower: O3 (order 0) 2000,
  // NO2 (order 1) 1999, PM2.5 Warning (order 2) 1000 − 2 = 998.
  EXPECT_EQ(priority, (std::map<std::string, int>{{"O3", 2000}, {"NO2", 1999}, {"PM2.5", 998}}));

  ASSERT_EQ(tick(), M::SensorAlarmPopup);
  // The highest priority shows first, with the channel's display name on its label.
  EXPECT_EQ(mgr_.popupShowing().ID, "O3");
  EXPECT_EQ(store_.alarm.Labels().channelLbl->Text(), "Ozone");
}

TEST_F(AlertPopup, TheIndexRanksBelowTheChannelsOfItsStage) {
  // "AQI" has no spec row: its order is the 3 rows + 1.
  const struct {
    Stage shown;
    int priority;
  } cases[] = {{Stage::Alarm, 1896}, {Stage::Warning, 896}};
  for (const auto& c : cases) {
    // Clearing the states makes each case start with AQI alone.
    alarms_.states.clear();
    set("AQI", c.shown, 160);
    popup_.processAlerts(false);
    EXPECT_EQ(lastQueued().priority, c.priority) << internal::alarm::String(c.shown);
    // Dequeuing makes the next case's queuing new; the answer is Current because tick never showed
    // the pop-up, so no screen switch is needed.
    ASSERT_EQ(mgr_.dequeuePopup(lastQueued().key), M::Current);
  }
}

TEST_F(AlertPopup, PopupTextsInTheUsersUnitAndNumberFormat) {
  // A comma decimal separator: 160.5 becomes "160,5".
  cfg_.settings[keys::kNumberFormat] = "1234,56";
  set("NO2", Stage::Alarm, 0.61234f);
  set("O3", Stage::Warning);  // no peak yet
  set("AQI", Stage::Alarm, 160.5f);
  popup_.processAlerts(false);

  std::map<std::string, const alertUpdate*> data;
  for (const auto& q : recorder_.queuings) {
    data[q.key.id] = static_cast<const alertUpdate*>(q.data.get());
  }
  const struct {
    const char* id;
    const char* name;
    const char* setPoint;
    bool critical;
    const char* threshold;
    const char* peak;
  } cases[] = {
      {"NO2", "NO2", "Alarm", true, "> 500 ppb", "612,3 ppb"},
      {"O3", "Ozone", "Warning", false, "> 100 ppb", "-"},
      {"AQI", "AQI", "Alarm", true, "> 150", "160,5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Stops before the dereference below could touch a missing entry.
    ASSERT_TRUE(data.contains(c.id));
    const alertUpdate& d = *data[c.id];
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.setPoint, c.setPoint);
    EXPECT_EQ(d.critical, c.critical);
    EXPECT_EQ(d.threshold, c.threshold);
    EXPECT_EQ(d.peakLevel, c.peak);
    EXPECT_EQ(d.startTime, kStart);
  }

  ASSERT_EQ(tick(), M::SensorAlarmPopup);
  // The label puts "Peak: " before the peak text.
  EXPECT_EQ(store_.alarm.Labels().peakValueLbl->Text(), "Peak: 612,3 ppb");
}

TEST_F(AlertPopup, ButtonsOnASoundingOrSilentAlarm) {
  const struct {
    bool silent;
    B button;
    bool goes;
    bool silences;
    bool hides;
  } cases[] = {
      {false, B::Left, false, true, false},  {false, B::Right, true, true, true},
      {false, B::None, true, true, true},    {false, B::Up, false, false, false},
      {false, B::Down, false, false, false}, {false, B::Ok, false, false, false},
      {false, B::Pwr, false, false, false},  {true, B::Left, true, true, true},
      {true, B::Up, true, true, true},       {true, B::Ok, true, true, true},
  };
  for (const auto& c : cases) {
    // While sounding, only Left, Right and the None withdrawal act; once silent, any button
    // silences and hides.
    SCOPED_TRACE(std::string(c.silent ? "silent " : "sounding ") + buttons::String(c.button));
    alarms_.soundDismissals.clear();
    alarms_.hidden.clear();
    set("NO2", Stage::Alarm, 0.6f);
    // A previous case may have hidden NO2 and set() leaves the hidden flag alone, so it is reset
    // here.
    alarms_.states["NO2"].displState.stageHidden = false;
    alarms_.sound = Stage::Alarm;
    sound_.silent = c.silent;

    EXPECT_EQ(popup_.onUserDismiss(c.button, "NO2"), c.goes);
    // A button silences every channel; a withdrawal (None) the pop-up's own.
    const std::string silenced = c.button == B::None ? "NO2" : "";
    // A button silences every channel through an empty name; a withdrawal silences only its own.
    EXPECT_EQ(alarms_.soundDismissals,
              c.silences ? std::vector<std::string>{silenced} : std::vector<std::string>{});
    EXPECT_EQ(alarms_.hidden,
              c.hides ? std::vector<std::string>{"NO2"} : std::vector<std::string>{});
    if (c.silences) {
      // DismissSound drops the fake's sound stage to Normal, so the buzzer request that follows
      // asks for Normal.
      EXPECT_EQ(sound_.buzzer->first, Stage::Normal) << "the buzzer follows";
    }
  }
}

TEST_F(AlertPopup, LeftSilencesAndKeepsASecondLeftHides) {
  // A second controller over the same fakes but with BuzzerSound, whose Silent() follows the
  // buzzer, so the first Left changes what the second Left does.
  BuzzerSound buzzer;
  alertPopup popup{alarms_, th_, uiDeps(buzzer)};
  set("NO2", Stage::Alarm, 0.6f);
  alarms_.sound = Stage::Alarm;
  popup.processAlerts(false);
  EXPECT_FALSE(buzzer.silent);
  EXPECT_TRUE(bars_.icons[images::IconID::Bell]);
  ASSERT_EQ(tick(), M::SensorAlarmPopup);
  clock_.Advance(2s);

  // The first Left silences but keeps the pop-up: Current means no screen switch, and the bell
  // gives way to the silenced bell.
  EXPECT_EQ(press(B::Left), M::Current);
  EXPECT_TRUE(buzzer.silent);
  EXPECT_TRUE(mgr_.popupShowing().Showing);
  EXPECT_TRUE(bars_.icons[images::IconID::BellSilenced]);
  EXPECT_FALSE(bars_.icons[images::IconID::Bell]);

  // Now silent, the same button hides the pop-up and the answer is SensorSummary, the screen
  // before it.
  EXPECT_EQ(press(B::Left), M::SensorSummary);
  EXPECT_EQ(alarms_.hidden, std::vector<std::string>{"NO2"});
  EXPECT_TRUE(*bars_.footer) << "the hint to bring hidden alarms back";
}

TEST_F(AlertPopup, PanelsFollowTheAlarms) {
  const struct {
    const char* what;
    Stage shown;
    bool hidden;
    bool silent;
    bool footer;
    bool bell;
    bool bellSilenced;
  } cases[] = {
      {"no alarm", Stage::Normal, false, false, false, false, false},
      {"no alarm, silent", Stage::Normal, false, true, false, false, false},
      {"sounding", Stage::Alarm, false, false, false, true, false},
      {"silenced", Stage::Warning, false, true, false, false, true},
      {"all hidden", Stage::Alarm, true, true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set("NO2", c.shown, 0.6f);
    // In the "all hidden" case the alarm still counts but nothing is shown, which is the only case
    // that shows the footer hint.
    alarms_.states["NO2"].displState.stageHidden = c.hidden;
    sound_.silent = c.silent;
    popup_.updatePanels();
    EXPECT_EQ(*bars_.footer, c.footer);
    EXPECT_EQ(bars_.icons[images::IconID::Bell], c.bell);
    EXPECT_EQ(bars_.icons[images::IconID::BellSilenced], c.bellSilenced);
  }
}

TEST_F(AlertPopup, AnAlarmThatEndsIsWithdrawn) {
  set("NO2", Stage::Alarm, 0.6f);
  set("O3", Stage::Warning, 0.15f);
  popup_.processAlerts(false);
  ASSERT_EQ(tick(), M::SensorAlarmPopup);
  // NO2's Alarm (1999) outranks O3's Warning, so NO2 shows and O3 waits.
  ASSERT_EQ(mgr_.popupShowing().ID, "NO2");

  set("O3", Stage::Normal);  // waiting: silently removed
  popup_.processAlerts(false);
  // A pop-up that was only waiting is removed without a screen switch.
  EXPECT_TRUE(display_.switches.empty());
  EXPECT_FALSE(mgr_.popupInQueue({M::SensorAlarmPopup, "O3"}));

  set("NO2", Stage::Normal);  // showing: back to the saved screen
  popup_.processAlerts(false);
  // The showing pop-up is dequeued and the display goes back to the screen the store held before
  // it.
  EXPECT_EQ(display_.switches,
            (std::vector<std::pair<std::string, M>>{{"showAlarms", M::SensorSummary}}));
  // One dequeuing for each channel that ended.
  EXPECT_EQ(recorder_.dequeuings.size(), 2u);
}

TEST_F(AlertPopup, ShowingAllBringsHiddenAlarmsBack) {
  set("NO2", Stage::Alarm, 0.6f);
  alarms_.states["NO2"].displState.stageHidden = true;
  popup_.processAlerts(false);
  // A hidden alarm is never queued.
  EXPECT_TRUE(recorder_.queuings.empty());
  EXPECT_TRUE(popup_.hasAlert());
  EXPECT_FALSE(popup_.showingAlert());

  // showAll brings it back through ShowAllAlarms.
  popup_.processAlerts(true);
  ASSERT_EQ(recorder_.queuings.size(), 1u);
  EXPECT_TRUE(popup_.showingAlert());
  // The volume setting "100%" reaches the buzzer as 100.
  EXPECT_EQ(sound_.buzzer->second, 100u);
}

TEST_F(AlertPopup, EachEvaluationReadsFreshLevels) {
  set("NO2", Stage::Alarm, 0.6f);
  EXPECT_FLOAT_EQ(th_.AlarmThreshold("NO2"), 0.5f);
  cfg_.levels["NO2"].alarm = "0.7";
  // The empty snapshot is enough, since the fake only counts evaluations; the level text changed
  // to 0.7 shows as "> 700 ppb", read at this evaluation.
  popup_.processChannelAlerts(tpsensor::SensorReadData{});
  EXPECT_EQ(alarms_.evaluations, 1);
  EXPECT_EQ(lastData().threshold, "> 700 ppb");
}

}  // namespace
}  // namespace display::alerttest
