// What one index computation costs: the display feeds every snapshot through Update, which
// looks up the PM2.5 channel, evaluates the curve and classifies the stage.
#include <benchmark/benchmark.h>

#include "internal/aqi/aqi.hpp"
#include "internal/logging/logging.hpp"

namespace {

class FixedConfig final : public aqi::configer {
 public:
  explicit FixedConfig(std::string mode) { settings_.FitMode = std::move(mode); }
  tpconfig::AQIConfig AQISettings() const override { return settings_; }

 private:
  tpconfig::AQIConfig settings_;
};

// A snapshot with a handful of channels, PM2.5 among them.
tpsensor::SensorReadData snapshot() {
  tpsensor::SensorReadData d;
  for (const char* name : {"PM1", "PM2.5", "PM4", "PM10", "TEMP", "RH"}) {
    d.Data.push_back(tpsensor::Channel{.Name = name, .Value = 20});
  }
  return d;
}

void runUpdate(benchmark::State& state, const char* mode) {
  logging::Logger log([](std::string_view) {}, platform::DefaultClock());
  FixedConfig config(mode);
  aqi::Aqi calc(log, config);
  tpsensor::SensorReadData d = snapshot();
  float pm = 0;
  for (auto _ : state) {
    // Sweep the concentrations so the stage changes (and is logged) now and then.
    pm = pm > 520 ? -10 : pm + 0.37f;
    d.Data[1].Value = pm;
    calc.Update(d);
    benchmark::DoNotOptimize(calc.Value(aqi::Jurisdiction::CalOSHA));
  }
}

void BM_UpdateLinear(benchmark::State& state) {
  runUpdate(state, "linear");
}
BENCHMARK(BM_UpdateLinear);

void BM_UpdateSpline(benchmark::State& state) {
  runUpdate(state, "spline");
}
BENCHMARK(BM_UpdateSpline);

void BM_StageOf(benchmark::State& state) {
  float v = 0;
  for (auto _ : state) {
    v = v > 520 ? 0 : v + 0.7f;
    benchmark::DoNotOptimize(aqi::StageOf(aqi::Jurisdiction::CalOSHA, v));
  }
}
BENCHMARK(BM_StageOf);

}  // namespace

BENCHMARK_MAIN();
