// The adapters bound to the real buzzer driver and configuration, as the builder binds them.
#include "internal/ui/sound/adapters.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/config/config.hpp"
#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/hal/halPWM/halPWM.hpp"
#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/ui/sound/sound.hpp"

namespace sound {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;

// The buzzer's pattern controller, recording what the buzzer hands it.
struct controllerLog {
  // Each list grows by one entry per call the PWM driver forwards, in call order: one-shot lists,
  // repeating lists and pattern levels.
  std::vector<std::vector<halPWM::PwmSetting>> once;
  std::vector<std::vector<halPWM::PwmSetting>> patterns;
  std::vector<unsigned> levels;
};

// Stands in for the hardware beneath halPWM::PWM; start, stop and turnOff record nothing, so only
// the three list-carrying calls can be checked.
class recordingController final : public halPWM::controller {
 public:
  explicit recordingController(controllerLog& log) : log_(log) {}
  void setOnce(std::vector<halPWM::PwmSetting> steps) override { log_.once.push_back(steps); }
  void setPattern(std::vector<halPWM::PwmSetting> steps) override {
    log_.patterns.push_back(steps);
  }
  void setPatternLevel(unsigned level) override { log_.levels.push_back(level); }
  void start() override {}
  void stop() override {}
  void turnOff() override {}

 private:
  controllerLog& log_;
};

class AdaptersTest : public ::testing::Test {
 protected:
  // Builds a real configuration in a fresh temporary directory; if that fails the test stops here
  // with the configuration's error message, and config_ stays empty.
  void SetUp() override {
    auto c = config::Config::New(config::Config::Options{
        log_, dir_.Path(), dir_ / "zovoverride.json", "", "", nullptr, nullptr, clock_});
    ASSERT_TRUE(c.has_value()) << c.error().Message();
    config_ = std::move(*c);
  }
  // Closes only a configuration that SetUp managed to build.
  void TearDown() override {
    if (config_) {
      config_->Close();
    }
  }

  // Declaration order matters: the clock and sink exist before the logger that uses them, played_
  // before the controller that records into it, and config_ is destroyed first, before the logger
  // it was given.
  testsupport::TempDir dir_{"sound_test"};
  testsupport::FakeClock clock_;
  testsupport::MemorySink out_;
  logging::Logger log_{out_.sink(), clock_};
  controllerLog played_;
  halPWM::PWM pwm_{std::make_unique<recordingController>(played_)};
  std::unique_ptr<config::Config> config_;
};

// With default settings, StandardBeep(2) becomes one one-shot of beep, 20 ms spacer, beep;
// SetVolume(30) sends one level; enabling Warning sends its two-step pattern and disabling it
// clears it.
TEST_F(AdaptersTest, SoundPlaysTheConfigurationThroughTheBuzzer) {
  DriverFor<halPWM::PWM> driver(pwm_);
  ConfigerFor<config::Config> configer(*config_);
  EXPECT_EQ(configer.SoundSettings(), tpconfig::SoundConfig{});
  EXPECT_EQ(configer.UserConfigStr(keys::kLCDDimChirp), "Never");

  Sound sound(log_, driver, configer);
  sound.Init();
  sound.StandardBeep(2);
  sound.SetVolume(30);
  sound.Enable(PatternType::Warning);
  sound.Disable(PatternType::Warning);

  using S = halPWM::PwmSetting;
  const S beep{true, 1500, 60, 100ms};
  EXPECT_EQ(played_.once, (std::vector<std::vector<S>>{{beep, S{false, 0, 0, 20ms}, beep}}));
  EXPECT_EQ(played_.levels, (std::vector<unsigned>{30}));
  // The cleared pattern reaches the controller as an empty one.
  EXPECT_EQ(played_.patterns,
            (std::vector<std::vector<S>>{{S{true, 800, 50, 100ms}, S{true, 0, 0, 1900ms}}, {}}));
}

}  // namespace
}  // namespace sound
