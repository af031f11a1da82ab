/*
 * Exercises FuelGauge against a temporary attribute directory filled from kChip. Each gauge
 * samples once in its constructor. With the one-hour interval used by open(), the thread's first
 * tick lies beyond the test, so only that sample and direct reads touch the files. Files are
 * replaced by rename so that a concurrent read sees old or new content. Printed lines are
 * collected under m_ because the sampling thread may print.
 */
#include "internal/hal/fuelGauge/fuelGauge.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/testsupport/testsupport.hpp"

namespace fuelGauge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An attribute tree of a chip that is discharging at 1.25 A.
const std::map<std::string, std::string> kChip = {
    {"present", "1\n"},
    {"type", "Battery\n"},
    {"status", "Discharging\n"},
    {"health", "Good\n"},
    {"capacity", "87\n"},
    {"capacity_level", "Normal\n"},
    {"current_now", "-1250000\n"},
    {"voltage_now", "11200000\n"},
    {"power_avg", "14000000\n"},
    {"time_to_empty_now", "3600\n"},
    {"time_to_full_now", "1800\n"},
    {"temp", "253\n"},
    {"charge_now", "4500000\n"},
    {"charge_full", "9000000\n"},
    {"charge_full_design", "10000000\n"},
    {"cycle_count", "12\n"},
};

// The fixture owns the temporary directory and the lines printed by the gauge under test.
class FuelGaugeTest : public ::testing::Test {
 protected:
  void fillChip() {
    for (const auto& [name, content] : kChip) {
      put(name, content);
    }
  }
  // Replaced in one step, as the sampling thread may be reading it.
  void put(const std::string& name, const std::string& content) {
    // The content is written to a side file and then renamed over the attribute, so readers never
    // see it half written.
    std::ofstream(dir_ / (name + ".new"), std::ios::binary) << content;
    fs::rename(dir_ / (name + ".new"), dir_ / name);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // The message expected when an attribute file is absent, built from its full path.
  std::string missing(const std::string& name) const {
    return "error reading \"" + path(name) + "\": open " + path(name) +
           ": no such file or directory";
  }
  // A gauge whose thread stays idle during the test.
  std::unique_ptr<FuelGauge> open() {
    // The one-hour interval puts the thread's first tick an hour away, so only the constructor
    // samples during a test.
    return std::make_unique<FuelGauge>(dir_.string(), 1h, platform::DefaultClock(), printer());
  }
  Printer printer() {
    return [this](const std::string& l) {
      // This may run on the sampling thread as well as the test thread, hence the lock.
      std::lock_guard lock(m_);
      lines_.push_back(l);
    };
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(m_);
    // Returns a copy taken under the lock.
    return lines_;
  }

  testsupport::TempDir tmp_{"fuelGauge"};
  const fs::path dir_{tmp_.Path()};
  std::mutex m_;
  std::vector<std::string> lines_;
};

TEST_F(FuelGaugeTest, ReadsAndConvertsTheAttributes) {
  fillChip();
  const auto g = open();
  EXPECT_EQ(g->Present().value(), true);
  EXPECT_EQ(g->Supply().value(), "Battery");
  EXPECT_EQ(g->Status().value(), "Discharging");
  EXPECT_EQ(g->Health().value(), "Good");
  EXPECT_EQ(g->CapacityFG().value(), 87);
  EXPECT_EQ(g->CapacityLevel().value(), "Normal");
  EXPECT_FLOAT_EQ(g->Current().value(), -1.25f);
  EXPECT_FLOAT_EQ(g->Voltage().value(), 11.2f);
  EXPECT_FLOAT_EQ(g->PowerAverage().value(), 14.0f);
  EXPECT_FLOAT_EQ(g->Temperature().value(), 25.3f);
  EXPECT_EQ(g->Q().value(), 4500000);
  EXPECT_EQ(g->Qmax().value(), 9000000);
  EXPECT_EQ(g->Qdesign().value(), 10000000);
  EXPECT_EQ(g->ChargeCycles().value(), 12);
  // The current is -1.25 A, so the gauge is not charging and time_to_empty_now gives 3600 s, one
  // hour.
  EXPECT_EQ(g->TimeTill().value(), 1h);
  EXPECT_TRUE(lines().empty());
}

TEST_F(FuelGaugeTest, PresentOnlyForOne) {
  fillChip();
  const auto g = open();
  for (const auto& [content, want] :
       std::vector<std::pair<std::string, bool>>{{"1", true}, {"0", false}, {"2", false}}) {
    put("present", content);
    EXPECT_EQ(g->Present().value(), want) << content;
  }
  // A non-numeric value is a read error, not false.
  put("present", "yes");
  EXPECT_FALSE(g->Present());
}

TEST_F(FuelGaugeTest, TimeTillFollowsTheCurrent) {
  fillChip();
  const auto g = open();
  const struct {
    const char* current;  // nullptr: no current file
    const char* dropped;  // a time file removed first, or nullptr
    helpers::Duration want;
  } cases[] = {
      {"500000", nullptr, 30min},
      {"0", nullptr, 1h},
      {"-1", nullptr, 1h},
      {nullptr, nullptr, 1h},
      {"500000", "time_to_full_now", 0s},
      {"-500000", "time_to_empty_now", 0s},
  };
  // Each case refills the chip first, restoring any files a previous case removed.
  for (const auto& c : cases) {
    fillChip();
    // Zero current, negative current and a missing current file all select time to empty; a
    // missing time file gives zero without an error.
    if (c.current != nullptr) {
      put("current_now", c.current);
    } else {
      fs::remove(dir_ / "current_now");
    }
    if (c.dropped != nullptr) {
      fs::remove(dir_ / c.dropped);
    }
    const auto left = g->TimeTill();
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, c.want) << (c.current ? c.current : "none");
  }
}

TEST_F(FuelGaugeTest, FailedReadsReturnTheFileError) {
  // The gauge is opened without filling the chip, so every attribute starts missing.
  const auto g = open();
  using Check = std::function<helpers::Error(const FuelGauge&)>;
  const auto err = [](const auto& r) { return r ? helpers::Error{} : r.error(); };
  const std::vector<std::pair<std::string, Check>> reads = {
      {"present", [&](const FuelGauge& f) { return err(f.Present()); }},
      {"type", [&](const FuelGauge& f) { return err(f.Supply()); }},
      {"status", [&](const FuelGauge& f) { return err(f.Status()); }},
      {"health", [&](const FuelGauge& f) { return err(f.Health()); }},
      {"capacity", [&](const FuelGauge& f) { return err(f.CapacityFG()); }},
      {"capacity_level", [&](const FuelGauge& f) { return err(f.CapacityLevel()); }},
      {"current_now", [&](const FuelGauge& f) { return err(f.Current()); }},
      {"voltage_now", [&](const FuelGauge& f) { return err(f.Voltage()); }},
      {"power_avg", [&](const FuelGauge& f) { return err(f.PowerAverage()); }},
      {"temp", [&](const FuelGauge& f) { return err(f.Temperature()); }},
      {"charge_now", [&](const FuelGauge& f) { return err(f.Q()); }},
      {"charge_full", [&](const FuelGauge& f) { return err(f.Qmax()); }},
      {"charge_full_design", [&](const FuelGauge& f) { return err(f.Qdesign()); }},
      {"cycle_count", [&](const FuelGauge& f) { return err(f.ChargeCycles()); }},
  };
  for (const auto& [name, read] : reads) {
    EXPECT_EQ(read(*g).Message(), missing(name)) << name;
    put(name, "garbage\n");
    // The four string attributes accept any content, so only the numeric ones get a parse error.
    if (name != "type" && name != "status" && name != "health" && name != "capacity_level") {
      EXPECT_EQ(read(*g).Message(), "error parsing int from \"" + path(name) +
                                        "\": strconv.ParseInt: parsing \"garbage\": invalid syntax")
          << name;
    }
  }
  // This value is above the int maximum, so readInt rejects it with a range error.
  put("cycle_count", "4294967296");
  EXPECT_EQ(g->ChargeCycles().error().Message(),
            "error parsing int from \"" + path("cycle_count") + "\": value out of range");
  // With the files garbage or missing, TimeTill still gives zero and CapacityRaw gives the initial
  // 0, as no sample has succeeded.
  EXPECT_EQ(g->TimeTill().value(), 0s);
  EXPECT_EQ(g->CapacityRaw().value(), 0.0f);
}

TEST_F(FuelGaugeTest, CapacityAveragesFromTheFirstSample) {
  fillChip();
  put("current_now", "0");
  const auto g = open();
  // Sampled at construction: 11.2 V at rest.
  EXPECT_NEAR(g->CapacityRaw().value(), 51.28f, 0.01);
  // Capacity(0) rounds the single sample's 51.28 to 51.
  const auto read = g->Capacity(0);
  EXPECT_EQ(read.Value, 51);
  EXPECT_FALSE(read.Err);

  // The chip's own figure is no part of the estimate: without it the estimate still comes,
  // together with the read error.
  fs::remove(dir_ / "capacity");
  // The estimate stays 51 while the missing capacity file comes back as the error.
  const auto withoutFG = g->Capacity(0);
  EXPECT_EQ(withoutFG.Value, 51);
  EXPECT_EQ(withoutFG.Err.Message(), missing("capacity"));
}

TEST_F(FuelGaugeTest, AMissingChipIsReportedOnce) {
  const auto g = open();
  // Only the constructor's sample fails. A single line names voltage_now, the first file Sample
  // checks.
  EXPECT_EQ(lines(),
            std::vector<std::string>{"Error reading fuel gauge: " + missing("voltage_now")});
  // No samples: 0, with the error of the chip's own figure.
  const auto none = g->Capacity(9000);
  EXPECT_EQ(none.Value, 0);
  EXPECT_EQ(none.Err.Message(), missing("capacity"));
  // With the chip's figure present the error clears, but the value stays 0 because the ring holds
  // no samples.
  put("capacity", "50");
  const auto noSamples = g->Capacity(9000);
  EXPECT_EQ(noSamples.Value, 0);
  EXPECT_FALSE(noSamples.Err);
}

TEST_F(FuelGaugeTest, CloseStopsAndJoinsTheSampler) {
  fillChip();
  put("current_now", "0");
  // Unlike open(), a 1 ms interval makes the thread sample continuously.
  FuelGauge g(dir_.string(), 1ms, platform::DefaultClock(), printer());
  const float first = g.CapacityRaw().value();

  // The thread samples the new voltage.
  put("voltage_now", "10200000");
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Polls for up to 5 s until the thread has sampled the new voltage.
  while (g.CapacityRaw().value() == first && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  const float sampled = g.CapacityRaw().value();
  ASSERT_NE(sampled, first);

  EXPECT_FALSE(g.Close());
  put("voltage_now", "11200000");
  // After Close, a changed voltage is never sampled, so the raw value stays where the thread left
  // it.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(g.CapacityRaw().value(), sampled);
  EXPECT_FALSE(g.Close());  // a second Close is harmless
}

}  // namespace
}  // namespace fuelGauge
