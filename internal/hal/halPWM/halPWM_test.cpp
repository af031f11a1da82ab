#include "internal/hal/halPWM/halPWM.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/hal/halPWM/control.hpp"
#include "internal/hal/halPWM/pwmDriver.hpp"
#include "internal/hal/halPWM/stepPlayer.hpp"
#include "internal/logging/logging.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace halPWM {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Ops = std::vector<std::string>;

PwmSetting tone(unsigned hz, unsigned volume, helpers::Duration d) {
  return PwmSetting{true, hz, volume, d};
}
PwmSetting rest(helpers::Duration d) {
  return PwmSetting{false, 0, 0, d};
}

// Records every channel operation in order ("freq 2600", "duty 50", "on", "off", "ready").
// An operation named in `failures` fails that many more times (-1: always).
class fakeDriver final : public driver {
 public:
  helpers::Error off() override { return record("off"); }
  helpers::Error on() override { return record("on"); }
  helpers::Error ready() override { return record("ready"); }
  helpers::Error setDutyCycle(unsigned percent) override {
    return record("duty " + std::to_string(percent));
  }
  helpers::Error setFrequency(unsigned hz) override { return record("freq " + std::to_string(hz)); }

  // The operations since the last call.
  Ops Take() {
    std::lock_guard lock(m_);
    return std::exchange(ops_, {});
  }
  void FailNext(const std::string& op, int times) {
    std::lock_guard lock(m_);
    failures_[op] = times;
  }

 private:
  helpers::Error record(std::string op) {
    std::lock_guard lock(m_);
    const std::string name = op.substr(0, op.find(' '));
    ops_.push_back(std::move(op));
    auto it = failures_.find(name);
    if (it == failures_.end() || it->second == 0) {
      return {};
    }
    if (it->second > 0) {
      --it->second;
    }
    return helpers::Error::New(name + " failed");
  }

  std::mutex m_;
  Ops ops_;
  std::map<std::string, int> failures_;
};

// The play logic on a fake clock, advanced from deadline to deadline as the thread would be.
class PlayerTest : public ::testing::Test {
 protected:
  void runFor(helpers::Duration d) {
    const platform::SteadyTime end = clock_.Steady() + d;
    for (auto next = player_.NextDeadline(); next && *next <= end; next = player_.NextDeadline()) {
      clock_.Advance(*next - clock_.Steady());
      player_.Expire();
    }
    clock_.Advance(end - clock_.Steady());
  }

  testsupport::FakeClock clock_;
  fakeDriver hal_;
  stepPlayer player_{hal_, clock_};
};

const Ops kSilent{};

TEST_F(PlayerTest, AOneShotSilencesTheAlarmAndHandsItsCurrentStepBack) {
  const platform::SteadyTime t0 = clock_.Steady();
  player_.SetPattern({tone(2600, 100, 200ms), tone(1000, 50, 400ms)});
  EXPECT_EQ(hal_.Take(), (Ops{"freq 2600", "duty 50", "on"}));

  runFor(120ms);
  player_.SetOnce({tone(4000, 100, 100ms), rest(100ms), tone(3000, 20, 100ms)});
  EXPECT_EQ(hal_.Take(), (Ops{"freq 4000", "duty 50", "on"}));
  EXPECT_TRUE(player_.OneShotPlaying());

  // t=200: the alarm moves on to its second step without a sound.
  runFor(80ms);
  EXPECT_EQ(hal_.Take(), kSilent);
  runFor(20ms);
  EXPECT_EQ(hal_.Take(), (Ops{"off"}));
  runFor(100ms);
  EXPECT_EQ(hal_.Take(), (Ops{"freq 3000", "duty 10", "on"}));

  // t=420: the third step ends; off, then the alarm's current (second) step at once.
  runFor(99ms);
  EXPECT_EQ(hal_.Take(), kSilent);
  runFor(1ms);
  EXPECT_EQ(hal_.Take(), (Ops{"off", "freq 1000", "duty 25", "on"}));
  EXPECT_FALSE(player_.OneShotPlaying());

  // The alarm kept its rhythm: its next step comes at t=600, not 400 ms after the hand-back.
  EXPECT_EQ(player_.NextDeadline(), t0 + 600ms);
  runFor(180ms);
  EXPECT_EQ(hal_.Take(), (Ops{"freq 2600", "duty 50", "on"}));
}

// A step too long to add to the clock holds until the clock's last instant: it is not
// over at once.
TEST_F(PlayerTest, AStepLongerThanTheClockCanCountHolds) {
  player_.SetPattern({tone(2600, 100, helpers::Duration::max()), rest(100ms)});
  EXPECT_EQ(hal_.Take(), (Ops{"freq 2600", "duty 50", "on"}));
  EXPECT_EQ(player_.NextDeadline(), platform::SteadyTime::max());
  runFor(std::chrono::hours(24 * 365));
  EXPECT_EQ(hal_.Take(), kSilent);
}

TEST_F(PlayerTest, DutyFollowsStepVolumeAndLevel) {
  const struct {
    unsigned level, volume, duty;
  } cases[] = {
      {100, 100, 50}, {100, 50, 25}, {50, 10, 2}, {100, 250, 50}, {100, 1, 0}, {150, 100, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << " volume " << c.volume);
    player_.SetLevel(c.level);
    player_.SetPattern({tone(2600, c.volume, 0s)});
    EXPECT_EQ(hal_.Take(), (Ops{"freq 2600", "duty " + std::to_string(c.duty), "on"}));
  }
  // One-shots play at level 100 whatever the pattern level.
  player_.SetLevel(20);
  player_.SetOnce({tone(2000, 100, 0s)});
  EXPECT_EQ(hal_.Take(), (Ops{"freq 2000", "duty 50", "on"}));
}

TEST_F(PlayerTest, ALevelChangeIsHeardFromTheNextPatternStepOnly) {
  player_.SetLevel(50);
  player_.SetPattern({tone(1000, 100, 100ms), tone(2000, 100, 100ms)});
  EXPECT_EQ(hal_.Take(), (Ops{"freq 1000", "duty 25", "on"}));

  player_.SetLevel(150);
  EXPECT_EQ(player_.PatternLevel(), 100u);
  EXPECT_EQ(hal_.Take(), kSilent);

  runFor(100ms);
  EXPECT_EQ(hal_.Take(), (Ops{"freq 2000", "duty 50", "on"}));
}

TEST_F(PlayerTest, OffStepsLevelZeroAndEmptyPatternsSwitchOff) {
  player_.SetPattern({rest(50ms), tone(1000, 100, 50ms)});
  EXPECT_EQ(hal_.Take(), (Ops{"off"}));
  player_.SetLevel(0);
  runFor(50ms);
  EXPECT_EQ(hal_.Take(), (Ops{"off"}));

  player_.SetPattern({});
  EXPECT_EQ(hal_.Take(), (Ops{"off"}));
  EXPECT_EQ(player_.NextDeadline(), std::nullopt);  // silence holds until replaced
}

TEST_F(PlayerTest, AZeroDurationOneShotStepHoldsUntilTheNextOneShot) {
  const platform::SteadyTime t0 = clock_.Steady();
  player_.SetPattern({tone(2600, 100, 100ms), tone(1000, 100, 100ms)});
  player_.SetOnce({tone(3000, 100, 0s), tone(4000, 100, 10ms)});
  hal_.Take();

  runFor(1s);
  EXPECT_EQ(hal_.Take(), kSilent);
  EXPECT_TRUE(player_.OneShotPlaying());
  EXPECT_EQ(player_.NextDeadline(), t0 + 1100ms);  // only the pattern's timer runs

  player_.SetOnce({tone(4000, 100, 30ms)});
  EXPECT_EQ(hal_.Take(), (Ops{"freq 4000", "duty 50", "on"}));
  runFor(30ms);
  // Ten pattern steps went by: back on its first step.
  EXPECT_EQ(hal_.Take(), (Ops{"off", "freq 2600", "duty 50", "on"}));
  EXPECT_FALSE(player_.OneShotPlaying());
}

TEST_F(PlayerTest, ChannelOperationsAreTriedThreeTimesThenDropped) {
  hal_.FailNext("freq", 2);
  player_.SetPattern({tone(2600, 100, 10ms)});
  EXPECT_EQ(hal_.Take(), (Ops{"freq 2600", "freq 2600", "freq 2600", "duty 50", "on"}));

  for (const char* op : {"freq", "duty", "on", "off"}) {
    hal_.FailNext(op, -1);
  }
  runFor(10ms);
  EXPECT_EQ(hal_.Take(), (Ops{"freq 2600", "freq 2600", "freq 2600", "duty 50", "duty 50",
                              "duty 50", "on", "on", "on"}));
  // Playing goes on: the next step tries again.
  runFor(10ms);
  EXPECT_EQ(hal_.Take().size(), 9u);
  player_.Stop();
  EXPECT_EQ(hal_.Take(), (Ops{"off", "off", "off"}));
  EXPECT_EQ(player_.NextDeadline(), std::nullopt);
}

// A chip directory with the attribute files the kernel would provide for channel 0.
class SysfsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(chip_ / "pwm0");
    for (const char* f : {"export", "pwm0/period", "pwm0/duty_cycle", "pwm0/enable"}) {
      put(f, "seed\n");
    }
  }

  void put(const std::string& name, const std::string& content) {
    std::ofstream(chip_ / name, std::ios::binary) << content;
  }
  std::string content(const std::string& name) const {
    std::ifstream in(chip_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Waits at most a few seconds for the file to hold the text.
  bool eventually(const std::string& name, const std::string& want) const {
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(1ms)) {
      if (content(name) == want) {
        return true;
      }
    }
    return content(name) == want;
  }

  testsupport::TempDir tmp_{"halpwm"};
  const fs::path chip_{tmp_.Path()};
};

using DriverTest = SysfsTree;

TEST_F(DriverTest, WritesDecimalLinesIntoTheChannelFiles) {
  pwmDriver d(chip_.string());
  EXPECT_FALSE(d.ready());
  EXPECT_EQ(content("export"), "0\n");

  put("pwm0/period", "1000\n");
  put("pwm0/duty_cycle", "123456789\n");  // truncated, not overwritten in place
  ASSERT_FALSE(d.setFrequency(2600));
  EXPECT_EQ(content("pwm0/period"), "384615\n");
  EXPECT_EQ(content("pwm0/duty_cycle"), "0\n");

  const struct {
    unsigned percent;
    const char* duty;
  } duties[] = {{50, "192307\n"}, {25, "96153\n"}, {2, "7692\n"}, {0, "0\n"}};
  for (const auto& c : duties) {
    EXPECT_FALSE(d.setDutyCycle(c.percent));
    EXPECT_EQ(content("pwm0/duty_cycle"), c.duty) << c.percent;
  }

  ASSERT_FALSE(d.setFrequency(20));  // played at 40 Hz
  EXPECT_EQ(content("pwm0/period"), "25000000\n");
  put("pwm0/period", "  1000 \n");  // read back trimmed
  EXPECT_FALSE(d.setDutyCycle(33));
  EXPECT_EQ(content("pwm0/duty_cycle"), "330\n");
}

TEST_F(DriverTest, EnableIsWrittenOnlyWhenTheStateChanges) {
  pwmDriver d(chip_.string());
  EXPECT_FALSE(d.off());  // never switched on: nothing written
  EXPECT_EQ(content("pwm0/enable"), "seed\n");
  EXPECT_FALSE(d.on());
  EXPECT_EQ(content("pwm0/enable"), "1\n");
  put("pwm0/enable", "seed\n");
  EXPECT_FALSE(d.on());
  EXPECT_EQ(content("pwm0/enable"), "seed\n");
  EXPECT_FALSE(d.off());
  EXPECT_EQ(content("pwm0/enable"), "0\n");
  EXPECT_FALSE(d.Enabled());
}

TEST_F(DriverTest, MissingOrBadAttributesAreErrorsAndNothingIsCreated) {
  pwmDriver d(chip_.string());
  fs::remove(chip_ / "pwm0/enable");
  const std::string enable = (chip_ / "pwm0/enable").string();
  EXPECT_EQ(d.on().Message(), "open " + enable + ": no such file or directory");
  EXPECT_FALSE(d.Enabled());
  EXPECT_FALSE(fs::exists(enable));
  put("pwm0/enable", "");
  EXPECT_FALSE(d.on());  // the failed write left the flag clear, so it is tried again
  EXPECT_TRUE(d.Enabled());
  fs::remove(enable);
  EXPECT_TRUE(d.off());
  EXPECT_TRUE(d.Enabled());

  for (const char* period : {"abc\n", "", "12345678901234567890123456789012345"}) {
    put("pwm0/period", period);
    EXPECT_TRUE(d.setDutyCycle(50)) << period;
    EXPECT_EQ(content("pwm0/duty_cycle"), "seed\n");
  }
  fs::remove(chip_ / "pwm0/period");
  EXPECT_TRUE(d.setDutyCycle(50));
  EXPECT_TRUE(d.setFrequency(2600));
  EXPECT_FALSE(fs::exists(chip_ / "pwm0/period"));
  EXPECT_EQ(content("pwm0/duty_cycle"), "seed\n");

  fs::remove(chip_ / "export");
  EXPECT_TRUE(d.ready());
  EXPECT_FALSE(fs::exists(chip_ / "export"));
}

TEST_F(DriverTest, TheChannelNumberNamesTheFiles) {
  fs::create_directories(chip_ / "pwm1");
  put("pwm1/enable", "");
  pwmDriver d(chip_.string(), tphalpwm::PWMChannel::LCDBacklight);
  EXPECT_FALSE(d.ready());
  EXPECT_EQ(content("export"), "1\n");
  EXPECT_FALSE(d.on());
  EXPECT_EQ(content("pwm1/enable"), "1\n");
  EXPECT_EQ(content("pwm0/enable"), "seed\n");
}

// The play logic over the real channel files.
TEST_F(SysfsTree, ClearingAndOffStepsWriteEnableOnlyWhenItWasOn) {
  testsupport::FakeClock clock;
  pwmDriver d(chip_.string());
  stepPlayer player(d, clock);

  player.SetPattern({});  // nothing plays: nothing is written
  player.SetPattern({rest(0s)});
  for (const char* f : {"pwm0/period", "pwm0/duty_cycle", "pwm0/enable"}) {
    EXPECT_EQ(content(f), "seed\n") << f;
  }

  player.SetPattern({tone(2600, 100, 0s)});
  EXPECT_EQ(content("pwm0/period"), "384615\n");
  EXPECT_EQ(content("pwm0/duty_cycle"), "192307\n");
  EXPECT_EQ(content("pwm0/enable"), "1\n");
  player.SetPattern({});
  EXPECT_EQ(content("pwm0/enable"), "0\n");

  player.SetPattern({tone(2600, 100, 0s)});
  player.SetLevel(0);
  player.SetPattern({tone(2600, 100, 0s)});
  EXPECT_EQ(content("pwm0/enable"), "0\n");
}

// Runs fn on a thread of its own; false when it has not returned within the time.
bool returnsWithin(std::function<void()> fn, std::chrono::milliseconds limit) {
  std::packaged_task<void()> task(std::move(fn));
  auto done = task.get_future();
  std::thread t(std::move(task));
  if (done.wait_for(limit) != std::future_status::ready) {
    // A blocked hand-over can never be released: report it instead of hanging the run.
    std::fprintf(stderr, "call did not return within %lld ms\n",
                 static_cast<long long>(limit.count()));
    std::abort();
  }
  t.join();
  return true;
}

TEST(Control, CallsAfterCloseReturnAtOnceAndCloseIsIdempotent) {
  testsupport::FakeClock logClock;
  testsupport::MemorySink sink;
  logging::Logger log(sink.sink(), logClock);
  auto hal = std::make_unique<fakeDriver>();
  fakeDriver& rec = *hal;
  PWM pwm(std::make_unique<control>(std::move(hal), log));
  pwm.Start();
  pwm.SetPattern({tone(2600, 100, 0s)});
  EXPECT_FALSE(pwm.Close());
  EXPECT_EQ(rec.Take(), (Ops{"ready", "freq 2600", "duty 50", "on", "off"}));

  EXPECT_TRUE(returnsWithin(
      [&] {
        pwm.SetPattern({tone(1000, 100, 0s)});
        pwm.ClearPattern();
        pwm.SetOnce({tone(1000, 100, 0s)});
        pwm.SetPatternLevel(10);
        pwm.Start();  // no new thread after Close
        EXPECT_FALSE(pwm.Close());
      },
      5s));
  EXPECT_EQ(rec.Take(), kSilent);
  EXPECT_TRUE(sink.Lines().empty());
}

TEST(Control, CloseWithoutStartReturns) {
  testsupport::FakeClock logClock;
  testsupport::MemorySink sink;
  logging::Logger log(sink.sink(), logClock);
  PWM pwm(std::make_unique<control>(std::make_unique<fakeDriver>(), log));
  EXPECT_TRUE(returnsWithin(
      [&] {
        EXPECT_FALSE(pwm.Close());
        pwm.SetOnce({tone(1000, 100, 0s)});
      },
      5s));
}

// The whole buzzer in real time over the channel files: short steps, bounded waits.
TEST_F(SysfsTree, PlaysPatternsAndOneShotsThroughTheThread) {
  testsupport::FakeClock logClock;
  testsupport::MemorySink sink;
  logging::Logger log(sink.sink(), logClock);
  fs::remove(chip_ / "export");  // not there: a warning, and playing goes on

  PWM pwm(log, chip_.string());
  pwm.Start();
  EXPECT_TRUE(sink.Contains("level=warning msg=Sound may not work, unable to export: open " +
                            (chip_ / "export").string() + ": no such file or directory"));
  EXPECT_FALSE(fs::exists(chip_ / "export"));

  pwm.SetPatternLevel(150);
  pwm.SetPattern({tone(2600, 100, 0s)});
  EXPECT_TRUE(eventually("pwm0/enable", "1\n"));
  EXPECT_EQ(content("pwm0/period"), "384615\n");
  EXPECT_EQ(content("pwm0/duty_cycle"), "192307\n");

  pwm.SetOnce({tone(20, 100, 20ms), tone(1000, 50, 150ms)});
  // The one-shot's second step, then the pattern's step back when it ends.
  EXPECT_TRUE(eventually("pwm0/period", "1000000\n"));
  EXPECT_TRUE(eventually("pwm0/duty_cycle", "250000\n"));
  EXPECT_TRUE(eventually("pwm0/period", "384615\n"));
  EXPECT_TRUE(eventually("pwm0/duty_cycle", "192307\n"));
  EXPECT_TRUE(eventually("pwm0/enable", "1\n"));

  pwm.ClearPattern();
  EXPECT_TRUE(eventually("pwm0/enable", "0\n"));
  pwm.SetPattern({tone(4000, 100, 0s)});
  EXPECT_TRUE(eventually("pwm0/enable", "1\n"));
  EXPECT_FALSE(pwm.Close());
  EXPECT_EQ(content("pwm0/enable"), "0\n");  // off before Close returned
  EXPECT_EQ(content("pwm0/period"), "250000\n");
}

}  // namespace
}  // namespace halPWM
