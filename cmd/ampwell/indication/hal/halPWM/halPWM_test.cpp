/*
 * Drives the PWM channel code against fakes. fakeDriver enforces the kernel's rule that the
 * on-time never exceeds the period and logs each accepted write; fakeFiles keeps directories and
 * writes in memory. The tests cover path building, the DutyOf arithmetic, and PWM's file writes
 * and error texts. They also cover the write order of a PWMInstruction, the patternPlayer on a
 * fake clock, and the Controller thread that takes the patterns handed to it with Put.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cmd/ampwell/indication/hal/halPWM/controller.hpp"
#include "cmd/ampwell/indication/hal/halPWM/files.hpp"
#include "cmd/ampwell/indication/hal/halPWM/pwm.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"

namespace ampwellPWM {
namespace {

using namespace std::chrono_literals;
using Ops = std::vector<std::string>;

// A driver that behaves like the kernel's PWM channel: it refuses an on-time above the
// period, and records every accepted write ("period N", "duty N"). A write named in `fail`
// fails.
class fakeDriver final : public PWMDriver {
 public:
  // The on-time starts at 0, so the first period write can never be refused by the ordering check.
  explicit fakeDriver(helpers::Duration period = 1ms) : period_(period) {}

  helpers::Duration GetPeriod() const override {
    std::lock_guard lock(m_);
    return period_;
  }
  helpers::Error Init() override { return {}; }
  helpers::Error SetDutyPercent(int percent) override {
    // Goes through SetOnDuration, so the percentage is taken of the last accepted period and the
    // same refusal and recording rules apply.
    return SetOnDuration(DutyOf(GetPeriod(), percent));
  }
  helpers::Error SetEnable(std::string_view) override { return {}; }
  helpers::Error SetPeriod(helpers::Duration d) override {
    std::lock_guard lock(m_);
    if (fail.count("period") != 0) {
      return helpers::Error::New("period refused");
    }
    // Enforces the rule from the period side: a period below the current on-time is refused and
    // logged as a violation, with no change to the state.
    if (d < onTime_) {
      return invalid("period", d);
    }
    period_ = d;
    return record("period", d);
  }
  helpers::Error SetOnDuration(helpers::Duration d) override {
    std::lock_guard lock(m_);
    if (fail.count("duty") != 0) {
      return helpers::Error::New("duty refused");
    }
    if (d > period_) {
      return invalid("duty", d);
    }
    onTime_ = d;
    return record("duty", d);
  }

  // Hands back the writes recorded so far and clears them, so each check sees only the writes made
  // since the previous Take.
  Ops Take() {
    std::lock_guard lock(m_);
    return std::exchange(ops_, {});
  }
  // Waits (bounded) until at least n writes were recorded.
  bool WaitForOps(std::size_t n) {
    std::unique_lock lock(m_);
    // The 5 s bound keeps a test from hanging if the pattern thread never writes; in that case the
    // result is false.
    return cv_.wait_for(lock, 5s, [&] { return ops_.size() >= n; });
  }
  // Writes that broke the on-time ≤ period rule.
  Ops Violations() {
    std::lock_guard lock(m_);
    return violations_;
  }

  // Checked before any rule: "period" or "duty" makes that setter fail with no recording and no
  // change of state.
  std::set<std::string> fail;

 private:
  helpers::Error record(const char* what, helpers::Duration d) {
    ops_.push_back(std::string(what) + " " + std::to_string(d.count()));
    // Wakes WaitForOps on the test thread while the controller's own thread is writing.
    cv_.notify_all();
    return {};
  }
  helpers::Error invalid(const char* what, helpers::Duration d) {
    violations_.push_back(std::string(what) + " " + std::to_string(d.count()));
    return helpers::Error::New("invalid argument");
  }

  mutable std::mutex m_;
  std::condition_variable cv_;
  helpers::Duration period_;
  helpers::Duration onTime_{0};
  Ops ops_;
  Ops violations_;
};

// A file layer in memory: the directories that exist, the files written, every write in
// order ("<path>=<text>"). Writing the chip's export file creates the channel directory
// when `exportCreates` is set, as the kernel does.
class fakeFiles final : public FileLayer {
 public:
  bool IsDir(const std::string& path) const override { return dirs.count(path) != 0; }
  helpers::Error WriteFile(const std::string& path, std::string_view text) override {
    if (failing.count(path) != 0) {
      return helpers::Error::New("write " + path + ": no such device");
    }
    writes.push_back(path + "=" + std::string(text));
    // Cutting 6 characters removes "export" but keeps the slash: "/s/pwmchip2/export" written with
    // "0" adds "/s/pwmchip2/pwm0".
    if (exportCreates && path.ends_with("/export")) {
      dirs.insert(path.substr(0, path.size() - 6) + "pwm" + std::string(text));
    }
    return {};
  }

  std::set<std::string> dirs;
  std::set<std::string> failing;
  Ops writes;
  bool exportCreates = true;
};

// One pattern step: duty percent of period, kept for duration. The player tests show that a
// duration of 0 holds the step with no further tick.
std::shared_ptr<const Instruction> step(PWMDriver& d, int duty, helpers::Duration period,
                                        helpers::Duration duration) {
  return std::make_shared<PWMInstruction>(d, duty, period, duration);
}

TEST(PWMConfigTest, ChannelDirectoryAndAttributes) {
  const PWMConfig c = NewPWMConfig(2, 0, "/root/sys/class/pwm");
  EXPECT_EQ(c.pwmControllerDir, "/root/sys/class/pwm/pwmchip2");
  EXPECT_EQ(c.pwmDeviceDir, "/root/sys/class/pwm/pwmchip2/pwm0");
  EXPECT_EQ(c.pwmDutyCyclePath, "/root/sys/class/pwm/pwmchip2/pwm0/duty_cycle");
  EXPECT_EQ(c.pwmPeriodPath, "/root/sys/class/pwm/pwmchip2/pwm0/period");
  EXPECT_EQ(c.pwmPolarityPath, "/root/sys/class/pwm/pwmchip2/pwm0/polarity");
  EXPECT_EQ(c.pwmEnablePath, "/root/sys/class/pwm/pwmchip2/pwm0/enable");
}

// Worked example: 8333334 ns ÷ 100 is 83333 whole ns, and × 33 gives 2749989. The dropped 34 ns
// make 50 % come to 4166650 instead of half the period.
TEST(DutyTest, OnTimeIsWholeHundredthsOfThePeriodTimesThePercentage) {
  const struct {
    helpers::Duration period;
    int percent;
    std::int64_t onTime;
  } cases[] = {
      {1s, 75, 750000000},
      {8333334ns, 33, 2749989},
      {8333334ns, 50, 4166650},
      {10ms, 50, 5000000},
      {1s, 0, 0},
      {1s, -5, 0},
      {8333334ns, 150, 8333334},  // capped at the period
      {99ns, 50, 0},
      {1s, 100, 1000000000},
      {helpers::Duration::max(), 1000, helpers::Duration::max().count()},
  };
  // 150 % of 8333334 ns would be 12499950, so it is capped at the period. 99 ns gives a step of 0,
  // so 50 % gives 0. For the largest Duration at 1000 %, the step times the percent would
  // overflow, so the period itself comes back.
  for (const auto& tc : cases) {
    EXPECT_EQ(DutyOf(tc.period, tc.percent).count(), tc.onTime)
        << tc.period.count() << " " << tc.percent;
  }
}

class PWMFilesTest : public ::testing::Test {
 protected:
  // The chip and channel directories both exist by default, so Init exports nothing unless a test
  // removes pwm0.
  PWMFilesTest() : config_(NewPWMConfig(2, 0, "/s")) {
    files_.dirs = {"/s/pwmchip2", "/s/pwmchip2/pwm0"};
  }
  // Period 1 ms, status "0" and polarity "inversed"; every write goes to files_.
  PWM make() { return PWM(config_, 1ms, "0", "inversed", files_); }

  PWMConfig config_;
  fakeFiles files_;
};

TEST_F(PWMFilesTest, InitWritesOnTimePeriodAndPolarity) {
  PWM p = make();
  ASSERT_FALSE(p.Init());
  ASSERT_FALSE(p.SetEnable("1"));
  // The on-time is written as 0 before the period, so the new period can never sit below an
  // on-time left over from an earlier run.
  EXPECT_EQ(files_.writes,
            (Ops{"/s/pwmchip2/pwm0/duty_cycle=0", "/s/pwmchip2/pwm0/period=1000000",
                 "/s/pwmchip2/pwm0/polarity=inversed", "/s/pwmchip2/pwm0/enable=1"}));
  EXPECT_EQ(p.Status(), "1");
  EXPECT_EQ(p.Polarity(), "inversed");
}

TEST_F(PWMFilesTest, InitExportsAMissingChannel) {
  files_.dirs = {"/s/pwmchip2"};
  PWM p = make();
  ASSERT_FALSE(p.Init());
  EXPECT_EQ(files_.writes.front(), "/s/pwmchip2/export=0");
  // The export write plus Init's three writes: on-time, period and polarity.
  EXPECT_EQ(files_.writes.size(), 4u);
}

// The polarity case has no "init error:" prefix because Init returns SetPolarity's error
// unwrapped. With exportCreates off, the export write succeeds but pwm0 never appears, which trips
// the check made after exporting.
TEST_F(PWMFilesTest, InitFailures) {
  const struct {
    std::set<std::string> dirs;
    bool exportCreates;
    std::string failing;
    std::string error;
  } cases[] = {
      {{}, true, "", "init error: no existing pwm chipset/controller: /s/pwmchip2"},
      {{"/s/pwmchip2"},
       false,
       "",
       "init error: pwm channel device not created correctly, no path: /s/pwmchip2/pwm0"},
      {{"/s/pwmchip2"},
       true,
       "/s/pwmchip2/export",
       "init error: error creating a pwm channel device: write /s/pwmchip2/export: no such "
       "device"},
      {{"/s/pwmchip2", "/s/pwmchip2/pwm0"},
       true,
       "/s/pwmchip2/pwm0/duty_cycle",
       "init error: set duty error: write /s/pwmchip2/pwm0/duty_cycle: no such device"},
      {{"/s/pwmchip2", "/s/pwmchip2/pwm0"},
       true,
       "/s/pwmchip2/pwm0/period",
       "init error: set period error: write /s/pwmchip2/pwm0/period: no such device"},
      {{"/s/pwmchip2", "/s/pwmchip2/pwm0"},
       true,
       "/s/pwmchip2/pwm0/polarity",
       "set polarity error: write /s/pwmchip2/pwm0/polarity: no such device"},
  };
  for (const auto& tc : cases) {
    // Each case gets a fresh fake so one case's directories and failing paths do not carry into
    // the next. p is built after the reset and holds a reference to files_.
    files_ = fakeFiles{};
    files_.dirs = tc.dirs;
    files_.exportCreates = tc.exportCreates;
    if (!tc.failing.empty()) {
      files_.failing.insert(tc.failing);
    }
    PWM p = make();
    EXPECT_EQ(p.Init().Message(), tc.error);
  }
}

TEST_F(PWMFilesTest, DutyPercentUsesThePeriodInForce) {
  PWM p = make();
  // With a 1 s period, 75 % is 10000000 × 75 = 750000000. Once the period drops to 8333334 ns, 33
  // % is taken of that period and comes to 2749989.
  ASSERT_FALSE(p.SetPeriod(1s));
  ASSERT_FALSE(p.SetDutyPercent(75));
  ASSERT_FALSE(p.SetPeriod(8333334ns));
  ASSERT_FALSE(p.SetDutyPercent(33));
  EXPECT_EQ(files_.writes,
            (Ops{"/s/pwmchip2/pwm0/period=1000000000", "/s/pwmchip2/pwm0/duty_cycle=750000000",
                 "/s/pwmchip2/pwm0/period=8333334", "/s/pwmchip2/pwm0/duty_cycle=2749989"}));
  EXPECT_EQ(p.OnTime(), 2749989ns);
  // A failed duty write must leave OnTime at the last accepted value.
  files_.failing.insert("/s/pwmchip2/pwm0/duty_cycle");
  EXPECT_EQ(p.SetDutyPercent(10).Message(),
            "set duty ratio error: set duty error: write /s/pwmchip2/pwm0/duty_cycle: no such "
            "device");
  EXPECT_EQ(p.OnTime(), 2749989ns);  // kept on failure
}

TEST(InstructionTest, WritesKeepTheOnTimeWithinThePeriod) {
  const struct {
    helpers::Duration from;  // the period in force
    int duty;
    helpers::Duration period;
    Ops ops;
  } cases[] = {
      // Growing: the period first, then the on-time of the new period.
      {8333334ns, 50, 10ms, {"period 10000000", "duty 5000000"}},
      {1ms, 75, 1s, {"period 1000000000", "duty 750000000"}},
      // Shrinking: the on-time of the new period first.
      {1s, 49, 8333334ns, {"duty 4083317", "period 8333334"}},
      {10ms, 0, 8333334ns, {"duty 0", "period 8333334"}},
      // Unchanged.
      {8333334ns, 33, 8333334ns, {"period 8333334", "duty 2749989"}},
  };
  // Shrinking from 1 s to 8333334 ns: 49 % is 83333 × 49 = 4083317, written while 1 s is still in
  // force. Writing the period first would be refused, because the 1 s on-time exceeds 8333334 ns.
  // An unchanged period writes the period and then the duty.
  for (const auto& tc : cases) {
    fakeDriver d(tc.from);
    // Start from the largest on-time the old period allows: the hardest case.
    ASSERT_FALSE(d.SetOnDuration(tc.from));
    d.Take();
    ASSERT_FALSE(PWMInstruction(d, tc.duty, tc.period, 20ms).Write());
    EXPECT_EQ(d.Take(), tc.ops);
    // The fake logs every write that would break on-time ≤ period, even a refused one, so an empty
    // list proves the chosen order never broke the rule.
    EXPECT_EQ(d.Violations(), Ops{});
  }
}

TEST(InstructionTest, AFailedFirstWriteSkipsTheSecond) {
  fakeDriver d(1s);
  d.fail = {"duty"};
  // The driver starts at period 1 s with on-time 0. A 10 ms period is a shrink, so the duty goes
  // first, and its failure ends the write.
  EXPECT_EQ(PWMInstruction(d, 50, 10ms, 0s).Write().Message(),
            "Write error failed to set duty: duty refused");
  EXPECT_EQ(d.Take(), Ops{});  // shrinking: duty first, period not touched
  d.fail = {"period"};
  EXPECT_EQ(PWMInstruction(d, 50, 2s, 0s).Write().Message(),
            "Write error failed to set period: period refused");
  EXPECT_EQ(d.Take(), Ops{});  // growing: period first, duty not touched
  d.fail = {"period"};
  // The earlier refusals changed nothing, so 1 s is still in force. The 5000000 ns duty is
  // accepted, then the period write fails, which leaves one op.
  EXPECT_EQ(PWMInstruction(d, 50, 10ms, 0s).Write().Message(),
            "Write error failed to set period: period refused");
  EXPECT_EQ(d.Take(), Ops{"duty 5000000"});
}

class PlayerTest : public ::testing::Test {
 protected:
  fakeDriver driver_;
  testsupport::FakeClock clock_;
  // Declared after the clock it reads, so it is built after the clock and destroyed before it.
  patternPlayer player_{clock_};

  // Advances the clock to the next tick and lets the player handle it.
  void tick() {
    // NextTick is empty for a held step or a finished pattern. Asserting first returns from tick
    // before the dereference below.
    ASSERT_TRUE(player_.NextTick().has_value());
    // Moves the fake clock exactly to the due time, so Advance sees the tick as due.
    clock_.Advance(*player_.NextTick() - clock_.Steady());
    player_.Advance();
  }
};

TEST_F(PlayerTest, ARepeatingPatternStartsAgainAfterItsLastStep) {
  Pattern p{
      {step(driver_, 10, 1ms, 20ms), step(driver_, 20, 1ms, 30ms), step(driver_, 30, 1ms, 20ms)},
      true};
  const auto start = clock_.Steady();
  player_.Start(p);
  // Start writes the first step at once and sets the next tick after that step's 20 ms.
  EXPECT_EQ(player_.NextTick(), start + 20ms);
  EXPECT_EQ(driver_.Take(), (Ops{"period 1000000", "duty 100000"}));
  tick();
  // Durations add up: the second step ends at 20 + 30 = 50 ms, the third at 70 ms, and the
  // restarted first step at 90 ms.
  EXPECT_EQ(player_.NextTick(), start + 50ms);
  tick();
  tick();  // back to the first step
  EXPECT_EQ(player_.Current().pos, 0u);
  EXPECT_EQ(player_.NextTick(), start + 90ms);
  EXPECT_EQ(driver_.Take(), (Ops{"period 1000000", "duty 200000", "period 1000000", "duty 300000",
                                 "period 1000000", "duty 100000"}));
}

TEST_F(PlayerTest, AOneShotPatternStopsAfterItsLastStepAndHeldStepsStopTheTicker) {
  player_.Start(Pattern{{step(driver_, 10, 1ms, 20ms), step(driver_, 20, 1ms, 20ms)}, false});
  tick();
  tick();
  EXPECT_FALSE(player_.NextTick().has_value());
  // Start writes step one, the first tick writes step two, and the second tick ends the one-shot
  // pattern without writing: 2 × (period, duty) = 4 ops.
  EXPECT_EQ(driver_.Take().size(), 4u);  // two steps, nothing after the last

  // A step with duration 0 is written at Start and leaves no tick due. Going from 1 ms to 10 ms is
  // a growth, so the period is written first.
  player_.Start(Pattern{{step(driver_, 50, 10ms, 0s)}, false});
  EXPECT_FALSE(player_.NextTick().has_value());
  EXPECT_EQ(driver_.Take(), (Ops{"period 10000000", "duty 5000000"}));

  player_.Start(Pattern{});  // no steps: nothing written, nothing due
  EXPECT_FALSE(player_.NextTick().has_value());
  player_.Advance();
  EXPECT_EQ(driver_.Take(), Ops{});
}

TEST_F(PlayerTest, StepErrorsDoNotStopThePattern) {
  driver_.fail = {"period"};
  player_.Start(Pattern{{step(driver_, 10, 1ms, 20ms), step(driver_, 20, 1ms, 20ms)}, true});
  tick();
  // Every period write is refused, yet the steps keep to their schedule: the tick still moved pos
  // to 1.
  EXPECT_TRUE(player_.NextTick().has_value());
  EXPECT_EQ(player_.Current().pos, 1u);
}

TEST(ControllerTest, TheThreadPlaysHandedOverPatternsAndIsJoinedAtClose) {
  fakeDriver driver(1s);
  testsupport::FakeClock clock;
  Controller c(clock);
  c.Run();
  c.Run();  // a second call starts nothing
  // A long repeating pattern: the thread waits for its next tick while the next pattern
  // arrives and replaces it at once.
  ASSERT_TRUE(c.Put(Pattern{{step(driver, 10, 1s, 1h), step(driver, 20, 1s, 1h)}, true}));
  // The thread's first step: its 1 s period equals the driver's, so the period is written and then
  // the duty, 10 % of 1 s = 100000000.
  ASSERT_TRUE(driver.WaitForOps(2));
  ASSERT_TRUE(c.Put(Pattern{{step(driver, 50, 10ms, 0s)}, false}));
  // The new pattern replaces the one-hour step without waiting for it to end. Its 10 ms period
  // shrinks from 1 s, so duty 5000000 is written before the period.
  ASSERT_TRUE(driver.WaitForOps(4));
  c.Close();
  EXPECT_EQ(driver.Take(),
            (Ops{"period 1000000000", "duty 100000000", "duty 5000000", "period 10000000"}));
  // After Close, Put refuses the pattern, and a second Close is accepted.
  EXPECT_FALSE(c.Put(Pattern{}));
  c.Close();
}

TEST(ControllerTest, CloseWithoutRunAndAQueuedPattern) {
  testsupport::FakeClock clock;
  Controller c(clock);
  EXPECT_TRUE(c.Put(Pattern{}));  // room for one
  // Close works even when Run was never called and a pattern is still waiting in the slot.
  c.Close();
  EXPECT_FALSE(c.Put(Pattern{}));
}

}  // namespace
}  // namespace ampwellPWM
