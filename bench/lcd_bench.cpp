// What a screen update costs: a full 240x320 RGBA frame converted into an in-memory 16-bit
// framebuffer through LCD::UpdateLCD (no snapshots), and for comparison the same frame drawn
// one pixel at a time through BGR565::Set. The display needs a frame a second and one per
// key press; the target is at least 2,000 frames per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "internal/hal/halLCD/halLCD.hpp"
#include "internal/logging/logging.hpp"
#include "internal/testsupport/memoryFramebuffer.hpp"

namespace {

class NoSnapshots final : public halLCD::configer {
 public:
  tpconfig::DebugConfig DebugSettings() const override { return {}; }
};

struct Frame {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(240 * 320 * 4);
  halLCD::Image img{.width = 240, .height = 320, .stride = 240 * 4, .rgba = nullptr};

  Frame() {
    std::mt19937 rng(1);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    img.rgba = bytes.data();
  }
};

void BM_UpdateLCD(benchmark::State& state) {
  logging::Logger log([](std::string_view) {}, platform::DefaultClock());
  NoSnapshots config;
  auto fb = std::make_unique<testsupport::MemoryFramebuffer>(240, 320, 480);
  auto& mem = fb->Bytes();
  halLCD::LCD lcd(log, config, halLCD::LCDOptions{.brightnessPath = "", .device = std::move(fb)});
  const Frame frame;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lcd.UpdateLCD(&frame.img, false));
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(mem.data());
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UpdateLCD);

void BM_SetPerPixel(benchmark::State& state) {
  testsupport::MemoryFramebuffer mem(240, 320, 480);
  const halLCD::BGR565 fb = mem.View();
  const Frame frame;
  for (auto _ : state) {
    const std::uint8_t* p = frame.img.rgba;
    for (int y = 0; y < 320; ++y) {
      for (int x = 0; x < 240; ++x, p += 4) fb.Set(x, y, {p[0], p[1], p[2], p[3]});
    }
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetPerPixel);

}  // namespace

BENCHMARK_MAIN();
