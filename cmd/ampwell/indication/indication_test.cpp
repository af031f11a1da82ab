/*
 * Runs ChargeIndicator against a copy of the board's sysfs tree in a temporary directory. A fake
 * clock means no pattern ever gets past its first step. The PWM writes go through recordingFiles,
 * which passes them to the real file layer and logs each successful one so the test thread can
 * wait on them while the pattern thread writes on its own. The tests check the colours via the
 * brightness files, the first step written for each state, the set-up errors and the contents of
 * the four patterns.
 */
#include "cmd/ampwell/indication/indication.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace indication {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Ops = std::vector<std::string>;

// The file system, with every PWM write recorded ("<attribute>=<text>") for the test to wait
// on, as the pattern thread writes on its own time.
class recordingFiles final : public ampwellPWM::FileLayer {
 public:
  bool IsDir(const std::string& path) const override {
    return ampwellPWM::SystemFiles().IsDir(path);
  }
  helpers::Error WriteFile(const std::string& path, std::string_view text) override {
    // Writes first and records only on success, so a failed write shows in the returned error but
    // never in the log.
    auto err = ampwellPWM::SystemFiles().WriteFile(path, text);
    std::lock_guard lock(m_);
    if (!err) {
      // Only the attribute's file name is kept, so a path ending in "/pwm0/period" is logged as
      // "period".
      writes_.push_back(fs::path(path).filename().string() + "=" + std::string(text));
      cv_.notify_all();
    }
    return err;
  }
  // Waits (bounded) for n writes and takes them.
  Ops Take(std::size_t n) {
    std::unique_lock lock(m_);
    // On timeout it takes whatever has arrived, so a short list fails the comparison instead of
    // hanging the test.
    cv_.wait_for(lock, 5s, [&] { return writes_.size() >= n; });
    return std::exchange(writes_, {});
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  Ops writes_;
};

class IndicatorTest : public ::testing::Test {
 protected:
  // Lays the board's tree, every attribute file (re)written, so that it can be run again to
  // put back what a test removed.
  void SetUp() override {
    const fs::path channel = root_ / "sys/class/pwm/pwmchip2/pwm0";
    fs::create_directories(channel);
    for (const char* a : {"duty_cycle", "period", "polarity", "enable"}) {
      // The attribute files must exist beforehand, since writes never create them.
      put(channel / a, "0");
    }
    // The channel directory already exists, so Init does not write to this export file.
    put(root_ / "sys/class/pwm/pwmchip2/export", "");
    for (const char* led : {"led-red", "led-green", "led-blue"}) {
      fs::create_directories(root_ / "sys/class/leds" / led);
      // "x" marks a brightness file never written: lit() then shows x instead of 0 or 1.
      put(root_ / "sys/class/leds" / led / "brightness", "x");
    }
    options_.pwmInterfaceDir = (root_ / "sys/class/pwm").string();
    options_.ledsDir = (root_ / "sys/class/leds").string();
    options_.clock = &clock_;
    options_.files = &files_;
  }

  static void put(const fs::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary) << content;
  }
  // The LEDs lit, as red, green, blue.
  std::string lit() const {
    std::string out;
    for (const char* led : {"led-red", "led-green", "led-blue"}) {
      std::ifstream in(root_ / "sys/class/leds" / led / "brightness", std::ios::binary);
      out += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  }

  testsupport::TempDir tmp_{"indication"};
  // Declared after tmp_, so it is initialised from the directory tmp_ has already set up.
  const fs::path root_{tmp_.Path()};
  testsupport::FakeClock clock_;
  recordingFiles files_;
  Options options_;
};

TEST_F(IndicatorTest, StatesChangeTheColourAndThePattern) {
  auto ci = ChargeIndicator::New(options_);
  ASSERT_TRUE(ci.has_value()) << ci.error().Message();
  // Set-up, then the off pattern from the thread (the period grows: it is written first).
  EXPECT_EQ(files_.Take(6), (Ops{"duty_cycle=0", "period=1000000", "polarity=inversed", "enable=1",
                                 "period=1000000000", "duty_cycle=0"}));
  EXPECT_EQ(lit(), "010");
  EXPECT_EQ((*ci)->State(), ChargeState::Disabled);

  const struct {
    ChargeState state;
    const char* lit;
    Ops writes;  // the first step of the state's pattern
  } steps[] = {
      // Shrinking to the breathing period: its on-time first.
      {ChargeState::Charging, "010", {"duty_cycle=0", "period=8333334"}},
      // Breathing → full: 50 % of the new 10 ms period, after the period.
      {ChargeState::Full, "010", {"period=10000000", "duty_cycle=5000000"}},
      {ChargeState::NotCharging, "001", {"period=1000000000", "duty_cycle=750000000"}},
      {ChargeState::Disabled, "000", {"period=1000000000", "duty_cycle=0"}},
      {static_cast<ChargeState>(9), "000", {"period=1000000000", "duty_cycle=0"}},
  };
  // The fake clock never moves, so each pattern writes only its first step and Take(2) sees
  // exactly that. The value 9 differs from Disabled, so Indicate returns true and falls back to
  // the off pattern with no colour; going from 1 s to 1 s, the period is written first.
  for (const auto& s : steps) {
    SCOPED_TRACE(String(s.state));
    EXPECT_TRUE((*ci)->Indicate(s.state));
    EXPECT_FALSE((*ci)->Indicate(s.state));  // the same state again changes nothing
    EXPECT_EQ(files_.Take(2), s.writes);
    EXPECT_EQ(lit(), s.lit);
    EXPECT_EQ((*ci)->State(), s.state);
  }
  (*ci)->Close();
  EXPECT_TRUE((*ci)->Indicate(ChargeState::NotCharging));  // after Close: the LED only
  EXPECT_EQ(lit(), "001");
}

TEST_F(IndicatorTest, SetUpFailures) {
  const fs::path pwm = root_ / "sys/class/pwm";
  const std::string enable = (pwm / "pwmchip2/pwm0/enable").string();
  const std::string green = (root_ / "sys/class/leds/led-green/brightness").string();
  const std::string missing = ": no such file or directory";
  const struct {
    fs::path remove;
    std::string error;
  } cases[] = {
      {pwm / "pwmchip2", "error initing pwm: init error: no existing pwm chipset/controller: " +
                             (pwm / "pwmchip2").string()},
      {enable, "error enabling pwm: set enable error: error creating \"" + enable + "\": open " +
                   enable + missing},
      {green,
       "enabling green led: set status error: failed to turn off LED (in turnon): failed to turn "
       "off LED: error creating \"" +
           green + "\": open " + green + missing},
  };
  for (const auto& tc : cases) {
    // Rebuilds the whole tree before removing one path, since the previous case removed a
    // different one.
    SetUp();
    fs::remove_all(tc.remove);
    auto ci = ChargeIndicator::New(options_);
    // Each of these failures makes New return before the pattern thread is started.
    ASSERT_FALSE(ci.has_value());
    EXPECT_EQ(ci.error().Message(), tc.error);
    EXPECT_FALSE(fs::exists(tc.remove));  // attribute files are never created
  }
}

TEST(PatternTest, TheFourPatterns) {
  // A driver that does nothing, enough to build the patterns and read their steps.
  struct nullDriver final : ampwellPWM::PWMDriver {
    helpers::Duration GetPeriod() const override { return {}; }
    helpers::Error Init() override { return {}; }
    helpers::Error SetDutyPercent(int) override { return {}; }
    helpers::Error SetEnable(std::string_view) override { return {}; }
    helpers::Error SetPeriod(helpers::Duration) override { return {}; }
    helpers::Error SetOnDuration(helpers::Duration) override { return {}; }
  } driver;
  const Patterns p = NewPatterns(driver);
  // Each step as "duty/period/duration".
  auto steps = [](const ampwellPWM::Pattern& pat) {
    std::vector<std::string> out;
    for (const auto& i : pat.instructions) {
      // Every step NewPatterns builds is a PWMInstruction; the cast reads its duty, period and
      // duration.
      const auto* s = dynamic_cast<const ampwellPWM::PWMInstruction*>(i.get());
      out.push_back(std::to_string(s->DutyPercent()) + "/" + std::to_string(s->Period().count()) +
                    "/" + std::to_string(s->Duration().count()));
    }
    return out;
  };
  EXPECT_EQ(steps(p.off), std::vector<std::string>{"0/1000000000/0"});
  EXPECT_EQ(steps(p.on), std::vector<std::string>{"50/10000000/0"});
  EXPECT_EQ(steps(p.blinking), std::vector<std::string>{"75/1000000000/0"});
  EXPECT_FALSE(p.off.repeating || p.on.repeating || p.blinking.repeating);

  EXPECT_TRUE(p.breathing.repeating);
  const auto breathing = steps(p.breathing);
  ASSERT_EQ(breathing.size(), 101u);
  for (std::size_t i = 0; i < breathing.size(); ++i) {
    // Index 51 gives 49 and index 100 gives 0: the way down mirrors the way up around the single
    // peak at index 50.
    const int duty = i <= 50 ? static_cast<int>(i) : static_cast<int>(100 - i);
    EXPECT_EQ(breathing[i], std::to_string(duty) + "/8333334/20000000") << i;
  }

  const struct {
    int state;
    halLED::LEDColour colour;
    const ampwellPWM::Pattern* pattern;
  } table[] = {
      {0, halLED::LEDColour::None, &p.off},        {1, halLED::LEDColour::Blue, &p.blinking},
      {2, halLED::LEDColour::Green, &p.breathing}, {3, halLED::LEDColour::Green, &p.on},
      {4, halLED::LEDColour::None, &p.off},        {-1, halLED::LEDColour::None, &p.off},
  };
  for (const auto& t : table) {
    const auto s = static_cast<ChargeState>(t.state);
    EXPECT_EQ(ColourOf(s), t.colour) << t.state;
    // Compares addresses, so PatternOf must return the member of p, not a copy. The values 4 and
    // -1 fall through to off with no colour.
    EXPECT_EQ(&PatternOf(p, s), t.pattern) << t.state;
  }
}

}  // namespace
}  // namespace indication
