/*
 * Tests the pattern selector alone against a recording driver, then Sound with a fake
 * configuration and an in-memory log, comparing the exact driver calls and warning lines each step
 * produces.
 */
#include "internal/ui/sound/sound.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/ui/sound/repeatingPattern.hpp"
#include "internal/ui/sound/testFakes.hpp"

namespace sound {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;
using P = PatternType;

// Every step built here is on; a pause is a step of frequency and level 0.
Step on(unsigned hz, unsigned level, helpers::Duration d) {
  return Step{.IsOn = true, .FreqHz = hz, .Level = level, .Duration = d};
}

// --- The selector ------------------------------------------------------------------------

const Steps kAlarm{on(800, 100, 250ms)};
const Steps kWarning{on(800, 50, 100ms)};
const Steps kChirp{on(5500, 100, 5ms)};

// Each case starts a fresh selector with all three lists stored and applies its enables and
// disables in order; only changes of the chosen pattern may appear in the calls.
TEST(RepeatingPattern, PlaysTheEnabledPatternOfHighestPriority) {
  struct op {
    bool enable;
    PatternType type;
  };
  const struct {
    const char* name;
    std::vector<op> ops;
    std::vector<Call> want;
  } cases[] = {
      {"alarm hides warning, warning comes back, nothing left clears",
       {{true, P::Alarm}, {true, P::Warning}, {false, P::Alarm}, {false, P::Warning}},
       {Pattern(kAlarm), Pattern(kWarning), Cleared()}},
      {"alarm takes over from warning and hands it back",
       {{true, P::Warning}, {true, P::Alarm}, {false, P::Alarm}},
       {Pattern(kWarning), Pattern(kAlarm), Pattern(kWarning)}},
      {"chirp plays only while nothing else is enabled",
       {{true, P::Chirp},
        {true, P::Warning},
        {true, P::Alarm},
        {false, P::Warning},
        {false, P::Alarm},
        {false, P::Chirp}},
       {Pattern(kChirp), Pattern(kWarning), Pattern(kAlarm), Pattern(kChirp), Cleared()}},
      {"a pattern that plays is not sent again",
       {{true, P::Alarm}, {true, P::Alarm}, {true, P::Chirp}, {false, P::Warning}},
       {Pattern(kAlarm)}},
      {"disabling what never played sends nothing", {{false, P::Alarm}, {false, P::Chirp}}, {}},
      {"None and unknown types are never played",
       {{true, P::None},
        {true, static_cast<P>(7)},
        {true, static_cast<P>(-1)},
        {true, P::Chirp},
        {true, P::None},
        {false, static_cast<P>(7)}},
       {Pattern(kChirp)}},
  };
  for (const auto& c : cases) {
    RecordingDriver d;
    repeatingPattern sel(d);
    sel.setPattern(P::Alarm, kAlarm);
    sel.setPattern(P::Warning, kWarning);
    sel.setPattern(P::Chirp, kChirp);
    for (const op& o : c.ops) {
      o.enable ? sel.enable(o.type) : sel.disable(o.type);
    }
    EXPECT_EQ(d.calls, c.want) << c.name;
  }
}

// Trace: Chirp enabled with nothing stored sends an empty pattern; Alarm enabled sends kAlarm;
// storing kWarning for Alarm and enabling it again sends nothing, the choice being unchanged.
// Disabling Alarm hands back to Chirp's empty list, and enabling Alarm once more sends the newer
// kWarning.
TEST(RepeatingPattern, StoredListIsSentOnlyWhenItsPatternIsChosenAnew) {
  RecordingDriver d;
  repeatingPattern sel(d);
  sel.enable(P::Chirp);  // nothing stored for it: an empty list
  sel.setPattern(P::Alarm, kAlarm);
  sel.enable(P::Alarm);
  sel.setPattern(P::Alarm, kWarning);  // replaced while it plays: not sent
  sel.enable(P::Alarm);
  EXPECT_EQ(d.Take(), (std::vector<Call>{Pattern({}), Pattern(kAlarm)}));
  EXPECT_EQ(sel.current(), P::Alarm);

  sel.disable(P::Alarm);
  sel.enable(P::Alarm);
  EXPECT_EQ(d.Take(), (std::vector<Call>{Pattern({}), Pattern(kWarning)}));
}

// --- Sound -------------------------------------------------------------------------------

// The shipped defaults, as steps.
const Steps kDefaultWarning{on(800, 50, 100ms), on(0, 0, 1900ms)};
const Steps kDefaultBeep{on(1500, 60, 100ms)};

// sound_ is declared last because it keeps references to the logger, driver and configuration
// above it.
class SoundTest : public ::testing::Test {
 protected:
  // Init, with its log lines and driver calls set aside.
  Sound& started() {
    sound_.Init();
    driver_.Take();
    return sound_;
  }
  // Messages of warning level only, in the order logged.
  std::vector<std::string> warnings() const { return out_.MessagesAt("warning"); }

  testsupport::FakeClock clock_;
  testsupport::MemorySink out_;
  logging::Logger log_{out_.sink(), clock_};
  RecordingDriver driver_;
  FakeConfig config_;
  Sound sound_{log_, driver_, config_};
};

TEST_F(SoundTest, InitTurnsTheConfiguredListsIntoPatterns) {
  config_.sound.Alarm = {{900, 70, 300ms}, {0, 0, 700ms}};
  config_.sound.Warning = {{700, 40, 50ms}, {0, 0, 2s}};
  sound_.Init();
  EXPECT_TRUE(out_.Contains("level=info msg=Initialising Sound Package"));
  EXPECT_TRUE(warnings().empty());
  EXPECT_TRUE(driver_.Take().empty());  // Init plays nothing

  // Every entry is a step that is on; the pauses are silent by their volume.
  const Steps alarm{on(900, 70, 300ms), on(0, 0, 700ms)};
  const Steps warning{on(700, 40, 50ms), on(0, 0, 2s)};
  // Trace: level 42; Alarm enabled sends its pattern; Warning enabled under Alarm sends nothing;
  // Alarm disabled sends the warning; Warning disabled clears.
  sound_.SetVolume(42);
  sound_.Enable(P::Alarm);
  sound_.Enable(P::Warning);
  sound_.Disable(P::Alarm);
  sound_.Disable(P::Warning);
  EXPECT_EQ(driver_.Take(),
            (std::vector<Call>{Level(42), Pattern(alarm), Pattern(warning), Cleared()}));

  sound_.InitsComplete();
  // Close returns an empty error, which tests false.
  EXPECT_FALSE(sound_.Close());
  EXPECT_TRUE(driver_.Take().empty());
}

// Never, an empty setting, zero or a negative interval all end at the 5 s minimum of silence after
// the chirp.
TEST_F(SoundTest, ChirpIsFollowedByTheReminderIntervalOfSilence) {
  const struct {
    const char* setting;
    helpers::Duration silence;
  } cases[] = {
      {"1 minute", 60s}, {"10 minutes", 600s}, {"Never", 5s},
      {"", 5s},          {"0 minutes", 5s},    {"-3 minutes", 5s},
  };
  started();
  for (const auto& c : cases) {
    config_.user[keys::kLCDDimChirp] = c.setting;
    // Disabling after each enable makes the next case's enable a new choice, so its list is sent.
    sound_.Enable(P::Chirp);
    sound_.Disable(P::Chirp);
    EXPECT_EQ(driver_.Take(),
              (std::vector<Call>{Pattern({on(5500, 100, 5ms), Silence(c.silence)}), Cleared()}))
        << c.setting;
  }
}

TEST_F(SoundTest, ChirpIsSentOnceAndOnlyBelowTheAlerts) {
  config_.user[keys::kLCDDimChirp] = "1 minute";
  started();
  const Steps chirp1{on(5500, 100, 5ms), Silence(60s)};
  sound_.Enable(P::Chirp);
  // The second enable keeps the same choice, so nothing more is sent.
  sound_.Enable(P::Chirp);
  EXPECT_EQ(driver_.Take(), (std::vector<Call>{Pattern(chirp1)}));

  // Built afresh on the next Enable, heard when chosen again.
  config_.user[keys::kLCDDimChirp] = "2 minutes";
  // Warning outranks Chirp: its pattern is sent, the 120 s chirp is only stored by the next
  // enable, and it is sent when disabling Warning leaves Chirp chosen again.
  sound_.Enable(P::Warning);
  sound_.Enable(P::Chirp);
  sound_.Disable(P::Warning);
  EXPECT_EQ(driver_.Take(), (std::vector<Call>{Pattern(kDefaultWarning),
                                               Pattern({on(5500, 100, 5ms), Silence(120s)})}));
}

// Count 3 gives five steps, count 1 a lone beep; counts 0 and below send nothing.
TEST_F(SoundTest, StandardBeepPlaysCountBeepsWithSpacersAsOneOneShot) {
  const Step spacer = Silence(20ms);
  const Step beep = kDefaultBeep[0];
  const struct {
    int count;
    std::vector<Call> want;
  } cases[] = {
      {3, {Once({beep, spacer, beep, spacer, beep})}},
      {1, {Once({beep})}},
      {0, {}},
      {-2, {}},
  };
  started();
  for (const auto& c : cases) {
    sound_.StandardBeep(c.count);
    EXPECT_EQ(driver_.Take(), c.want) << c.count;
  }

  // The spacer is read when the beep plays, the beep itself only at Init.
  config_.sound.MultiBeepSpacer = 50ms;
  config_.sound.Beep = {{440, 10, 1s}};
  // The 50 ms spacer is used, but the original 1500 Hz beep stays, as Beep was read at Init.
  sound_.StandardBeep(2);
  EXPECT_EQ(driver_.Take(), (std::vector<Call>{Once({beep, Silence(50ms), beep})}));
}

TEST_F(SoundTest, AlarmBeepPlaysItsFirstStepAtTheLevel) {
  config_.sound.AlarmBeep100 = {{800, 100, 150ms}, {0, 0, 50ms}, {1000, 90, 100ms}};
  started();
  // Each call rewrites only the first step's level; the other two steps keep 0 and 90, and level 0
  // is still sent.
  sound_.AlarmBeep(30);
  sound_.AlarmBeep(80);
  sound_.AlarmBeep(0);
  const auto seq = [](unsigned level) {
    return Steps{on(800, level, 150ms), on(0, 0, 50ms), on(1000, 90, 100ms)};
  };
  EXPECT_EQ(driver_.Take(), (std::vector<Call>{Once(seq(30)), Once(seq(80)), Once(seq(0))}));
}

// Only the high click is configured here; the other volumes come from the fake configuration's
// lists.
TEST_F(SoundTest, ButtonClickByVolume) {
  config_.sound.BtnClickHigh = {{2600, 40, 20ms}, {2800, 30, 10ms}};
  config_.sound.BtnClickHeldFreqHz = 3100;
  // One sound for the whole table, in order: a held click must not change the list that a
  // later plain click plays.
  const struct {
    int volume;
    bool held;
    std::vector<Call> want;
  } cases[] = {
      {1, true, {Once({on(3100, 10, 10ms)})}},
      {3, true, {Once({on(3100, 40, 20ms), on(3100, 30, 10ms)})}},
      {1, false, {Once({on(2600, 10, 10ms)})}},
      {2, false, {Once({on(2600, 18, 10ms)})}},
      {3, false, {Once({on(2600, 40, 20ms), on(2800, 30, 10ms)})}},
      {4, false, {Once({on(2600, 100, 30ms)})}},
      {0, false, {}},
      {5, true, {}},
      {-1, false, {}},
  };
  // The held case for volume 1 comes before the plain one, so the plain 2600 Hz click shows that
  // the held 3100 Hz was not kept.
  started();
  for (const auto& c : cases) {
    sound_.ExecButtonPressClick(c.volume, c.held);
    EXPECT_EQ(driver_.Take(), c.want) << c.volume << (c.held ? " held" : "");
  }
}

// With every list empty, Init warns once per list in the order it loads them, and no one-shot
// reaches the driver.
TEST_F(SoundTest, EmptyListsPlayNothingAndAreLoggedOnce) {
  tpconfig::SoundConfig& s = config_.sound;
  s.Alarm = s.Warning = s.Beep = s.Chirp = s.AlarmBeep100 = {};
  s.BtnClickLow = s.BtnClickMedium = s.BtnClickHigh = s.BtnClickVeryHigh = {};
  started();
  const std::vector<std::string> want{"Beep",           "Chirp",        "BtnClickLow",
                                      "BtnClickMedium", "BtnClickHigh", "BtnClickVeryHigh",
                                      "AlarmBeep100",   "Alarm",        "Warning"};
  std::vector<std::string> logged = warnings();
  // ASSERT stops before indexing if the counts differ.
  ASSERT_EQ(logged.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(logged[i],
              "level=warning msg=Sound step list " + want[i] + " is empty: it plays nothing");
  }

  sound_.AlarmBeep(50);
  sound_.StandardBeep(3);
  for (int volume = 1; volume <= 4; ++volume) {
    sound_.ExecButtonPressClick(volume, false);
    sound_.ExecButtonPressClick(volume, true);
  }
  EXPECT_TRUE(driver_.Take().empty());

  // The empty patterns are silence; the reminder is its silence alone.
  sound_.Enable(P::Alarm);
  sound_.Disable(P::Alarm);
  // An empty pattern is still sent as a pattern, not a clear; Chirp enabled under Warning stores
  // its silence-only list, which is sent when Warning is disabled.
  sound_.Enable(P::Warning);
  sound_.Enable(P::Chirp);
  sound_.Disable(P::Warning);
  EXPECT_EQ(driver_.Take(),
            (std::vector<Call>{Pattern({}), Cleared(), Pattern({}), Pattern({Silence(5s)})}));
  EXPECT_EQ(warnings().size(), want.size());  // nothing more logged while playing
}

}  // namespace
}  // namespace sound
