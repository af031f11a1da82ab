#include "internal/hal/fuelGauge/capacityAverager.hpp"
#include "internal/testsupport/fakeClock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace fuelGauge {
namespace {

using namespace std::chrono_literals;

const platform::SteadyTime kT0{std::chrono::hours{1}};

// The curve itself, without any correction.
float sigmoid(double v) {
  return static_cast<float>(100.0 / (0.95 + std::exp(-3.5 * (v - 11.2))));
}

TEST(RawPercentTest, FirstValueFollowsTheCorrectedCurve) {
  const struct {
    const char* name;
    float supplyMv, volts, amps, want;
  } cases[] = {
      {"resting, no supply", 0, 11.2f, 0, 51.28f},
      {"empty end", 0, 10.2f, 0, sigmoid(10.2)},
      {"small discharge is not corrected", 0, 11.2f, -0.2f, 51.28f},
      {"1 A discharge adds 0.2 V", 0, 10.8f, -1.0f, sigmoid(11.0)},
      {"charging current is not corrected", 0, 11.2f, 1.0f, 51.28f},
      {"5 V supply lifts 0.04 V", 5000, 12.3f, 1.0f, 100},
      {"7000 mV is still the low tier", 7000, 11.24f, 0, 51.28f},
      {"7001 mV lifts 0.20 V", 7001, 11.4f, 0, 51.28f},
      {"10000 mV is still the middle tier", 10000, 11.4f, 0, 51.28f},
      {"10001 mV lifts 0.22 V", 10001, 11.42f, 0, 51.28f},
      {"capped at 100", 0, 13.0f, 0, 100},
      {"flat battery near 0", 0, 5.0f, 0, sigmoid(5.0)},
  };
  for (const auto& c : cases) {
    CurveState state;
    EXPECT_NEAR(RawPercent(state, c.supplyMv, c.volts, c.amps, kT0), c.want, 0.01) << c.name;
    EXPECT_TRUE(state.started);
    EXPECT_EQ(state.startTime, kT0);
    EXPECT_EQ(state.firstValue, state.lastValue);
  }
  CurveState state;
  EXPECT_NEAR(RawPercent(state, 0, 10.8f, -1.0f, kT0), 33.74f, 0.01);
  const float low = RawPercent(state, 0, -50.0f, 0, kT0);
  EXPECT_GE(low, 0.0f);
  EXPECT_LT(low, 1e-6f);
}

TEST(RawPercentTest, SupplyWithoutChargeCurrentHoldsTheLastValueFor30s) {
  CurveState state;
  const float first = RawPercent(state, 0, 11.2f, 0, kT0);

  // Held: no computation, whatever the voltage.
  EXPECT_EQ(RawPercent(state, 5000, 12.0f, 0, kT0 + 10s), first);
  EXPECT_EQ(RawPercent(state, 5000, 10.0f, -1.0f, kT0 + 29s), first);
  // A charge current is computed normally, with the charger correction, and becomes the
  // value that is held.
  const float charging = RawPercent(state, 5000, 11.24f, 0.5f, kT0 + 29s);
  EXPECT_NEAR(charging, 51.28f, 0.01);
  EXPECT_EQ(RawPercent(state, 5000, 12.0f, 0, kT0 + 29s + 999ms), charging);
  // After the hold period the supply is ignored: no charger correction.
  EXPECT_NEAR(RawPercent(state, 5000, 11.24f, 0, kT0 + 30s), sigmoid(11.24), 0.001);
  EXPECT_EQ(state.lastSupply, 0);
  EXPECT_EQ(state.startTime, kT0);
  EXPECT_EQ(state.firstValue, first);
}

TEST(RawPercentTest, NoHoldWithoutSupply) {
  CurveState state;
  RawPercent(state, 0, 11.2f, 0, kT0);
  EXPECT_NEAR(RawPercent(state, 0, 10.2f, 0, kT0 + 1s), sigmoid(10.2), 0.001);
}

TEST(SampleRingTest, MeanRoundsHalvesAwayFromZero) {
  const struct {
    std::vector<float> samples;
    int want;
  } cases[] = {
      {{}, 0},
      {{50, 52}, 51},
      {{50, 51}, 51},  // 50.5
      {{50, 50.49f}, 50},
      {{0.4f}, 0},
      {{99.5f}, 100},
  };
  for (const auto& c : cases) {
    SampleRing ring;
    for (const float s : c.samples) {
      ring.Add(s);
    }
    EXPECT_EQ(ring.RoundedMean(), c.want) << c.samples.size();
  }
}

TEST(SampleRingTest, KeepsTheLast30) {
  SampleRing ring;
  for (int i = 0; i < 30; ++i) {
    ring.Add(50);
  }
  EXPECT_EQ(ring.Count(), 30u);
  ring.Add(80);  // replaces the oldest: (29 * 50 + 80) / 30 = 51
  EXPECT_EQ(ring.Count(), 30u);
  EXPECT_EQ(ring.RoundedMean(), 51);

  // Many wraps with varying values: the sum is that of the last 30.
  std::vector<float> all;
  for (int i = 0; i < 1000; ++i) {
    all.push_back(static_cast<float>((i * 37) % 101) + 0.3f);
    ring.Add(all.back());
  }
  double want = 0;
  for (std::size_t i = all.size() - 30; i < all.size(); ++i) {
    want += all[i];
  }
  EXPECT_NEAR(ring.Sum(), want, 1e-6);
}

// A gauge whose readings the test sets; used from the test thread only.
class FakeGauge final : public FuelGauger {
 public:
  helpers::Result<int> CapacityFG() const override { return 80; }
  helpers::Result<float> Current() const override { return amps; }
  helpers::Result<float> Temperature() const override { return 25.0f; }
  helpers::Result<float> Voltage() const override { return volts; }

  helpers::Result<float> volts = 11.2f;
  helpers::Result<float> amps = 0.0f;
};

class AveragerTest : public ::testing::Test {
 protected:
  FakeGauge gauge_;
  testsupport::FakeClock clock_;
  std::vector<std::string> lines_;
  CapacityAverager averager_{gauge_, clock_, [this](const std::string& l) { lines_.push_back(l); }};
};

TEST_F(AveragerTest, FailuresArePrintedAtTheFirstAndEvery61st) {
  const helpers::Error boom = helpers::Error::New("voltage gone");
  const auto fail = [&](int n) {
    for (int i = 0; i < n; ++i) {
      averager_.Sample();
    }
  };
  gauge_.volts = helpers::Fail(boom);
  fail(1);
  EXPECT_EQ(lines_, std::vector<std::string>{"Error reading fuel gauge: voltage gone"});
  fail(30);
  // A good sample in between does not restart the count.
  gauge_.volts = 11.2f;
  averager_.Sample();
  gauge_.volts = helpers::Fail(boom);
  fail(30);  // 61 failures so far
  EXPECT_EQ(lines_.size(), 1u);

  // The current fails alone: the 62nd failure is printed.
  gauge_.volts = 11.2f;
  gauge_.amps = helpers::Fail(helpers::Error::New("current gone"));
  fail(1);
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[1], "Error reading fuel gauge: current gone");
  fail(60);
  EXPECT_EQ(lines_.size(), 2u);
  fail(1);
  EXPECT_EQ(lines_.size(), 3u);

  // Failed samples are not counted: only the one good sample is in the mean.
  EXPECT_EQ(averager_.Capacity(0), 51);
}

TEST_F(AveragerTest, SupplyFromCapacityAppliesToLaterSamples) {
  gauge_.volts = 11.24f;
  gauge_.amps = 1.0f;  // charging: never held
  averager_.Sample();  // no supply known yet
  EXPECT_NEAR(averager_.CapacityRaw(), sigmoid(11.24), 0.001);
  EXPECT_EQ(averager_.Capacity(5000), 55);  // 54.96

  averager_.Sample();  // 0.04 V charger correction
  EXPECT_NEAR(averager_.CapacityRaw(), 51.28f, 0.01);
  EXPECT_EQ(averager_.Capacity(5000), 53);  // (54.96 + 51.28) / 2

  // Without charge current the held value is returned until 30 s after the first sample.
  gauge_.amps = 0.0f;
  gauge_.volts = 10.0f;
  clock_.Advance(29s);
  averager_.Sample();
  EXPECT_NEAR(averager_.CapacityRaw(), 51.28f, 0.01);
  clock_.Advance(1s);
  averager_.Sample();
  EXPECT_NEAR(averager_.CapacityRaw(), sigmoid(10.0), 0.001);
}

}  // namespace
}  // namespace fuelGauge
