/*
 * Tests PowerSupply against a fake gauge and real files in a temporary tree laid out like the
 * board paths. They cover parsing and logging of the USB-C limits, how the status is built from
 * gauge readings, which error wins when reads fail, the charging refinement, the discharging
 * answer, both switch writes and their failures, the power-button check and the voltage handed to
 * Capacity. One test also runs the power-state view over the driver with an attribute that keeps
 * failing.
 */
#include "internal/hal/halPower/halPower.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace halPower {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tphalpower::ChargingState;
using tphalpower::PowerStatus;

// A fuel gauge whose readings the test sets; a read named in `fail` fails with that error
// (Capacity, like the real gauge, still gives its estimate with it).
class fakeGauge final : public fuelGauger {
 public:
  // Records every voltage it is given, so tests can check which USB-C voltage reached the gauge.
  helpers::Reading<int> Capacity(int mV) override {
    capacityArgs.push_back(mV);
    const auto it = fail.find("Capacity");
    // The estimate is returned even with an injected error, as the interface allows.
    return {capacity, it == fail.end() ? helpers::Error{} : it->second};
  }
  helpers::Result<int> CapacityFG() override { return give("CapacityFG", capacityFG); }
  helpers::Result<std::string> CapacityLevel() override {
    return give("CapacityLevel", capacityLevel);
  }
  helpers::Result<float> CapacityRaw() override { return give("CapacityRaw", 0.0f); }
  helpers::Result<std::int64_t> ChargeCycles() override {
    return give("ChargeCycles", chargeCycles);
  }
  helpers::Result<float> Current() override { return give("Current", current); }
  helpers::Result<std::string> Health() override { return give("Health", health); }
  helpers::Result<float> PowerAverage() override { return give("PowerAverage", powerAverage); }
  helpers::Result<bool> Present() override { return give("Present", present); }
  helpers::Result<std::int64_t> Q() override { return give("Q", q); }
  helpers::Result<std::int64_t> Qdesign() override { return give("Qdesign", qdesign); }
  helpers::Result<std::int64_t> Qmax() override { return give("Qmax", qmax); }
  helpers::Result<std::string> Status() override { return give("Status", status); }
  helpers::Result<std::string> Supply() override { return give("Supply", supply); }
  helpers::Result<float> Temperature() override { return give("Temperature", temperature); }
  helpers::Result<helpers::Duration> TimeTill() override { return give("TimeTill", timeTill); }
  helpers::Result<float> Voltage() override { return give("Voltage", voltage); }

  int capacity = 76;
  int capacityFG = 71;
  std::string capacityLevel = "Normal";
  std::int64_t chargeCycles = 42;
  float current = -0.5f;
  std::string health = "Good";
  float powerAverage = -5.5f;
  bool present = true;
  std::int64_t q = 2'100'000;
  std::int64_t qdesign = 3'000'000;
  std::int64_t qmax = 2'900'000;
  std::string status = "Discharging";
  std::string supply = "Battery";
  float temperature = 23.5f;
  helpers::Duration timeTill = 3h + 20min;
  float voltage = 11.1f;

  std::map<std::string, helpers::Error> fail;
  std::vector<int> capacityArgs;  // the supply voltages Capacity was given

 private:
  template <typename T>
  helpers::Result<T> give(const std::string& read, T value) {
    if (auto it = fail.find(read); it != fail.end()) {
      return helpers::Fail(it->second);
    }
    return value;
  }
};

// The error of a result; none when it holds a value.
template <typename T>
helpers::Error errOf(const helpers::Result<T>& r) {
  // Lets tests compare a Result's error directly with EXPECT_EQ.
  return r ? helpers::Error{} : r.error();
}

class PowerSupplyTest : public ::testing::Test {
 protected:
  // The board path under the test's tree, its directory created.
  std::string path(const std::string& boardPath) {
    // relative_path drops the leading "/", so "/sys/..." maps to root_/sys/...; the parent
    // directories are created but not the file itself.
    const fs::path p = root_ / fs::path(boardPath).relative_path();
    fs::create_directories(p.parent_path());
    return p.string();
  }
  void put(const std::string& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
  }
  std::string contentOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> messages() const { return sink_.Messages(); }

  // Set before the paths below, which are made under it.
  testsupport::TempDir dir_{"halPower"};
  // Member order matters here: dir_ and root_ must be initialised before the path members that
  // call path().
  const fs::path root_{dir_.Path()};
  const std::string typec_ = path(kTypecPowerFile);
  const std::string vddSwitch_ = path(kSensorSupplySwitchFile);
  const std::string head12v_ = path(kHead12vSwitchFile);

  testsupport::FakeClock clock_;
  testsupport::MemorySink sink_;
  logging::Logger log_{sink_.sink(), clock_};
  fakeGauge gauge_;
  // Built from the fixture's logger, gauge and file paths; tests that need a fresh state make
  // their own PowerSupply.
  PowerSupply supply_{log_, gauge_, typec_, vddSwitch_, head12v_};
};

// The USB-C limits: two numbers, anything after them ignored; every malformed or missing
// file gives 0/0, charging disabled and one ERROR line naming what went wrong. The status
// read itself is not failed by it, and the gauge is given the voltage read.
TEST_F(PowerSupplyTest, NegotiatedLimitsFromTheUsbCFile) {
  // A sentinel content meaning the file is left absent for that case.
  const std::string missing = "<missing>";
  const std::string prefix = "level=error msg=Error reading negotiated PowerLimit data (";
  const struct {
    std::string content;
    int mA, mV;
    bool enabled;
    std::string log;  // "" for none
  } cases[] = {
      {"3000 9000\n", 3000, 9000, true, ""},
      {"0 5000\n", 0, 5000, false, ""},
      {"1500 0", 1500, 0, false, ""},
      {"3000 5000 20000", 3000, 5000, true, ""},
      {"+900 -5", 900, -5, false, ""},
      {"3000\n", 0, 0, false, prefix + "\"3000\"): Insufficient values"},
      {"\n", 0, 0, false, prefix + "\"\"): Insufficient values"},
      {"abc 5000", 0, 0, false,
       prefix + "Invalid integers): strconv.Atoi: parsing \"abc\": invalid syntax"},
      {"3000 9.0", 0, 0, false,
       prefix + "Invalid integers): strconv.Atoi: parsing \"9.0\": invalid syntax"},
      {"3000  9000", 0, 0, false,  // fields are separated by exactly one blank
       prefix + "Invalid integers): strconv.Atoi: parsing \"\": invalid syntax"},
      {"3000 99999999999", 0, 0, false,
       prefix + "Invalid integers): parsing \"99999999999\": value out of range"},
      {missing, 0, 0, false,
       prefix + "Likely USB supply was disconnected): error reading \"" + typec_ + "\": open " +
           typec_ + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    sink_.Clear();
    gauge_.capacityArgs.clear();
    // Removed each pass, so the previous case's file never leaks into the next.
    fs::remove(typec_);
    if (c.content != missing) {
      put(typec_, c.content);
    }

    const auto got = supply_.CurrentPowerState();
    // The limits failure is only logged and never becomes the status error.
    EXPECT_FALSE(got.Err) << got.Err.Message();
    EXPECT_EQ(got.Value.MaxUSBmA, c.mA);
    EXPECT_EQ(got.Value.MaxUSBmV, c.mV);
    EXPECT_EQ(got.Value.ChargeEnabled, c.enabled);
    // Exactly one Capacity call per status read, with the parsed voltage or 0.
    EXPECT_EQ(gauge_.capacityArgs, std::vector<int>{c.mV});
    EXPECT_EQ(messages(),
              c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log});
  }
  // Reading never creates the file, even after the missing case.
  EXPECT_FALSE(fs::exists(typec_));  // never created
}

// Every reading lands in its field, converted; the texts go through the status tables.
TEST_F(PowerSupplyTest, StatusFromTheGauge) {
  put(typec_, "3000 9000");
  gauge_.supply = "USB";
  gauge_.health = "Over voltage";  // not a table text: Unknown
  // Lowercase "high" still maps to High.
  gauge_.capacityLevel = "high";
  gauge_.status = "Not Charging";
  PowerStatus want;
  want.MaxUSBmA = 3000;
  want.MaxUSBmV = 9000;
  want.ChargeEnabled = true;
  want.MonitorEnabled = true;
  want.Supply = tphalpower::SupplySource::USB;
  want.Health = tphalpower::SupplyHealth::Unknown;
  want.Charge = 76;
  want.FuelGauge = 71;
  want.ChargeLevel = tphalpower::SupplyCapacityLevel::High;
  want.Q = 2'100'000;
  want.Qmax = 2'900'000;
  want.Qdesign = 3'000'000;
  want.ChargeCycleCount = 42;
  want.CurrentNow = -0.5f;
  want.VoltageNow = 11.1f;
  want.PowerAverage = -5.5f;
  want.Temperature = 23.5f;
  want.TimeTill = 3h + 20min;
  // "Not Charging" is left as it is: only Charging is refined.
  want.ChargeState = ChargingState::NotCharging;

  const auto got = supply_.CurrentPowerState();
  EXPECT_FALSE(got.Err);
  EXPECT_EQ(got.Value, want);
}

// A failed read leaves only its own field at zero; the first failure in reading order
// comes back beside the rest of the status.
TEST_F(PowerSupplyTest, FailedReadsLeaveTheirFieldsAndReportTheFirst) {
  put(typec_, "3000 9000");
  const helpers::Error healthErr = helpers::Error::New("health unreadable");
  const helpers::Error currentErr = helpers::Error::New("current unreadable");
  gauge_.fail["Health"] = healthErr;
  gauge_.fail["Current"] = currentErr;
  gauge_.health = "Good";
  gauge_.status = "Charging";
  gauge_.capacityLevel = "Full";

  const auto got = supply_.CurrentPowerState();
  // Health is read before Current, so its error is the one reported.
  EXPECT_EQ(got.Err, healthErr);
  EXPECT_EQ(got.Value.Health, tphalpower::SupplyHealth::Unknown);
  // The failed current stays 0, and the refinement below then sees 0 A with a Full level.
  EXPECT_EQ(got.Value.CurrentNow, 0.0f);
  EXPECT_EQ(got.Value.ChargeState, ChargingState::TrickleCharge);  // refined with 0 A
  EXPECT_EQ(got.Value.Supply, tphalpower::SupplySource::Battery);
  EXPECT_EQ(got.Value.VoltageNow, 11.1f);
  EXPECT_EQ(got.Value.Charge, 76);
  EXPECT_EQ(got.Value.MaxUSBmV, 9000);

  // Assigning replaces the map, so Status is now the only failing read and its error is the only
  // one.
  gauge_.fail = {{"Status", currentErr}};
  const auto noStatus = supply_.CurrentPowerState();
  EXPECT_EQ(noStatus.Err, currentErr);
  EXPECT_EQ(noStatus.Value.ChargeState, ChargingState::Unknown);
}

// The gauge's estimate does not depend on the chip's own figure whose error comes with it:
// the charge is kept, and the error counts as the first one met in reading order.
TEST_F(PowerSupplyTest, TheChargeEstimateStandsBesideItsError) {
  put(typec_, "3000 9000");
  const helpers::Error capacityErr = helpers::Error::New("capacity unreadable");
  const helpers::Error laterErr = helpers::Error::New("charge_now unreadable");
  gauge_.fail["Capacity"] = capacityErr;
  gauge_.fail["Q"] = laterErr;

  const auto got = supply_.CurrentPowerState();
  // Capacity comes before Q in reading order, so its error wins while the charge itself is still
  // 76.
  EXPECT_EQ(got.Err, capacityErr);
  EXPECT_EQ(got.Value.Charge, 76);
  EXPECT_EQ(got.Value.Q, 0);
  EXPECT_EQ(got.Value.FuelGauge, 71);

  const helpers::Error earlierErr = helpers::Error::New("health unreadable");
  // Health is read before Capacity, so its error now takes precedence.
  gauge_.fail["Health"] = earlierErr;
  const auto again = supply_.CurrentPowerState();
  EXPECT_EQ(again.Err, earlierErr);
  EXPECT_EQ(again.Value.Charge, 76);
}

// The monitor's whole road: the driver under the power-state view, with one attribute that
// always fails. The view still follows everything else the driver reads.
TEST_F(PowerSupplyTest, TheViewFollowsTheStatusWhileOneAttributeKeepsFailing) {
  for (const char* failing : {"Health", "ChargeCycles"}) {
    SCOPED_TRACE(failing);
    // A fresh gauge, supply and view for each failing attribute, so no state is carried between
    // the two runs.
    fakeGauge gauge;
    gauge.fail[failing] = helpers::Error::New(std::string(failing) + " unreadable");
    PowerSupply supply(log_, gauge, typec_, vddSwitch_, head12v_);
    power::Power view(log_, supply, clock_);
    // "0 5000" leaves charging disabled; the first view read reports both a change and a
    // transition.
    put(typec_, "0 5000");
    gauge.status = "Discharging";

    auto first = view.PowerState(0, tppower::PwrParamsForChange::StatusAndTime);
    EXPECT_TRUE(first.changed);
    EXPECT_TRUE(first.transition);
    EXPECT_EQ(first.status.Charge, 76);
    // An identical second read reports no change.
    EXPECT_FALSE(view.PowerState(0, tppower::PwrParamsForChange::StatusAndTime).changed);

    gauge.capacity = 75;
    auto lower = view.PowerState(0, tppower::PwrParamsForChange::StatusAndTime);
    EXPECT_TRUE(lower.changed);
    EXPECT_EQ(lower.status.Charge, 75);

    put(typec_, "3000 9000");
    gauge.status = "Charging";
    gauge.current = 1.5f;
    // 1.5 A lies between 1.2 and 1.8, so Charging is refined to FastCharge.
    auto plugged = view.PowerState(0, tppower::PwrParamsForChange::StatusAndTime);
    EXPECT_TRUE(plugged.changed);
    EXPECT_TRUE(plugged.transition);
    EXPECT_EQ(plugged.status.MaxUSBmA, 3000);
    EXPECT_EQ(plugged.status.MaxUSBmV, 9000);
    EXPECT_TRUE(plugged.status.ChargeEnabled);
    EXPECT_EQ(plugged.status.ChargeState, ChargingState::FastCharge);
    // The new USB-C voltage was passed to the gauge on this read.
    EXPECT_EQ(gauge.capacityArgs.back(), 9000);

    gauge.current = 0.5f;
    gauge.capacityLevel = "Full";
    auto topping = view.PowerState(0, tppower::PwrParamsForChange::StatusAndTime);
    EXPECT_TRUE(topping.changed);
    // Going from fast to trickle charging shows as a change, but the view reports no transition.
    EXPECT_FALSE(topping.transition);
    EXPECT_EQ(topping.status.ChargeState, ChargingState::TrickleCharge);
  }
}

// A charging battery is named by its current and, when slow, by its level.
TEST_F(PowerSupplyTest, ChargeStateRefinement) {
  put(typec_, "3000 9000");
  const struct {
    std::string status;
    float current;
    std::string level;
    ChargingState want;
  } cases[] = {
      {"Charging", 2.0f, "Normal", ChargingState::SuperCharge},
      {"Charging", 1.81f, "Full", ChargingState::SuperCharge},
      {"Charging", 1.8f, "Normal", ChargingState::FastCharge},
      {"Charging", 1.5f, "Normal", ChargingState::FastCharge},
      {"Charging", 1.2f, "Full", ChargingState::TrickleCharge},
      {"Charging", 0.5f, "Full", ChargingState::TrickleCharge},
      {"charging", 0.5f, "Normal", ChargingState::Charging},
      {"Charging", 1.2f, "High", ChargingState::Charging},
      {"Discharging", 2.0f, "Full", ChargingState::Discharging},
      {"Full", 2.0f, "Full", ChargingState::Full},
  };
  for (const auto& c : cases) {
    gauge_.status = c.status;
    gauge_.current = c.current;
    gauge_.capacityLevel = c.level;
    EXPECT_EQ(supply_.CurrentPowerState().Value.ChargeState, c.want)
        << c.status << " " << c.current << " A " << c.level;
  }
}

TEST_F(PowerSupplyTest, BatteryDischarging) {
  const struct {
    std::string status;
    bool want;
  } cases[] = {
      {"Not Charging", true}, {"Discharging", true}, {"Unknown", true},
      {"whatever", true},     {"Full", false},       {"Charging", false},
  };
  for (const auto& c : cases) {
    gauge_.status = c.status;
    const auto r = supply_.ReadBatteryDischarging();
    EXPECT_FALSE(r.Err);
    EXPECT_EQ(r.Value, c.want) << c.status;
    EXPECT_EQ(supply_.BatteryDischarging().value(), c.want) << c.status;
  }

  const helpers::Error err = helpers::Error::New("status unreadable");
  gauge_.fail["Status"] = err;
  const auto r = supply_.ReadBatteryDischarging();
  // A failed read still answers true, with its error beside it.
  EXPECT_TRUE(r.Value);
  EXPECT_EQ(r.Err, err);
  EXPECT_EQ(errOf(supply_.BatteryDischarging()), err);
}

TEST_F(PowerSupplyTest, SensorHeadSwitches) {
  put(vddSwitch_, "0\n");
  put(head12v_, "0\n");
  EXPECT_FALSE(supply_.SetSensorHeadPowerState(true));
  // The switch gets the bare digit, without a newline.
  EXPECT_EQ(contentOf(vddSwitch_), "1");
  EXPECT_EQ(contentOf(head12v_), "1");
  EXPECT_EQ(supply_.SensorHeadPowerState().value(), true);

  EXPECT_FALSE(supply_.SetSensorHeadPowerState(false));
  EXPECT_EQ(contentOf(vddSwitch_), "0");
  EXPECT_EQ(contentOf(head12v_), "0");
  EXPECT_EQ(supply_.SensorHeadPowerState().value(), false);

  put(vddSwitch_, "enabled");  // the charging program's word
  EXPECT_EQ(supply_.SensorHeadPowerState().value(), false);
}

// Both switches are attempted; each failure is one line of the error. Nothing is created.
TEST_F(PowerSupplyTest, SensorHeadSwitchFailures) {
  auto openErr = [](const std::string& p) {
    // The text says "creating", yet the checks below show that no file appears.
    return "error creating \"" + p + "\": open " + p + ": no such file or directory";
  };
  const std::string vddLine = "error setting sensor VDD En, " + openErr(vddSwitch_);
  const std::string head12vLine = "error setting head 12v, " + openErr(head12v_);

  EXPECT_EQ(supply_.SetSensorHeadPowerState(true).Message(), vddLine + "\n" + head12vLine);
  EXPECT_FALSE(fs::exists(vddSwitch_));
  EXPECT_FALSE(fs::exists(head12v_));
  EXPECT_EQ(
      errOf(supply_.SensorHeadPowerState()).Message(),
      "error reading \"" + vddSwitch_ + "\": open " + vddSwitch_ + ": no such file or directory");

  // With only the supply switch present, its write succeeds and only the 12 V line remains in the
  // error.
  put(vddSwitch_, "0");
  EXPECT_EQ(supply_.SetSensorHeadPowerState(true).Message(), head12vLine);
  EXPECT_EQ(contentOf(vddSwitch_), "1");

  // The reverse case: only the 12 V switch exists, so only the supply line fails.
  fs::remove(vddSwitch_);
  put(head12v_, "0");
  EXPECT_EQ(supply_.SetSensorHeadPowerState(true).Message(), vddLine);
  EXPECT_EQ(contentOf(head12v_), "1");
}

// Switched on by the power button: the USB-C limits could not be read or were both 0.
TEST_F(PowerSupplyTest, BootedByPowerButton) {
  const std::string missing = "<missing>";
  const struct {
    std::string content;
    bool want;
  } cases[] = {
      {"3000 9000", false}, {"0 5000", false}, {"0 0", true}, {"junk", true}, {missing, true},
  };
  for (const auto& c : cases) {
    fs::remove(typec_);
    if (c.content != missing) {
      put(typec_, c.content);
    }
    PowerSupply s(log_, gauge_, typec_, vddSwitch_, head12v_);
    // False until InitsComplete has read the file.
    EXPECT_FALSE(s.BootedByPowerButton());
    s.InitsComplete();
    EXPECT_EQ(s.BootedByPowerButton(), c.want) << c.content;
  }
}

// The percentage is the gauge's smoothed one for the supply voltage last read.
TEST_F(PowerSupplyTest, BatteryPercentUsesTheLastVoltageRead) {
  // No USB-C read has happened yet, so the stored voltage is 0 and the first recorded argument is
  // 0. InitsComplete then stores 9000 without calling Capacity, so BatteryPercent passes 9000. The
  // status read passes 15000, and BatteryPercent repeats it. After the removal, the failed read
  // stores 0 for both calls.
  EXPECT_EQ(supply_.BatteryPercent().value(), 76);
  put(typec_, "3000 9000");
  supply_.InitsComplete();
  supply_.BatteryPercent();
  put(typec_, "3000 15000");
  supply_.CurrentPowerState();
  supply_.BatteryPercent();
  fs::remove(typec_);
  supply_.CurrentPowerState();
  supply_.BatteryPercent();
  EXPECT_EQ(gauge_.capacityArgs, (std::vector<int>{0, 9000, 15000, 15000, 0, 0}));

  const helpers::Error err = helpers::Error::New("capacity unreadable");
  gauge_.fail["Capacity"] = err;
  // An error from Capacity replaces the percentage altogether.
  EXPECT_EQ(errOf(supply_.BatteryPercent()), err);
}

TEST_F(PowerSupplyTest, InitLogsTheStart) {
  // Init only writes one INFO line.
  supply_.Init();
  EXPECT_EQ(messages(),
            std::vector<std::string>{"level=info msg=Initialising PowerSupply Package"});
}

}  // namespace
}  // namespace halPower
