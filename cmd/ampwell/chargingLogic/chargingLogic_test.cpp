/*
 * Tests the charging control core against in-memory fakes of the gauge, charger, LED and supply
 * watcher, a logger that drops lines while console output is off, and a fake clock. Each LogicTest
 * case builds a ChargingLogic through build() and keeps raw pointers to the fakes it handed over.
 * Tests change the fakes' readings between steps and inspect what the logic wrote to them. Steps
 * run through ControlAndIndicate. The checks cover the input limit and charge percentage sent to
 * the charger, derating and its smoothing, the charge state shown and logged, the step record,
 * error texts, the battery line format, its console rate limit and the shutdown check.
 */
#include "cmd/ampwell/chargingLogic/chargingLogic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"

namespace chargingLogic {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// A gauge whose every read can be set or made to fail.
struct fakeGauge final : fuelGaugeInterface {
  // The defaults give every field a distinct value so the record's fields can be told apart.
  // qdesign equals kExpectedQdesign, so the battery line is not flagged. 25 °C lies below the 41
  // °C derating threshold.
  int capacity = 80, capacityFG = 81, q = 4500000, qmax = 9000000, qdesign = 5500000;
  float capacityRaw = 79.5f, current = 1.25f, temperature = 25, voltage = 12.0f;
  std::string status = "Charging";
  helpers::Duration timeTill = 3723s;
  // Keys are the read method names; a key that is present makes that read fail with its error, and
  // erasing it makes the read succeed again.
  std::map<std::string, helpers::Error> fail;  // read name → its error
  std::vector<int> capacitySupplyMv;

  // Shared by every read except Capacity: the stored error if the read's name is in `fail`, the
  // set value otherwise.
  template <typename T>
  helpers::Result<T> read(const char* name, T v) {
    auto it = fail.find(name);
    if (it != fail.end()) {
      return helpers::Fail(it->second);
    }
    return v;
  }
  // Like the real gauge, the estimate comes also when the read fails.
  helpers::Reading<int> Capacity(int supplyMv) override {
    // Recorded so a test can check that the negotiated supply voltage is what reaches the capacity
    // estimate.
    capacitySupplyMv.push_back(supplyMv);
    auto it = fail.find("Capacity");
    return {capacity, it == fail.end() ? helpers::Error{} : it->second};
  }
  helpers::Result<int> CapacityFG() override { return read("CapacityFG", capacityFG); }
  helpers::Result<float> CapacityRaw() override { return read("CapacityRaw", capacityRaw); }
  helpers::Result<float> Current() override { return read("Current", current); }
  helpers::Result<int> Q() override { return read("Q", q); }
  helpers::Result<int> Qdesign() override { return read("Qdesign", qdesign); }
  helpers::Result<int> Qmax() override { return read("Qmax", qmax); }
  helpers::Result<std::string> Status() override { return read("Status", status); }
  helpers::Result<float> Temperature() override { return read("Temperature", temperature); }
  helpers::Result<helpers::Duration> TimeTill() override { return read("TimeTill", timeTill); }
  helpers::Result<float> Voltage() override { return read("Voltage", voltage); }
};

// Records the writes; the charge current set is the percentage of 1280 mA, as the charger
// at a high-voltage supply.
struct fakeCharger final : chargerInterface {
  std::vector<std::uint16_t> inputLimits;
  std::vector<float> percentages;
  std::uint16_t current = 0;
  helpers::Error failInput, failCharge;
  bool closed = false;

  helpers::Error Close() override {
    closed = true;
    return {};
  }
  helpers::Error DisableChargerPSU() override { return {}; }
  helpers::Error DisableCharging() override { return {}; }
  helpers::Error EnableChargerPSU() override { return {}; }
  helpers::Error EnableCharging() override { return {}; }
  std::uint16_t MaxChargeCurrent() const override { return current; }
  // With failCharge set, nothing is recorded and `current` keeps its last value.
  helpers::Error SetMaxChargeCurrent(float percent) override {
    if (failCharge) {
      return failCharge;
    }
    percentages.push_back(percent);
    // For example, 100 % gives 1280 mA and 80 % gives lround(1024.0) = 1024 mA.
    current = static_cast<std::uint16_t>(std::lround(percent * 12.8));
    return {};
  }
  helpers::Error SetMaxUSBInputCurrent(std::uint16_t mA) override {
    // A failed write records no limit.
    if (failInput) {
      return failInput;
    }
    inputLimits.push_back(mA);
    return {};
  }
};

// Records every call in `shown` and reports a change only when the state differs from the last one
// shown.
struct fakeIndicator final : chargeIndicatorInterface {
  indication::ChargeState state = indication::ChargeState::Disabled;
  std::vector<indication::ChargeState> shown;
  bool Indicate(indication::ChargeState s) override {
    shown.push_back(s);
    if (s == state) {
      return false;
    }
    state = s;
    return true;
  }
};

// Settings gives {mA, mV} unless settingsErr is set. Monitor counts its calls and returns
// monitorErr, so a failing start of the supply watcher can be tested.
struct fakePower final : powerInterface {
  int mA = 3000, mV = 9000;
  helpers::Error settingsErr, monitorErr;
  int monitors = 0;
  helpers::Result<charger::SupplySettings> Settings() override {
    if (settingsErr) {
      return helpers::Fail(settingsErr);
    }
    return charger::SupplySettings{mA, mV};
  }
  helpers::Error Monitor() override {
    ++monitors;
    return monitorErr;
  }
};

// A logger that, like the program's wrapper, drops lines while console output is off.
class consoleLogger final : public dbg::Logger {
 public:
  // Everything is enabled, so each line the logic writes reaches Write, prefixed with the
  // severity's name and ": ".
  bool Enabled(dbg::Severity) const override { return true; }
  Lines lines;
  bool console = true;

 protected:
  char FirstEnabledLetter(std::string_view) const override { return 0; }
  void Write(dbg::Severity s, std::string_view msg) override {
    if (console) {
      lines.push_back(std::string(String(s)) + ": " + std::string(msg));
    }
  }
  [[noreturn]] void Terminate(dbg::Severity, std::string_view) override { std::abort(); }
};

class LogicTest : public ::testing::Test {
 protected:
  void SetUp() override { build(); }

  // Called again inside looping tests to start from fresh fakes. Replacing logic_ destroys the
  // previous instance together with the fakes it owned, after the pointers have been moved to the
  // new ones. The console switch records each call in console_ and mirrors it into log_.console.
  // The shutdown voltage is 10.2 V.
  void build(helpers::Duration logInterval = 300s, CPUTempReader cpu = {}) {
    auto g = std::make_unique<fakeGauge>();
    auto c = std::make_unique<fakeCharger>();
    auto i = std::make_unique<fakeIndicator>();
    auto p = std::make_unique<fakePower>();
    gauge_ = g.get();
    charger_ = c.get();
    indicator_ = i.get();
    power_ = p.get();
    if (!cpu) {
      // The default CPU reader reports both zones as read, at 45.123 and 44.5 °C.
      cpu = [] { return CPUTemp{{}, 45.123f, {}, 44.5f}; };
    }
    auto logic = ChargingLogic::New(
        std::move(g), std::move(c), std::move(i), std::move(p), &log_, logInterval, {},
        [this](bool on) {
          console_.push_back(on);
          log_.console = on;
        },
        10.2f, std::move(cpu), clock_);
    // A failed ASSERT here leaves only build(), so logic_ keeps its previous value.
    ASSERT_TRUE(logic.has_value()) << logic.error().Message();
    logic_ = std::move(*logic);
  }
  // Runs a step that must succeed.
  BatteryLogData step() {
    auto d = logic_->ControlAndIndicate();
    EXPECT_TRUE(d.has_value()) << d.error().Message();
    // An empty record lets the test go on after a failed step has been reported.
    return d.value_or(BatteryLogData{});
  }
  // The log lines other than the battery line.
  Lines others() const {
    Lines out;
    for (const auto& l : log_.lines) {
      // Battery lines are recognised by their "BATTERY:" marker, wherever it stands in the line.
      if (l.find("BATTERY:") == std::string::npos) {
        out.push_back(l);
      }
    }
    return out;
  }

  testsupport::FakeClock clock_;
  consoleLogger log_;
  std::vector<bool> console_;
  fakeGauge* gauge_ = nullptr;
  fakeCharger* charger_ = nullptr;
  fakeIndicator* indicator_ = nullptr;
  fakePower* power_ = nullptr;
  std::unique_ptr<ChargingLogic> logic_;
};

// Worked cases. At 43 °C: m = 3 and x = 2, so 100 − 3 × (6 + 2/3) = 80. At 45.9 °C: m = 0.1 and x
// = 4.9, so 100 − 3 × (14.7 + 49) = −91.1. At 50 °C the margin is clamped to 0.1, which gives the
// same value. At 41 °C x = 0, which gives 100.
TEST(DeratingTest, TargetsFromTheMarginTo46Degrees) {
  const struct {
    float t;
    double target;
  } cases[] = {
      {25, 100}, {41, 100},     {42, 90.25},    {43, 80},    {44, 68.5},
      {45, 52},  {45.5f, 32.5}, {45.9f, -91.1}, {50, -91.1},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(DeratingTarget(c.t), c.target, 1e-3) << c.t;
  }
  // The target falls through 1 % between 45.7 and 45.75 °C.
  EXPECT_LT(DeratingTarget(45.75f), 1);
  EXPECT_GT(DeratingTarget(45.7f), 1);
}

TEST_F(LogicTest, ChargePercentageByTemperatureAndSupply) {
  const struct {
    int mA;
    float t;
    float percent;
    std::uint16_t inputLimit;
  } cases[] = {
      {3000, 25, 100, 3000},   {3000, 4.9f, 0, 3000},          {3000, 5, 100, 3000}, {0, 25, 0, 0},
      {-5, 25, 0, 0},  // a negative supply current counts as none
      {70000, 25, 100, 65535}, {3000, std::nanf(""), 0, 3000},
  };
  // Expectations: no charging below 5 °C or at a NaN temperature; a zero or negative supply
  // current gives a 0 mA input limit and 0 %; 70000 mA is clamped to 65535, the largest uint16_t.
  // No case reaches 41 °C, so the derating factor stays 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mA << " mA at " << c.t << " °C");
    build();
    power_->mA = c.mA;
    gauge_->temperature = c.t;
    step();
    EXPECT_EQ(charger_->inputLimits, std::vector<std::uint16_t>{c.inputLimit});
    EXPECT_EQ(charger_->percentages, std::vector<float>{c.percent});
    EXPECT_EQ(logic_->MaxChargeIFactor(), 0);
  }
}

TEST_F(LogicTest, DeratingIsSmoothedFromStepToStepAndResetBelow41Degrees) {
  const struct {
    float t;
    double factor;
    float percent;  // sent to the charger
  } steps[] = {
      {43, 80, 80},
      {43, 80, 80},
      {43, 80, 80},
      {45, 78.6, 78.6f},  // 0.95 × 80 + 0.05 × 52
      {25, 0, 100},       // reset
      {42, 90.25, 90.25f},
      {50, 90.25 * 0.95 - 91.1 * 0.05, 81.1825f},
      {30, 0, 100},
      {50, -91.1, 1},  // the first derating step takes the target; the percentage stays ≥ 1
      {50, -91.1, 1},
      {4, 0, 0},
  };
  // The logic is not rebuilt between steps, so the smoothed factor carries over. The first
  // derating step takes the target. Each later one is 0.95 × previous + 0.05 × target, e.g. 0.95 ×
  // 90.25 − 0.05 × 91.1 = 81.1825. A step below 41 °C resets the factor to 0 and sends 100 %, or 0
  // % below 5 °C.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.t);
    gauge_->temperature = s.t;
    step();
    EXPECT_NEAR(logic_->MaxChargeIFactor(), s.factor, 1e-4);
    EXPECT_NEAR(charger_->percentages.back(), s.percent, 1e-4);
  }
}

TEST_F(LogicTest, ChargeStateAndItsLogLine) {
  const struct {
    int mA;
    int mV;
    const char* status;
    float voltage;
    indication::ChargeState state;
    const char* logged;  // on the change
  } cases[] = {
      {3000, 9000, "Charging", 12.0f, indication::ChargeState::Charging, "Charging"},
      {3000, 9000, "Charging", 12.5f, indication::ChargeState::Full, "Full-V"},
      {3000, 9000, "Charging", 12.48f, indication::ChargeState::Full, "Full-V"},
      {3000, 9000, "Full", 11.0f, indication::ChargeState::Full, "Full"},
      {3000, 9000, "Discharging", 12.0f, indication::ChargeState::NotCharging, "Discharging"},
      {3000, 9000, "Not charging", 11.0f, indication::ChargeState::Charging, "Not charging"},
      {0, 9000, "Charging", 12.0f, indication::ChargeState::Disabled, "Disabled"},
      {3000, 0, "Charging", 12.0f, indication::ChargeState::Disabled, "Disabled"},
  };
  // A supply voltage of 12.48 V (kFullVoltage) or more with a "Charging" status shows Full and
  // logs "Full-V". A "Not charging" status shows Charging. A zero supply current or voltage shows
  // Disabled whatever the gauge reports.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    build();
    indicator_->state = static_cast<indication::ChargeState>(-1);  // so that each is a change
    power_->mA = c.mA;
    power_->mV = c.mV;
    gauge_->status = c.status;
    gauge_->voltage = c.voltage;
    const BatteryLogData d = step();
    EXPECT_EQ(indicator_->state, c.state);
    // The supply can charge only when both negotiated current and voltage are positive.
    EXPECT_EQ(d.usbCanCharge, c.mA > 0 && c.mV > 0);
    EXPECT_EQ(others(), Lines{std::string("info: Charging State: ") + c.logged});
    // The same state again is not logged.
    log_.lines.clear();
    // A second step with unchanged inputs gives the same state, so no state line is logged.
    step();
    EXPECT_EQ(others(), Lines{});
  }
}

TEST_F(LogicTest, RecordOfAStep) {
  power_->mA = 1500;
  power_->mV = 5000;
  gauge_->current = -0.0125f;  // rounds away from zero
  const BatteryLogData d = step();
  EXPECT_EQ(d.capacity, 80);
  // The capacity read is given the 5000 mV negotiated in this step.
  EXPECT_EQ(gauge_->capacitySupplyMv, std::vector<int>{5000});
  EXPECT_EQ(d.capacityFG, 81);
  EXPECT_EQ(d.capacityRaw, 79.5f);
  EXPECT_EQ(d.temperature, 25);
  EXPECT_EQ(d.voltage, 12.0f);
  EXPECT_EQ(d.maxChargerSupplyCurrent, 1500);
  EXPECT_EQ(d.chargerSupplyVoltage, 5000);
  EXPECT_EQ(d.q, 4500000);
  EXPECT_EQ(d.qmax, 9000000);
  EXPECT_EQ(d.qdesign, 5500000);
  EXPECT_EQ(d.timeTill, 3723s);
  EXPECT_TRUE(d.usbSupplyEnabled);
  EXPECT_EQ(d.chargingCurrent, -13);
  // 100 % charge at 12.8 mA per percent on the fake.
  EXPECT_EQ(d.MaxChargeCurrent(), 1280);
  EXPECT_TRUE(d.usbCanCharge);
  EXPECT_EQ(d.cpuTemp.CPUTemp0, 45.123f);
}

TEST_F(LogicTest, FailedReadsAndWrites) {
  const helpers::Error boom = helpers::Error::New("boom");
  const struct {
    std::function<void()> arrange;
    std::string error;
  } cases[] = {
      {[&] { power_->settingsErr = boom; }, "failed to read power settings: boom"},
      {[&] { gauge_->fail["Temperature"] = boom; }, "failed to read battery temperature: boom"},
      {[&] { charger_->failInput = boom; },
       "failed to update charge state: failed to set max input current: boom"},
      {[&] {
         gauge_->temperature = 43;
         charger_->failCharge = boom;
       },
       "failed to update charge state: failed to set max charge current to 80.00%: boom"},
      {[&] { gauge_->fail["Status"] = boom; }, "boom"},
  };
  // Each case rebuilds, so only its own fault is in place. At 43 °C the 80 % target appears in the
  // message with two decimals. A status failure is returned without a prefix.
  for (const auto& c : cases) {
    build();
    c.arrange();
    auto d = logic_->ControlAndIndicate();
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().Message(), c.error);
  }
  // A failed status read ends the step after the battery line, with nothing indicated.
  EXPECT_EQ(indicator_->shown.size(), 0u);
}

TEST_F(LogicTest, OtherGaugeReadFailuresAreWarnings) {
  const helpers::Error boom = helpers::Error::New("boom");
  for (const char* r : {"Voltage", "Capacity", "CapacityFG", "CapacityRaw", "Current", "Q", "Qmax",
                        "Qdesign", "TimeTill"}) {
    gauge_->fail[r] = boom;
  }
  // Failed reads leave their fields at 0, except the capacity, which keeps the estimate delivered
  // with its error.
  const BatteryLogData d = step();
  EXPECT_EQ(d.voltage, 0);
  EXPECT_EQ(d.qmax, 0);
  // The capacity read gives its estimate together with its error: the record and the
  // battery line keep it.
  EXPECT_EQ(d.capacity, 80);
  const auto battery = std::find_if(log_.lines.begin(), log_.lines.end(), [](const auto& l) {
    return l.find("BATTERY:") != std::string::npos;
  });
  ASSERT_NE(battery, log_.lines.end());
  // The failed raw and FG reads show as 0.0 % and 0 % next to the kept 80 %.
  EXPECT_NE(battery->find("(80% Raw:0.0% FG:0%)"), std::string::npos) << *battery;
  // The warnings come in this order, one for each failed read, followed by the state change.
  EXPECT_EQ(others(), (Lines{
                          "warning: failed to read battery voltage:  boom",
                          "warning: failed to read battery capacity:  boom",
                          "warning: failed to read battery fuelGauge:  boom",
                          "warning: failed to read battery capacity calculation:  boom",
                          "warning: failed to read charge current:  boom",
                          "warning: failed to read battery Q:  boom",
                          "warning: failed to read battery Qmax:  boom",
                          "warning: failed to read battery Qdesign:  boom",
                          "warning: failed to read charge TimeTill:  boom",
                          // The voltage read as 0 is below the full voltage.
                          "info: Charging State: Charging",
                      }));
}

TEST(BatteryLineTest, Format) {
  BatteryLogData d;
  d.voltage = 12.3456f;
  d.capacity = 80;
  d.capacityRaw = 79.56f;
  d.capacityFG = 81;
  d.temperature = 25.25f;
  d.q = 4500000;
  d.qmax = 9000000;
  d.qdesign = 5500000;
  d.chargerSupplyVoltage = 9000;
  d.maxChargerSupplyCurrent = 3000;
  d.cpuTemp = CPUTemp{{}, 45.123f, {}, 44.56f};
  d.usbSupplyEnabled = true;
  d.usbCanCharge = false;
  d.timeTill = 3723s;
  d.chargingCurrent = -1250;
  d.maxChargeCurrent = 1280;
  // Worked formatting: 12.3456 V prints as 12.35V. 4500000 of 9000000 µAh is 50 %. 3723 s prints
  // as 1h2m3s. The CPU zones are printed with one decimal.
  EXPECT_EQ(BatteryLine(d, ""),
            "BATTERY:12.35V (80% Raw:79.6% FG:81%) 25.2°C Q/Qmax: 4500000/9000000(50%)uAHr, "
            "CHARGER_MAX:9000mV/3000mA, CPU:45.1/44.6°C, USB:hw=true canCharge=false "
            "timeTill=1h2m3s chargeI: -1250/1280mA");

  // Another design capacity is flagged, a failed CPU zone reads -1000, no Qmax gives 0 %.
  d.qdesign = 5400000;
  // With Qmax 0 the percentage prints as 0 %.
  d.qmax = 0;
  d.cpuTemp.CPUErr1 = helpers::Error::New("CPUTemp1 read failed");
  d.timeTill = 0s;
  // A design capacity other than 5500000 adds "Qdes=…!?". The failed zone 1 prints as -1000.0. The
  // suffix follows ", " at the end.
  EXPECT_EQ(
      BatteryLine(d, "usb text"),
      "BATTERY:12.35V (80% Raw:79.6% FG:81%) 25.2°C Q/Qmax: 4500000/0(0%)uAHr Qdes=5400000!?, "
      "CHARGER_MAX:9000mV/3000mA, CPU:45.1/-1000.0°C, USB:hw=true canCharge=false "
      "timeTill=0s chargeI: -1250/1280mA, usb text");
}

TEST_F(LogicTest, TheBatteryLineReachesTheConsoleOncePerInterval) {
  // Steps at 0, 10, 290, 300, 310 and 600 s: the line is shown at 0, 300 and 600 s.
  const helpers::Duration at[] = {0s, 10s, 290s, 300s, 310s, 600s};
  std::vector<bool> shown;
  helpers::Duration now = 0s;
  // The first step is shown because nothing has been logged yet. At 300 s exactly 300 s have
  // passed since 0 s, so the interval counts as elapsed. 310 s is only 10 s after that.
  for (const auto t : at) {
    clock_.Advance(t - now);
    now = t;
    log_.lines.clear();
    step();
    // A shown battery line is the first line written in its step.
    shown.push_back(log_.lines.size() > 0 && log_.lines.front().find("info: BATTERY:") == 0);
  }
  EXPECT_EQ(shown, (std::vector<bool>{true, false, false, true, false, true}));
  // Off and on around each hidden line; on after each shown one.
  EXPECT_EQ(console_, (std::vector<bool>{true, false, true, false, true, true, false, true, true}));
  EXPECT_TRUE(log_.console);

  // An interval of 0 never shows it.
  build(0s);
  console_.clear();
  log_.lines.clear();
  step();
  clock_.Advance(1000s);
  step();
  // Even the first step and a step 1000 s later stay hidden, each giving false, true.
  EXPECT_EQ(console_, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(others(), Lines{"info: Charging State: Charging"});
}

TEST_F(LogicTest, AFailedCPUZoneReadsAsMinus1000) {
  build(300s, [] { return CPUTemp{helpers::Error::New("zone 0"), 0, {}, 41.5f}; });
  log_.lines.clear();
  step();
  ASSERT_FALSE(log_.lines.empty());
  EXPECT_NE(log_.lines.front().find("CPU:-1000.0/41.5°C"), std::string::npos);
}

TEST_F(LogicTest, ShutDownAtOrBelowTheShutdownVoltage) {
  const struct {
    float voltage;
    bool fails;
    std::string reason;
  } cases[] = {
      {10.2f, false, "Voltage too low, shutting down"},
      {9.0f, false, "Voltage too low, shutting down"},
      {10.21f, false, ""},
      {0, true, ""},  // an unreadable voltage never shuts down
  };
  // The same logic is reused across cases; the erase clears the previous case's failure.
  for (const auto& c : cases) {
    log_.lines.clear();
    gauge_->voltage = c.voltage;
    gauge_->fail.erase("Voltage");
    if (c.fails) {
      gauge_->fail["Voltage"] = helpers::Error::New("unreadable");
    }
    EXPECT_EQ(logic_->CheckForShutDown(), c.reason) << c.voltage;
    // A shutdown reason logs exactly one line. No reason, including after an unreadable voltage,
    // logs nothing.
    EXPECT_EQ(log_.lines.size(), c.reason.empty() ? 0u : 1u);
  }
  gauge_->voltage = 10.2f;
  gauge_->fail.clear();
  log_.lines.clear();
  logic_->CheckForShutDown();
  // The warning carries the voltage read.
  EXPECT_EQ(log_.lines, Lines{"warning: Voltage too low, shutting down 10.2"});
}

TEST_F(LogicTest, SetUpStartsTheSupplyWatcherAndCloseClosesTheCharger) {
  // New started the supply watcher exactly once, and PowerSettings passes the watcher's settings
  // through.
  EXPECT_EQ(power_->monitors, 1);
  EXPECT_EQ(logic_->PowerSettings()->MaxChgCurrent, 3000);
  // Close gave no error and closed the charger.
  EXPECT_FALSE(logic_->Close());
  EXPECT_TRUE(charger_->closed);

  auto p = std::make_unique<fakePower>();
  p->monitorErr = helpers::Error::New("no inotify");
  // Built without CPU reader, USB text or console switch and with the default clock, so the
  // Monitor failure is the only thing that can stop New.
  auto logic = ChargingLogic::New(std::make_unique<fakeGauge>(), std::make_unique<fakeCharger>(),
                                  std::make_unique<fakeIndicator>(), std::move(p), &log_, 300s, {},
                                  {}, 10.2f);
  ASSERT_FALSE(logic.has_value());
  EXPECT_EQ(logic.error().Message(), "setting up ampwell: no inotify");
}

}  // namespace
}  // namespace chargingLogic
