// What a log call costs: below the threshold nothing is formatted, so the call is a load
// and a compare whatever its arguments; above it the whole line is built and handed over.
#include <benchmark/benchmark.h>

#include "internal/logging/logging.hpp"

namespace {

struct Reading {
  std::string String() const { return "{ Name: 'CO2', Value: 412.500000 }"; }
};

void BM_DebugBelowThreshold(benchmark::State& state) {
  logging::Logger log([](std::string_view) {}, platform::DefaultClock());
  const std::string channel = "PM2.5";
  for (auto _ : state) {
    log.Debug("Head reply for", channel, 42, 17.25f, Reading{});
  }
}
BENCHMARK(BM_DebugBelowThreshold);

void BM_ConditionalNotEnabled(benchmark::State& state) {
  logging::Logger log([](std::string_view) {}, platform::DefaultClock());
  log.SetConditional("a");
  for (auto _ : state) {
    log.Conditional("cC", "Frame", 42, 17.25f, Reading{});
  }
}
BENCHMARK(BM_ConditionalNotEnabled);

// The whole line built and handed over; a channel name holding control characters is escaped.
void BM_InfoWritten(benchmark::State& state, const std::string& channel) {
  std::size_t bytes = 0;
  logging::Logger log([&](std::string_view line) { bytes += line.size(); },
                      platform::DefaultClock());
  for (auto _ : state) {
    log.Info("Head reply for", channel, 42, 17.25f, Reading{});
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK_CAPTURE(BM_InfoWritten, plain, std::string("PM2.5"));
BENCHMARK_CAPTURE(BM_InfoWritten, controls, std::string("PM\x1b[2J\r\nFORGED level=error msg=x"));

}  // namespace

BENCHMARK_MAIN();
