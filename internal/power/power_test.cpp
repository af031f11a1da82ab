#include "internal/power/power.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"

namespace power {
namespace {

using namespace std::chrono_literals;
using tphalpower::ChargingState;
using tphalpower::PowerStatus;
using tppower::PwrParamsForChange;

constexpr auto kNone = PwrParamsForChange::None;
constexpr auto kStatus = PwrParamsForChange::StatusAndTime;
constexpr auto kAll = PwrParamsForChange::All;

// A driver whose answers the test sets.
class fakeDriver final : public halPowerer {
 public:
  helpers::Result<bool> BatteryDischarging() override {
    if (err) return helpers::Fail(err);
    return status.IsDischarging();
  }
  helpers::Result<int> BatteryPercent() override {
    if (err) return helpers::Fail(err);
    return status.Charge;
  }
  bool BootedByPowerButton() override { return false; }
  // The status comes whole, the error beside it, as the real driver gives them.
  helpers::Reading<PowerStatus> CurrentPowerState() override {
    ++reads;
    return {status, err};
  }
  helpers::Result<bool> SensorHeadPowerState() override {
    if (err) return helpers::Fail(err);
    return headOn;
  }
  helpers::Error SetSensorHeadPowerState(bool on) override {
    headSets.push_back(on);
    if (err) return err;
    headOn = on;
    return {};
  }

  PowerStatus status{};
  helpers::Error err;  // every call fails with it when set
  bool headOn = false;
  std::vector<bool> headSets;
  int reads = 0;
};

PowerStatus withState(ChargingState s) {
  PowerStatus st;
  st.ChargeState = s;
  st.Charge = 80;
  st.ChargeCycleCount = 12;
  st.TimeTill = 90min;
  st.CurrentNow = 1.0f;
  st.VoltageNow = 4.0f;
  st.PowerAverage = 4.0f;
  st.Temperature = 25.0f;
  return st;
}

class PowerTest : public ::testing::Test {
 protected:
  std::vector<std::string> messages() const { return sink_.Messages(); }

  testsupport::FakeClock clock_;
  testsupport::MemorySink sink_;
  logging::Logger log_{sink_.sink(), clock_};
  fakeDriver drv_;
  Power pwr_{log_, drv_, clock_};
};

// The remaining time is rounded to a step chosen from its size, doubled without a cycle
// count, halves away from zero; the call with params None reports no flags.
TEST_F(PowerTest, RoundsTimeTill) {
  struct Case {
    helpers::Duration in;
    int cycles;
    helpers::Duration want;
  };
  const Case cases[] = {
      {4h + 2min + 31s, 1, 4h + 5min},  // step 5 min
      {4h + 2min + 30s, 1, 4h + 5min},  // half a step goes up
      {4h, 1, 4h},                      // step 2 min
      {59min + 30s, 1, 1h},             // step 1 min, half goes up
      {59min + 29s, 1, 59min},
      {61min, 1, 62min},  // step 2 min, half a step
      {1h, 1, 1h},
      {0s, 1, 0s},
      {-90s, 1, -2min},           // halves away from zero below zero too
      {-89s, 1, -1min},           //
      {59min + 30s, 0, 1h},       // step 2 min
      {3h + 7min, 0, 3h + 8min},  // step 4 min, half a step
      {3h + 5min + 59s, 0, 3h + 4min},
      {4h + 5min, 0, 4h + 10min},  // step 10 min
      {4h + 4min + 59s, 0, 4h},
  };
  for (const Case& c : cases) {
    drv_.status = withState(ChargingState::Discharging);
    drv_.status.TimeTill = c.in;
    drv_.status.ChargeCycleCount = c.cycles;
    const PowerStateResult got = pwr_.PowerState(0, kNone);
    PowerStatus want = drv_.status;
    want.TimeTill = c.want;
    EXPECT_EQ(got, (PowerStateResult{want, false, false}))
        << helpers::FormatDuration(c.in) << " cycles " << c.cycles << " gave "
        << helpers::FormatDuration(got.status.TimeTill);
  }
  EXPECT_TRUE(messages().empty());
}

// A driver's nonsense at the ends of the range: what rounds towards zero stays exact, what
// would round past the end saturates instead of overflowing.
TEST(RoundTimeTill, SaturatesAtTheEnds) {
  constexpr auto kMax = helpers::Duration::max();
  constexpr auto kMin = helpers::Duration::min();
  // Within half a step of a multiple (5 minutes above 4 hours, 1 minute below an hour):
  // towards zero.
  EXPECT_EQ(RoundTimeTill(kMax, 1), kMax - kMax % 5min);
  EXPECT_EQ(RoundTimeTill(kMin, 1), kMin - kMin % 1min);
  // More than half a doubled step past a multiple: the next one is out of range.
  ASSERT_GE(kMax % 10min, 5min);
  ASSERT_LE(kMin % 2min, -1min);
  EXPECT_EQ(RoundTimeTill(kMax, 0), kMax);
  EXPECT_EQ(RoundTimeTill(kMin, 0), kMin);
}

// params None neither marks the caller as served nor counts a switch of direction.
TEST_F(PowerTest, ParamsNoneLeavesTheCallerAlone) {
  drv_.status = withState(ChargingState::Discharging);
  EXPECT_EQ(pwr_.PowerState(0, kNone), (PowerStateResult{drv_.status, false, false}));
  EXPECT_TRUE(messages().empty());

  EXPECT_EQ(pwr_.PowerState(0, kStatus), (PowerStateResult{drv_.status, true, true}));
  EXPECT_EQ(pwr_.PowerState(0, kStatus), (PowerStateResult{drv_.status, false, false}));
  EXPECT_EQ(messages(),
            std::vector<std::string>{"level=info msg=Charging state change, now discharging"});
}

// Each of the two slots reports changed on its first call; other slots never do, and a
// negative slot is refused quietly without disturbing anyone's record.
TEST_F(PowerTest, CallerSlots) {
  drv_.status = withState(ChargingState::Charging);
  for (int slot : {-1, INT_MIN, 2, 7, INT_MAX}) {
    for (auto params : {kStatus, kAll}) {
      EXPECT_EQ(pwr_.PowerState(slot, params), (PowerStateResult{drv_.status, false, false}))
          << slot;
    }
  }
  EXPECT_TRUE(pwr_.PowerState(0, kStatus).changed);
  EXPECT_FALSE(pwr_.PowerState(0, kStatus).changed);
  EXPECT_TRUE(pwr_.PowerState(1, kAll).changed);
  EXPECT_FALSE(pwr_.PowerState(1, kAll).changed);
  EXPECT_FALSE(pwr_.PowerState(0, kAll).changed);
  EXPECT_TRUE(messages().empty());
}

// Which differences count as a change for params StatusAndTime and All.
TEST_F(PowerTest, WhatCountsAsAChange) {
  struct Case {
    const char* name;
    void (*edit)(PowerStatus&);
    bool status;  // changed with StatusAndTime
    bool all;     // changed with All
  };
  const Case cases[] = {
      {"charge", [](PowerStatus& s) { s.Charge -= 1; }, true, true},
      {"health", [](PowerStatus& s) { s.Health = tphalpower::SupplyHealth::Warm; }, true, true},
      {"cycle count", [](PowerStatus& s) { s.ChargeCycleCount += 1; }, true, true},
      {"USB limit", [](PowerStatus& s) { s.MaxUSBmA = 1500; }, true, true},
      {"time within the step", [](PowerStatus& s) { s.TimeTill += 59s; }, false, false},
      {"time to the next step", [](PowerStatus& s) { s.TimeTill += 61s; }, true, true},
      {"current 0.005", [](PowerStatus& s) { s.CurrentNow += 0.005f; }, false, false},
      {"current 0.01", [](PowerStatus& s) { s.CurrentNow = 1.01f; }, false, true},
      {"current -0.01", [](PowerStatus& s) { s.CurrentNow = 0.99f; }, false, true},
      {"voltage 0.01", [](PowerStatus& s) { s.VoltageNow = 4.01f; }, false, true},
      {"power 0.02", [](PowerStatus& s) { s.PowerAverage = 3.98f; }, false, true},
      {"temperature 0.09", [](PowerStatus& s) { s.Temperature = 25.09f; }, false, false},
      {"temperature 0.1", [](PowerStatus& s) { s.Temperature = 25.1f; }, false, true},
      {"energy", [](PowerStatus& s) { s.EnergyNow += 100; }, false, false},
  };
  for (const Case& c : cases) {
    testsupport::FakeClock clock;
    fakeDriver drv;
    Power pwr(log_, drv, clock);
    drv.status = withState(ChargingState::Charging);
    ASSERT_TRUE(pwr.PowerState(0, kStatus).changed);
    ASSERT_TRUE(pwr.PowerState(1, kAll).changed);
    c.edit(drv.status);
    EXPECT_EQ(pwr.PowerState(0, kStatus).changed, c.status) << c.name;
    EXPECT_EQ(pwr.PowerState(1, kAll).changed, c.all) << c.name;
  }
}

// Unchanged calls keep the stored state, so drifts below the threshold add up.
TEST_F(PowerTest, DriftAddsUpToAChange) {
  drv_.status = withState(ChargingState::Charging);
  ASSERT_TRUE(pwr_.PowerState(1, kAll).changed);
  const float currents[] = {1.005f, 1.01f, 1.015f, 1.02f};
  const bool want[] = {false, true, false, true};
  for (std::size_t i = 0; i < std::size(currents); ++i) {
    drv_.status.CurrentNow = currents[i];
    const PowerStateResult got = pwr_.PowerState(1, kAll);
    EXPECT_EQ(got.changed, want[i]) << currents[i];
    EXPECT_EQ(got.status.CurrentNow, currents[i]);
  }
}

// The first call of slot 0 with a discharging supply counts as a switch from the zero
// (Unknown) state.
TEST_F(PowerTest, FirstCallDischarging) {
  drv_.status = withState(ChargingState::Discharging);
  EXPECT_EQ(pwr_.PowerState(0, kStatus), (PowerStateResult{drv_.status, true, true}));
  EXPECT_EQ(messages(),
            std::vector<std::string>{"level=info msg=Charging state change, now discharging"});
}

// A supply switching back and forth: until it has once been seen charging every switch is
// a transition; afterwards a switch within 5 minutes of the last switch to discharging is
// flapping.
TEST_F(PowerTest, FlappingGuard) {
  struct Step {
    helpers::Duration after;  // since the step before
    ChargingState state;
    bool transition;
    const char* line;  // the change line's tail, "" for none
  };
  const Step steps[] = {
      {0s, ChargingState::Discharging, true, "discharging"},
      {2min, ChargingState::Charging, true, "charging"},  // still the first charge
      {2min, ChargingState::Discharging, false, "discharging (charge flapping?)"},
      {1min, ChargingState::FastCharge, false, "charging (charge flapping?)"},
      {0s, ChargingState::Charging, false, ""},  // no switch of direction
      {6min, ChargingState::Discharging, true, "discharging"},
      {5min, ChargingState::Full, true, "charging"},  // exactly 5 min is no longer flapping
      {10min, ChargingState::Discharging, true, "discharging"},
      {4min + 59s, ChargingState::Charging, false, "charging (charge flapping?)"},
  };
  for (const Step& s : steps) {
    clock_.Advance(s.after);
    sink_.Clear();
    drv_.status = withState(s.state);
    const PowerStateResult got = pwr_.PowerState(0, kStatus);
    EXPECT_EQ(got.transition, s.transition) << tphalpower::String(s.state);
    std::vector<std::string> want;
    if (*s.line != '\0') {
      want.push_back(std::string("level=info msg=Charging state change, now ") + s.line);
    }
    EXPECT_EQ(messages(), want) << tphalpower::String(s.state);
  }
}

// Two callers watching the same supply each see a switch once; the line is written once.
TEST_F(PowerTest, TwoCallersOneLine) {
  drv_.status = withState(ChargingState::Charging);
  EXPECT_FALSE(pwr_.PowerState(0, kStatus).transition);
  EXPECT_FALSE(pwr_.PowerState(1, kAll).transition);
  EXPECT_TRUE(messages().empty());

  const auto both = [&] {
    std::vector<bool> got;
    for (int round = 0; round < 2; ++round) {
      got.push_back(pwr_.PowerState(0, kStatus).transition);
      got.push_back(pwr_.PowerState(1, kAll).transition);
    }
    return got;
  };
  drv_.status = withState(ChargingState::Discharging);
  EXPECT_EQ(both(), (std::vector<bool>{true, true, false, false}));
  clock_.Advance(10min);
  drv_.status = withState(ChargingState::Charging);
  EXPECT_EQ(both(), (std::vector<bool>{true, true, false, false}));
  EXPECT_EQ(messages(),
            (std::vector<std::string>{"level=info msg=Charging state change, now discharging",
                                      "level=info msg=Charging state change, now charging"}));
}

// A read that comes with an error is used as returned: the fields it holds count like any
// others, so an attribute that keeps failing (here the cycle count, left at 0) does not
// freeze the charge, the USB limits or the charge state.
TEST_F(PowerTest, AReadWithAnErrorIsUsedAsReturned) {
  drv_.err = helpers::Error::New("cycle_count unreadable");
  drv_.status = withState(ChargingState::Discharging);
  drv_.status.ChargeCycleCount = 0;
  drv_.status.TimeTill = 59min;
  // Without a cycle count the step is 2 minutes.
  PowerStatus shown = drv_.status;
  shown.TimeTill = 1h;
  EXPECT_EQ(pwr_.PowerState(0, kStatus), (PowerStateResult{shown, true, true}));
  EXPECT_EQ(pwr_.PowerState(0, kStatus), (PowerStateResult{shown, false, false}));

  const struct {
    const char* what;
    std::function<void(PowerStatus&)> edit;
    bool transition;
  } steps[] = {
      {"charge", [](PowerStatus& s) { s.Charge = 79; }, false},
      {"USB current", [](PowerStatus& s) { s.MaxUSBmA = 3000; }, false},
      {"USB voltage", [](PowerStatus& s) { s.MaxUSBmV = 9000; }, false},
      {"charging", [](PowerStatus& s) { s.ChargeState = ChargingState::FastCharge; }, true},
      {"charge state", [](PowerStatus& s) { s.ChargeState = ChargingState::TrickleCharge; }, false},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.what);
    st.edit(drv_.status);
    st.edit(shown);
    EXPECT_EQ(pwr_.PowerState(0, kStatus), (PowerStateResult{shown, true, st.transition}));
    EXPECT_EQ(pwr_.PowerState(0, kStatus), (PowerStateResult{shown, false, false}));
  }
  clock_.Advance(10min);
  drv_.status.ChargeState = ChargingState::Discharging;
  shown.ChargeState = ChargingState::Discharging;
  EXPECT_EQ(pwr_.PowerState(0, kStatus), (PowerStateResult{shown, true, true}));
  // The other caller is served from the same reads; it sees the switch within the flapping
  // window of the one just seen, and no second line is written.
  EXPECT_EQ(pwr_.PowerState(1, kAll), (PowerStateResult{shown, true, false}));
  EXPECT_EQ(messages(),
            (std::vector<std::string>{"level=info msg=Charging state change, now discharging",
                                      "level=info msg=Charging state change, now charging",
                                      "level=info msg=Charging state change, now discharging"}));
}

TEST_F(PowerTest, InitsCompleteAndPassThrough) {
  pwr_.InitsComplete();
  EXPECT_EQ(drv_.headSets, std::vector<bool>{true});
  EXPECT_TRUE(messages().empty());

  drv_.status = withState(ChargingState::Discharging);
  EXPECT_EQ(pwr_.BatteryDischarging().value_or(false), true);
  EXPECT_EQ(pwr_.BatteryPercent().value_or(-1), 80);
  EXPECT_EQ(pwr_.SensorHeadPowerState().value_or(false), true);
  EXPECT_FALSE(pwr_.SetSensorHeadPowerState(false));
  EXPECT_EQ(pwr_.SensorHeadPowerState().value_or(true), false);

  const helpers::Error boom = helpers::Error::New("i2c write failed");
  drv_.err = boom;
  pwr_.InitsComplete();
  EXPECT_EQ(drv_.headSets, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(messages(),
            std::vector<std::string>{
                "level=error msg=Error turning on Sensor Head power: i2c write failed"});
  // Both switches failed: one line each; a line break of any other error is escaped.
  const helpers::Error vdd = helpers::Error::New("error setting sensor VDD En, denied");
  const helpers::Error head12v = helpers::Error::New("error setting head 12v, denied");
  for (const auto& [err, record] : {
           std::pair{helpers::MakeError(vdd.Message() + "\n" + head12v.Message(), {vdd, head12v}),
                     "error setting sensor VDD En, denied\nerror setting head 12v, denied"},
           std::pair{helpers::MakeError("a\nb", {vdd, head12v}), "a\\nb"},
           std::pair{helpers::Error::New("x\ny"), "x\\ny"},
       }) {
    SCOPED_TRACE(record);
    sink_.Clear();
    drv_.err = err;
    pwr_.InitsComplete();
    EXPECT_EQ(messages(),
              std::vector<std::string>{
                  std::string("level=error msg=Error turning on Sensor Head power: ") + record});
  }
  drv_.err = boom;
  EXPECT_EQ(pwr_.SetSensorHeadPowerState(true), boom);
  EXPECT_EQ(pwr_.BatteryDischarging().error(), boom);
  EXPECT_EQ(pwr_.BatteryPercent().error(), boom);
  EXPECT_EQ(pwr_.SensorHeadPowerState().error(), boom);
  EXPECT_FALSE(pwr_.Close());
}

}  // namespace
}  // namespace power
