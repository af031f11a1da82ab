/*
 * Checks AlertSound against a recording pattern driver, one fresh pair per table case, then
 * through Sound and PatternDriverFor down to a recording buzzer driver to see which pattern the
 * buzzer actually gets.
 */
#include "internal/ui/sound/alertSound.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/ui/sound/adapters.hpp"
#include "internal/ui/sound/sound.hpp"
#include "internal/ui/sound/testFakes.hpp"

namespace sound {
namespace {

using namespace std::chrono_literals;
using internal::alarm::Stage;

// Records the calls as "enable Alarm", "disable Warning", "volume 70".
class recordingPatternDriver final : public patternDriver {
 public:
  void Disable(PatternType type) override {
    calls.push_back("disable " + std::string(String(type)));
  }
  void Enable(PatternType type) override { calls.push_back("enable " + std::string(String(type))); }
  void SetVolume(unsigned level) override { calls.push_back("volume " + std::to_string(level)); }

  // Calls in order, compared whole against each case's expected list.
  std::vector<std::string> calls;
};

// Each case lists requests in order, the exact calls they must produce and whether the alert ends
// silent; the stages cast from integers reach the value no switch case matches and the value below
// Warning.
TEST(AlertSound, StageAndVolumeDriveTheAlertPatterns) {
  struct request {
    Stage stage;
    unsigned volume;
  };
  const Stage normal = Stage::Normal, warning = Stage::Warning, alarm = Stage::Alarm;
  const struct {
    const char* name;
    std::vector<request> requests;
    std::vector<std::string> want;
    bool silent;
  } cases[] = {
      {"alarm, then warning at the same volume",
       {{alarm, 70}, {warning, 70}},
       {"volume 70", "enable Alarm", "volume 70", "enable Warning", "disable Alarm"},
       false},
      {"warning, then alarm: the warning stays enabled below it",
       {{warning, 70}, {alarm, 70}},
       {"volume 70", "enable Warning", "disable Alarm", "volume 70", "enable Alarm"},
       false},
      {"alarm at volume 0 silences and restores the level",
       {{alarm, 70}, {alarm, 0}},
       {"volume 70", "enable Alarm", "disable Warning", "disable Alarm", "volume 100"},
       true},
      {"back to normal silences",
       {{warning, 40}, {normal, 40}},
       {"volume 40", "enable Warning", "disable Alarm", "disable Warning", "disable Alarm",
        "volume 100"},
       true},
      {"alarm at full volume", {{alarm, 100}}, {"volume 100", "enable Alarm"}, false},
      {"a repeated request changes nothing",
       {{alarm, 70}, {alarm, 70}},
       {"volume 70", "enable Alarm"},
       false},
      {"a new volume alone is a new request",
       {{alarm, 70}, {alarm, 40}},
       {"volume 70", "enable Alarm", "volume 40", "enable Alarm"},
       false},
      {"normal at volume 0 is where it starts", {{normal, 0}}, {}, true},
      {"normal at a volume silences",
       {{normal, 50}},
       {"disable Warning", "disable Alarm", "volume 100"},
       true},
      {"an unknown stage sets the volume only",
       {{alarm, 60}, {static_cast<Stage>(3), 60}},
       {"volume 60", "enable Alarm", "volume 60"},
       false},
      {"a stage below normal silences",
       {{static_cast<Stage>(-1), 60}},
       {"disable Warning", "disable Alarm", "volume 100"},
       true},
  };
  for (const auto& c : cases) {
    recordingPatternDriver d;
    AlertSound a(d);
    // A new alert sound starts silent, before any request.
    EXPECT_TRUE(a.Silent()) << c.name;
    for (const request& r : c.requests) {
      a.SetBuzzerByAlarmStage(r.stage, r.volume);
    }
    // Comparing the whole list also proves that no extra calls were made.
    EXPECT_EQ(d.calls, c.want) << c.name;
    EXPECT_EQ(a.Silent(), c.silent) << c.name;
  }
}

// Through the sound to the buzzer: the pattern that takes over plays at the alarm volume.
TEST(AlertSound, WarningAfterAlarmPlaysAtTheAlarmVolume) {
  testsupport::FakeClock clock;
  testsupport::MemorySink out;
  logging::Logger log(out.sink(), clock);
  RecordingDriver driver;
  FakeConfig config;
  Sound sound(log, driver, config);
  sound.Init();
  // The adapter forwards AlertSound's calls to the real Sound, whose selector decides what reaches
  // the driver.
  PatternDriverFor<Sound> patterns(sound);
  AlertSound alert(patterns);

  // These must equal the Alarm and Warning lists that Init loaded from FakeConfig.
  const Steps alarm{{true, 800, 100, 250ms}, {true, 0, 0, 750ms}};
  const Steps warning{{true, 800, 50, 100ms}, {true, 0, 0, 1900ms}};
  alert.SetBuzzerByAlarmStage(Stage::Alarm, 70);
  alert.SetBuzzerByAlarmStage(Stage::Warning, 70);
  alert.SetBuzzerByAlarmStage(Stage::Alarm, 0);
  EXPECT_EQ(driver.Take(), (std::vector<Call>{Level(70), Pattern(alarm), Level(70),
                                              Pattern(warning), Cleared(), Level(100)}));
}

}  // namespace
}  // namespace sound
