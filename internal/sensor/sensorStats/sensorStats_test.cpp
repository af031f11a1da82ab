/*
 * Drives SensorStats through a fixture that advances a fake clock before each batch, so
 * consecutive batches are stamped one second apart. The cases check how samples combine, which
 * interval a query covers, what errored values and missing channels do, and that concurrent
 * feeding and reading keeps every copy consistent.
 */
#include "internal/sensor/sensorStats/sensorStats.hpp"
#include "internal/testsupport/fakeClock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace sensorStats {
namespace {

using namespace std::chrono_literals;
using sensorhead::SensorStatus;

constexpr helpers::Duration kRetention = 300s;

class SensorStatsTest : public ::testing::Test {
 protected:
  // Feeds one batch stamped with the clock's now, after advancing it by step.
  void feed(std::vector<ChannelValue> values, helpers::Duration step = 1s) {
    clock_.Advance(step);
    stats_->ProcessSensorData(values, clock_.Now());
  }

  testsupport::FakeClock clock_;
  // Declared after clock_ so that the clock exists when New binds its reference.
  std::unique_ptr<SensorStats> stats_ = New(kRetention, clock_);
};

TEST_F(SensorStatsTest, CombinesTheSamplesOfAChannel) {
  feed({{.Name = "NO2", .Concentration = 5, .Status = {.IsWarmingUp = true}},
        {.Name = "PM10", .Concentration = 40}});
  const helpers::Time first = clock_.Now();
  feed({{.Name = "NO2", .Concentration = 1}, {.Name = "PM10", .Concentration = 42}});
  feed({{.Name = "NO2", .Concentration = 3, .Status = {.IsZeroCalibration = true}},
        {.Name = "PM10", .Concentration = 44}});

  // NO2 got 5, 1 and 3, giving average 3, max 5 and min 1; the status holds both flags the samples
  // carried.
  const ChannelStats want{
      .FirstSampTime = first,
      .Stats = {.SampleCount = 3,
                .Average = 3,
                .Max = 5,
                .Min = 1,
                .Status = {.IsWarmingUp = true, .IsZeroCalibration = true}},
  };
  EXPECT_EQ(stats_->CurrentStats("NO2", 0s), want);
  EXPECT_EQ(stats_->CurrentStats("PM10", 0s).Stats,
            (average::Result{.SampleCount = 3, .Average = 42, .Max = 44, .Min = 40}));
  // 1500 ms reaches back over the last two batches only, one second apart: values 1 and 3 give
  // average 2, and the warm-up flag of the first sample drops out.
  EXPECT_EQ(stats_->CurrentStats("NO2", 1500ms).Stats,
            (average::Result{.SampleCount = 2,
                             .Average = 2,
                             .Max = 3,
                             .Min = 1,
                             .Status = {.IsZeroCalibration = true}}));
}

TEST_F(SensorStatsTest, IntervalZeroIsTheWholeRetention) {
  // Values 0 to 399 at one per second; a 300 s retention leaves 300 samples, so the whole window's
  // minimum is 100, 60 s keeps 340 to 399 and 1 s only 399.
  for (int i = 0; i < 400; ++i) {
    feed({{.Name = "CO", .Concentration = static_cast<float>(i)}});
  }
  const struct {
    helpers::Duration interval;
    int count;
    float min;
  } cases[] = {
      {60s, 60, 340},
      {0s, 300, 100},
      {kRetention, 300, 100},
      {1s, 1, 399},
  };
  for (const auto& c : cases) {
    const ChannelStats got = stats_->CurrentStats("CO", c.interval);
    EXPECT_EQ(got.Stats.SampleCount, c.count) << helpers::FormatDuration(c.interval);
    EXPECT_EQ(got.Stats.Min, c.min) << helpers::FormatDuration(c.interval);
    EXPECT_EQ(got.Stats.Max, 399) << helpers::FormatDuration(c.interval);
    // Whatever interval is asked, the oldest sample held lies exactly one retention before now.
    EXPECT_EQ(got.FirstSampTime, clock_.Now() - kRetention);
  }
}

TEST_F(SensorStatsTest, ValuesWithAnErrorKeepTheChannelButAreNotRecorded) {
  const helpers::Error noValues = helpers::Error::New("No values from head yet");
  feed({{.Name = "O3", .Concentration = 0.5f}});
  const helpers::Time first = clock_.Now();
  // These values carry an error, so the 99s never enter the window and the first sample time stays
  // at the first batch.
  feed({{.Name = "O3", .Concentration = 99, .Err = noValues}});
  feed({{.Name = "O3", .Concentration = 99, .Status = {.IsSensorFailed = true}, .Err = noValues}});

  EXPECT_EQ(stats_->CurrentStats("O3", 0s),
            (ChannelStats{.FirstSampTime = first,
                          .Stats = {.SampleCount = 1, .Average = 0.5f, .Max = 0.5f, .Min = 0.5f}}));

  // A channel that has only ever had errors exists but has no figures.
  feed({{.Name = "O3", .Concentration = 1}, {.Name = "SO2", .Err = noValues}});
  // A channel with only errors compares equal to a default ChannelStats: zero time and empty
  // figures.
  EXPECT_EQ(stats_->CurrentStats("SO2", 0s), ChannelStats{});
  EXPECT_EQ(stats_->CurrentStats("O3", 0s).Stats.SampleCount, 2);
}

TEST_F(SensorStatsTest, AChannelMissingFromABatchLosesItsHistory) {
  feed({{.Name = "NO2", .Concentration = 5}, {.Name = "CO", .Concentration = 1}});
  feed({{.Name = "NO2", .Concentration = 6}, {.Name = "CO", .Concentration = 2}});
  // The time of the first of the two batches.
  const helpers::Time coFirst = clock_.Now() - 1s;

  feed({{.Name = "CO", .Concentration = 3}});
  // NO2 was left out of the last batch, so its history is gone; this query recreates it empty.
  EXPECT_EQ(stats_->CurrentStats("NO2", 0s), ChannelStats{});
  EXPECT_EQ(stats_->CurrentStats("CO", 0s).FirstSampTime, coFirst);

  feed({{.Name = "NO2", .Concentration = 7}, {.Name = "CO", .Concentration = 4}});
  // NO2 starts over with the one sample of this batch.
  EXPECT_EQ(stats_->CurrentStats("NO2", 0s),
            (ChannelStats{.FirstSampTime = clock_.Now(),
                          .Stats = {.SampleCount = 1, .Average = 7, .Max = 7, .Min = 7}}));
  EXPECT_EQ(stats_->CurrentStats("CO", 0s).Stats.SampleCount, 4);

  // An empty batch empties the table.
  feed({});
  // An empty batch marks nothing, so every entry is erased.
  EXPECT_EQ(stats_->CurrentStats("CO", 0s), ChannelStats{});
}

TEST_F(SensorStatsTest, ANameNeverFedHasNoStatistics) {
  EXPECT_EQ(stats_->CurrentStats("H2S", 60s), ChannelStats{});
  // The entry the query made is an ordinary, empty channel once a batch names it.
  feed({{.Name = "H2S", .Concentration = 2}});
  EXPECT_EQ(stats_->CurrentStats("H2S", 60s).Stats.SampleCount, 1);
}

// The main loop feeds while the UI thread and the export read (and add entries); run under
// the sanitizers this catches unguarded access, and every copy read must be consistent.
TEST(SensorStatsConcurrencyTest, FeedAndReadFromSeveralThreads) {
  testsupport::FakeClock clock;
  SensorStats stats(kRetention, clock);
  const std::vector<std::string> names = {"CO", "NO2", "O3", "SO2", "PM2.5", "PM10"};
  constexpr int kBatches = 2000;

  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  // A copy is inconsistent when its count lies outside 0 to 301, when min, average and max are out
  // of order, or when samples exist with a zero first time.
  auto reader = [&](std::vector<std::string> asked) {
    while (!done.load()) {
      for (const auto& name : asked) {
        for (const helpers::Duration interval : {0s, 60s}) {
          const ChannelStats got = stats.CurrentStats(name, interval);
          const average::Result& r = got.Stats;
          if (r.SampleCount < 0 || r.SampleCount > 301 ||
              (r.SampleCount > 0 && (r.Min > r.Average || r.Average > r.Max)) ||
              (r.SampleCount > 0 && helpers::IsZero(got.FirstSampTime))) {
            ++bad;
          }
        }
      }
    }
  };
  std::vector<std::jthread> readers;
  readers.emplace_back(reader, names);
  // The unknown name makes this reader add entries that the next batch erases, so inserts and
  // erases race with feeding.
  readers.emplace_back(reader, std::vector<std::string>{"PM10", "unknown", "CO"});

  std::vector<ChannelValue> batch(names.size());
  for (int i = 0; i < kBatches; ++i) {
    for (std::size_t c = 0; c < names.size(); ++c) {
      // Channel c gets i + c, so after the last batch its maximum is kBatches - 1 + c.
      batch[c] = ChannelValue{.Name = names[c], .Concentration = static_cast<float>(i + c)};
    }
    clock.Advance(1s);
    stats.ProcessSensorData(batch, clock.Now());
  }
  done = true;
  // Destroying the jthreads joins them; done was set first so their loops end.
  readers.clear();

  EXPECT_EQ(bad.load(), 0);
  for (std::size_t c = 0; c < names.size(); ++c) {
    // 2000 batches one second apart fill the 300 s retention, leaving 300 samples per channel.
    EXPECT_EQ(stats.CurrentStats(names[c], 0s).Stats.SampleCount, 300) << names[c];
    EXPECT_EQ(stats.CurrentStats(names[c], 0s).Stats.Max, kBatches - 1 + c) << names[c];
  }
}

}  // namespace
}  // namespace sensorStats
