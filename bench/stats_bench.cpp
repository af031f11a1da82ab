// What the rolling statistics cost: one batch of a six-channel head fed into a table whose
// windows are full (300 samples each, one a second), and one read of a channel's figures
// over the whole window and over the last minute.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "internal/sensor/sensorStats/sensorStats.hpp"
#include "internal/testsupport/fakeClock.hpp"

namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kChannels = {"CO", "NO2", "O3", "SO2", "PM2.5", "PM10"};

std::vector<sensorStats::ChannelValue> batch(int i) {
  std::vector<sensorStats::ChannelValue> values;
  for (std::size_t c = 0; c < kChannels.size(); ++c) {
    values.push_back({.Name = kChannels[c], .Concentration = static_cast<float>(i % 50 + c)});
  }
  return values;
}

// A table fed once a second for longer than its retention.
void fill(sensorStats::SensorStats& stats, testsupport::FakeClock& clock) {
  for (int i = 0; i < 400; ++i) {
    clock.Advance(1s);
    stats.ProcessSensorData(batch(i), clock.Now());
  }
}

void BM_FeedSixChannels(benchmark::State& state) {
  testsupport::FakeClock clock;
  sensorStats::SensorStats stats(300s, clock);
  fill(stats, clock);
  const auto values = batch(7);
  for (auto _ : state) {
    clock.Advance(1s);  // each batch ages the oldest sample out, as in the running system
    stats.ProcessSensorData(values, clock.Now());
  }
}
BENCHMARK(BM_FeedSixChannels);

void BM_CurrentStats(benchmark::State& state) {
  testsupport::FakeClock clock;
  sensorStats::SensorStats stats(300s, clock);
  fill(stats, clock);
  const helpers::Duration interval = std::chrono::seconds{state.range(0)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(stats.CurrentStats("PM2.5", interval));
  }
}
BENCHMARK(BM_CurrentStats)->Arg(0)->Arg(60);

}  // namespace

BENCHMARK_MAIN();
