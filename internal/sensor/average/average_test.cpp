/*
 * Checks the window against a fake clock that only moves when a test advances it. Samples are
 * stamped relative to the clock's now. The cases pin the strict cutoffs, the backward walk that
 * stops at the first old sample, summing in double precision, ageing by time alone, the reset of
 * an overfull window and the float limits the extremes start from.
 */
#include "internal/sensor/average/average.hpp"
#include "internal/testsupport/fakeClock.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace average {
namespace {

using namespace std::chrono_literals;
using sensorhead::SensorStatus;

// 300 s of retention, which puts the overfull limit at 3000 samples.
constexpr helpers::Duration kRetention = 300s;

const SensorStatus kWarming{.IsWarmingUp = true};
const SensorStatus kZeroCal{.IsZeroCalibration = true};
const SensorStatus kAging{.IsSensorAging = true};

// One sample stamped age before the clock's now.
struct fed {
  float value;
  helpers::Duration age;
  SensorStatus status{};
};

TEST(AverageTest, ResultsOverTheTrailingInterval) {
  const struct {
    const char* name;
    std::vector<fed> samples;
    helpers::Duration interval;
    Result want;
  } cases[] = {
      {"empty window", {}, 300s, Result{}},
      {"three samples with flags",
       {{5, 3s, kWarming}, {1, 2s}, {3, 1s, kZeroCal}},
       300s,
       {.SampleCount = 3,
        .Average = 3,
        .Max = 5,
        .Min = 1,
        .Status = {.IsWarmingUp = true, .IsZeroCalibration = true}}},
      {"only the samples newer than the interval",
       {{100, 90s, kWarming}, {2, 30s}, {4, 10s, kAging}},
       60s,
       {.SampleCount = 2, .Average = 3, .Max = 4, .Min = 2, .Status = kAging}},
      {"a sample exactly at now - interval is outside",
       {{7, 60s}, {1, 59s}},
       60s,
       {.SampleCount = 1, .Average = 1, .Max = 1, .Min = 1}},
      {"all older than the interval gives zero figures and no flags",
       {{9, 120s, kWarming}, {8, 100s}},
       60s,
       Result{}},
      {"negative values",
       {{-2, 3s}, {-4, 2s}},
       300s,
       {.SampleCount = 2, .Average = -3, .Max = -2, .Min = -4}},
      {"the walk stops at the first old sample, even if newer ones lie behind it",
       {{50, 10s}, {60, 200s}, {1, 5s}},
       60s,
       {.SampleCount = 1, .Average = 1, .Max = 1, .Min = 1}},
      {"a sample stamped in the future counts",
       {{4, -5s}},
       1s,
       {.SampleCount = 1, .Average = 4, .Max = 4, .Min = 4}},
  };
  // Each case feeds a fresh window on a fresh clock, so no samples carry over between cases.
  for (const auto& c : cases) {
    testsupport::FakeClock clock;
    Average avg(kRetention, clock);
    for (const auto& s : c.samples) {
      // A negative age stamps a sample in the future; it is stored because it is newer than the
      // cutoff.
      avg.AddValue(s.value, clock.Now() - s.age, s.status);
    }
    // In the walk case, the newest sample (1 at 5 s) counts. The 200 s sample then ends the walk,
    // so the 10 s sample is never reached.
    EXPECT_EQ(avg.Results(c.interval), c.want) << c.name;
  }
}

TEST(AverageTest, MeanIsSummedInDoublePrecision) {
  testsupport::FakeClock clock;
  Average avg(kRetention, clock);
  // In float arithmetic 1e8 + 1 + 1 loses both ones.
  for (const float v : {1e8f, 1.0f, 1.0f, -1e8f}) {
    avg.AddValue(v, clock.Now(), {});
  }
  // In double, 1e8 + 1 + 1 - 1e8 sums to 2, and 2 over 4 samples is 0.5.
  EXPECT_EQ(avg.Results(kRetention).Average, 0.5f);
}

TEST(AverageTest, OneSamplePerSecondKeepsTheRetention) {
  testsupport::FakeClock clock;
  Average avg(kRetention, clock);
  // The clock advances before each add, so sample i is stamped i + 1 s after the start. At the
  // last add, now is 400 s and the cutoff is 100 s, so the trim keeps values 99 to 399. Results
  // counts 300 of them and the 60 s window counts 340 to 399.
  for (int i = 0; i < 400; ++i) {
    clock.Advance(1s);
    avg.AddValue(static_cast<float>(i), clock.Now(), {});
  }
  EXPECT_EQ(avg.Results(60s).SampleCount, 60);
  EXPECT_EQ(avg.Results(60s).Min, 340);
  EXPECT_EQ(avg.Results(kRetention).SampleCount, 300);
  // The sample exactly at now - retention is still held until the next AddValue.
  EXPECT_EQ(avg.FirstSampleTime(), clock.Now() - kRetention);

  // Without new samples, time alone ages them out of the results.
  clock.Advance(250s);
  // Now is 650 s after the start. The 300 s cutoff sits at 350, so only values 350 to 399 remain,
  // and the 60 s cutoff lies past the newest sample.
  EXPECT_EQ(avg.Results(kRetention).SampleCount, 50);
  EXPECT_EQ(avg.Results(60s).SampleCount, 0);
  clock.Advance(50s);
  // At 700 s the cutoff is 400 s, exactly the newest stamp, so nothing counts, yet the first stamp
  // is still the one at 100 s.
  EXPECT_EQ(avg.Results(kRetention), Result{});
  EXPECT_EQ(avg.FirstSampleTime(), clock.Now() - 600s);

  // The next sample drops every sample before now - retention; the newest old one lies
  // exactly on that boundary and stays held, though no result counts it.
  avg.AddValue(1, clock.Now(), {});
  EXPECT_EQ(avg.FirstSampleTime(), clock.Now() - kRetention);
  EXPECT_EQ(avg.Results(kRetention).SampleCount, 1);
  clock.Advance(1s);
  // The cutoff moves one second past the boundary sample, which is then dropped, so the oldest
  // sample left is the one added a second ago.
  avg.AddValue(1, clock.Now(), {});
  EXPECT_EQ(avg.FirstSampleTime(), clock.Now() - 1s);
}

TEST(AverageTest, SamplesAtOrBeforeTheCutoffAreNotStored) {
  const struct {
    const char* name;
    helpers::Duration age;
    int want;
  } cases[] = {
      {"older than the retention", 301s, 0},
      {"exactly the retention", 300s, 0},
      {"just inside", 299s, 1},
  };
  for (const auto& c : cases) {
    testsupport::FakeClock clock;
    Average avg(kRetention, clock);
    avg.AddValue(1, clock.Now() - c.age, {});
    // An hour reaches past the retention, so the count depends only on whether the sample was
    // stored.
    EXPECT_EQ(avg.Results(1h).SampleCount, c.want) << c.name;
    EXPECT_EQ(helpers::IsZero(avg.FirstSampleTime()), c.want == 0) << c.name;
  }
}

TEST(AverageTest, AnOverfullWindowStartsAfresh) {
  testsupport::FakeClock clock;
  Average avg(kRetention, clock);
  const helpers::Time t = clock.Now();
  // All samples share one stamp, so none ages out and only the size limit acts.
  for (int i = 0; i < 3001; ++i) {
    avg.AddValue(2, t, {});
  }
  // 3000 is the limit; the 3001st sample was still appended.
  EXPECT_EQ(avg.Results(kRetention).SampleCount, 3001);
  // Size 3001 exceeds 3000, so this call clears everything before it appends the new sample.
  avg.AddValue(7, t + 1s, {});
  EXPECT_EQ(avg.Results(kRetention), (Result{.SampleCount = 1, .Average = 7, .Max = 7, .Min = 7}));
  EXPECT_EQ(avg.FirstSampleTime(), t + 1s);
}

TEST(AverageTest, ExtremesStartFromTheFloatLimits) {
  testsupport::FakeClock clock;
  Average avg(kRetention, clock);
  const float big = std::numeric_limits<float>::max();
  avg.AddValue(big, clock.Now(), {});
  avg.AddValue(-big, clock.Now(), {});
  const Result r = avg.Results(kRetention);
  EXPECT_EQ(r.Max, big);
  EXPECT_EQ(r.Min, -big);
  // The largest float and its negative replace the starting extremes, and their double sum is 0.
  EXPECT_EQ(r.Average, 0);
}

TEST(AverageTest, NewIsEmpty) {
  testsupport::FakeClock clock;
  const Average avg = New(kRetention, clock);
  EXPECT_TRUE(helpers::IsZero(avg.FirstSampleTime()));
  EXPECT_EQ(avg.Results(kRetention), Result{});
}

}  // namespace
}  // namespace average
