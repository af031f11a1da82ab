// The low-battery pop-up: the hysteresis between the warning and recovery voltages, the
// charge states that hold it back, and the return when the battery recovers.
#include "internal/ui/display/batteryAlert.hpp"

#include <gtest/gtest.h>

#include "internal/ui/display/alertTestSupport.hpp"

namespace display::alerttest {
namespace {

using namespace std::chrono_literals;
using tphalpower::ChargingState;

// Each test starts discharging, so only the voltage and the configured levels decide what happens
// unless a case sets the charge state.
class BatteryAlert : public PopupTest {
 protected:
  BatteryAlert() { power_.status.ChargeState = ChargingState::Discharging; }

  // Sets the gauge reading, then runs one check; returns the mode check chose.
  M at(float volts) {
    power_.status.VoltageNow = volts;
    return battery_.check();
  }

  FakePower power_;
  RecordingPopups recorder_{mgr_};
  batteryLowPopup popupUI_{recorder_, store_};
  battery battery_{power_, popupUI_, tpconfig::PowerConfig{}};  // 10.4 V and 10.6 V
};

// Trace: 10.4 warns once, then 10.1, 10.5, 10.4 and 10.59 stay inside the band and change nothing.
// 10.6 withdraws, 10.5 stays, and only the next 10.4 queues a second time.
TEST_F(BatteryAlert, QueuedOnceAtTheWarningLevelAndAgainOnlyAfterRecovery) {
  const struct {
    float volts;
    std::size_t queued;
    std::size_t dequeued;
  } steps[] = {
      {11.0f, 0, 0}, {10.5f, 0, 0},  {10.4f, 1, 0}, {10.1f, 1, 0}, {10.5f, 1, 0},
      {10.4f, 1, 0}, {10.59f, 1, 0}, {10.6f, 1, 1}, {10.5f, 1, 1}, {10.4f, 2, 1},
  };
  // Every step returns Current, since recovery's mode comes from the dequeue, which reports no
  // screen to switch to here.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.volts);
    EXPECT_EQ(at(s.volts), M::Current);
    EXPECT_EQ(recorder_.queuings.size(), s.queued);
    EXPECT_EQ(recorder_.dequeuings.size(), s.dequeued);
  }
  EXPECT_EQ(recorder_.queuings.back().key, kBattery);
  EXPECT_EQ(recorder_.queuings.back().priority, 500);
  EXPECT_TRUE(recorder_.queuings.back().isNew);
  // Every read is the display's slot without change detection.
  for (const auto& r : power_.reads) {
    EXPECT_EQ(r, (std::pair{0, tppower::PwrParamsForChange::None}));
  }
}

// Each case ends with an 11 V read, so level_ is back at Normal before the next charge state is
// tried.
TEST_F(BatteryAlert, NotWhileChargingButWhileTrickleChargingOrFull) {
  const struct {
    ChargingState state;
    bool queued;
  } cases[] = {
      {ChargingState::Charging, false},     {ChargingState::FastCharge, false},
      {ChargingState::TrickleCharge, true}, {ChargingState::Full, true},
      {ChargingState::NotCharging, true},   {ChargingState::Unknown, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(tphalpower::String(c.state));
    power_.status.ChargeState = c.state;
    at(10.0f);
    EXPECT_EQ(battery_.level() == batteryLevel::Warning, c.queued);
    EXPECT_EQ(mgr_.popupInQueue(kBattery), c.queued);
    at(11.0f);
    EXPECT_FALSE(mgr_.popupInQueue(kBattery));
  }
}

// Dequeuing the shown pop-up returns the mode it covered (Settings), and check passes that mode
// on.
TEST_F(BatteryAlert, RecoveryWithdrawsTheShownPopup) {
  store_.current = M::Settings;
  at(10.0f);
  ASSERT_EQ(tick(), M::LowBatteryPopup);
  clock_.Advance(3s);
  tick();
  EXPECT_TRUE(store_.battery.ready()) << "marked ready after the minimum time";

  EXPECT_EQ(at(10.7f), M::Settings);
}

// Both limits come from the config: 11 V warns at exactly the warning level, 11.9 stays inside the
// band, and 12 recovers.
TEST_F(BatteryAlert, TheConfiguredLevelsApply) {
  battery b{power_, popupUI_, tpconfig::PowerConfig{.WarningVoltage = 11, .RecoveryVoltage = 12}};
  power_.status.VoltageNow = 11;
  b.check();
  EXPECT_TRUE(mgr_.popupInQueue(kBattery));
  power_.status.VoltageNow = 11.9f;
  b.check();
  EXPECT_TRUE(mgr_.popupInQueue(kBattery));
  power_.status.VoltageNow = 12;
  b.check();
  EXPECT_FALSE(mgr_.popupInQueue(kBattery));
}

// A reading of 0 leaves check before either limit is tested, whether the level is Normal or
// Warning.
TEST_F(BatteryAlert, AMissingVoltageReadingChangesNothing) {
  at(0);
  EXPECT_EQ(battery_.level(), batteryLevel::Normal);
  at(10.0f);
  at(0);
  EXPECT_EQ(battery_.level(), batteryLevel::Warning);
  EXPECT_EQ(recorder_.dequeuings.size(), 0u);
}

}  // namespace
}  // namespace display::alerttest
