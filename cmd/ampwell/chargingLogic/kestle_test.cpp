/*
 * Runs NewKestle against a device tree built in a temporary directory. The tree holds the gauge's
 * sysfs files, the PWM channel's attribute files, the three LED brightness files and a plain file
 * at dev/i2c-3 that collects the charger's writes. The tests cover one full control step, a step
 * without the chip's own capacity figure, and the two set-up failures.
 */
#include "cmd/ampwell/chargingLogic/kestle.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace chargingLogic {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Supply watcher with fixed settings (3000, 9000) and a Monitor that always succeeds, so the
// charger can be built.
struct supply final : powerInterface {
  helpers::Result<charger::SupplySettings> Settings() override {
    return charger::SupplySettings{3000, 9000};
  }
  helpers::Error Monitor() override { return {}; }
};

// The unit's devices as the host run lays them out under a device root.
class KestleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each value ends in a newline, as the kernel's sysfs files do.
    const std::map<std::string, std::string> chip = {
        {"status", "Charging\n"},
        {"capacity", "87\n"},
        {"current_now", "1250000\n"},
        {"voltage_now", "11200000\n"},
        {"time_to_empty_now", "3600\n"},
        {"time_to_full_now", "1800\n"},
        {"temp", "253\n"},
        {"charge_now", "4500000\n"},
        {"charge_full", "9000000\n"},
        {"charge_full_design", "5500000\n"},
    };
    for (const auto& [name, content] : chip) {
      put(root_ / "sys/class/power_supply/bq34z100-0" / name, content);
    }
    // The PWM channel's files must exist, or the indicator fails to set up (see SetUpFailures).
    for (const char* a : {"duty_cycle", "period", "polarity", "enable"}) {
      put(root_ / "sys/class/pwm/pwmchip2/pwm0" / a, "0");
    }
    for (const char* led : {"led-red", "led-green", "led-blue"}) {
      put(root_ / "sys/class/leds" / led / "brightness", "0");
    }
    // Only the file's existence matters for set-up; the step's writes then appear in it as text
    // lines.
    put(root_ / "dev/i2c-3", "");
    devices_.fuelGaugeDir = (root_ / "sys/class/power_supply/bq34z100-0").string();
    devices_.i2c3Path = (root_ / "dev/i2c-3").string();
    devices_.indication.pwmInterfaceDir = (root_ / "sys/class/pwm").string();
    devices_.indication.ledsDir = (root_ / "sys/class/leds").string();
    // Only the indicator gets the fake clock here. devices_.clock stays null, so the gauge runs on
    // the system clock unless a test sets it.
    devices_.indication.clock = &clock_;
  }

  static void put(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  std::string content(const fs::path& p) const {
    std::ifstream in(root_ / p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // No logger, console switch or USB text source; a 300 s battery log interval, a 10.2 V shutdown
  // voltage and a CPU reader that returns a default CPUTemp.
  helpers::Result<std::unique_ptr<ChargingLogic>> make() {
    return NewKestle(
        nullptr, 300s, 10.2f, nullptr, nullptr, std::make_unique<supply>(),
        [] { return CPUTemp{}; }, devices_);
  }

  // Must stay declared before root_, since members are initialised in declaration order and root_
  // reads dir_.Path().
  testsupport::TempDir dir_{"kestle"};
  const fs::path root_{dir_.Path()};
  testsupport::FakeClock clock_;
  KestleDevices devices_;
};

TEST_F(KestleTest, AStepDrivesTheChargerAndTheLED) {
  auto logic = make();
  ASSERT_TRUE(logic.has_value()) << logic.error().Message();
  auto d = (*logic)->ControlAndIndicate();
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  EXPECT_EQ(d->MaxChargeCurrent(), 1280);
  EXPECT_EQ(d->voltage, 11.2f);
  // The charger's writes in the order they were made; the whole file is compared.
  EXPECT_EQ(content("dev/i2c-3"), "6b 04 f0 30\n6b 0e 00 3c\n6b 02 00 05\n");
  EXPECT_EQ(content("sys/class/leds/led-green/brightness"), "1");
  EXPECT_EQ(content("sys/class/leds/led-blue/brightness"), "0");
  // At 11.2 V with the shutdown voltage at 10.2 V the answer is expected to be empty.
  EXPECT_EQ((*logic)->CheckForShutDown(), "");
  EXPECT_FALSE((*logic)->Close());
}

// Without the chip's own figure the step still carries the gauge's estimate.
TEST_F(KestleTest, TheEstimateStandsWithoutTheChipsOwnFigure) {
  devices_.clock = &clock_;  // the sampler waits on this clock: only the first sample is taken
  fs::remove(root_ / "sys/class/power_supply/bq34z100-0/capacity");
  auto logic = make();
  ASSERT_TRUE(logic.has_value()) << logic.error().Message();
  auto d = (*logic)->ControlAndIndicate();
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  EXPECT_EQ(d->capacity, 51);  // 11.2 V, sampled before any supply voltage was given
  EXPECT_EQ(d->capacityFG, 0);
}

TEST_F(KestleTest, SetUpFailures) {
  // The missing I2C file makes the charger fail, and its open error comes back with no prefix
  // added.
  fs::remove(root_ / "dev/i2c-3");
  auto logic = make();
  ASSERT_FALSE(logic.has_value());
  const std::string i2c = (root_ / "dev/i2c-3").string();
  EXPECT_EQ(logic.error().Message(), "opening device: open " + i2c + ": no such file or directory");

  // I2C is restored so that set-up gets past the charger and fails at the indicator instead, whose
  // error carries the indication prefix.
  put(root_ / "dev/i2c-3", "");
  fs::remove_all(root_ / "sys/class/pwm/pwmchip2");
  logic = make();
  ASSERT_FALSE(logic.has_value());
  EXPECT_EQ(logic.error().Message(),
            "setting up charging indication: error initing pwm: init error: no existing pwm "
            "chipset/controller: " +
                (root_ / "sys/class/pwm/pwmchip2").string());
}

}  // namespace
}  // namespace chargingLogic
