// One UI tick of the display, as lumbra runs it once a second: display::Display::Update on the
// sensor summary with six channels whose values change at every tick, so the screen takes the
// new snapshot, re-renders and hands the image to the real LCD driver, which converts it into
// a 16-bit framebuffer in memory. The services around the display are the display tests'
// fakes (their configuration answers from memory, the real one from the database). The
// target is at most 2 ms per tick.
//
// For comparison, the same tick with a snapshot that never changes (the screen still paints
// afresh every tick); lcd_bench measures the framebuffer conversion alone. Each run builds
// its own display, as lumbra builds one.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

#include "internal/hal/halLCD/halLCD.hpp"
#include "internal/testsupport/memoryFramebuffer.hpp"
#include "internal/ui/display/display.hpp"
#include "internal/ui/display/displayTestSupport.hpp"

namespace {

using display::disptest::DisplayRig;
using display::disptest::M;
using tpsensor::SensorType;
using tpsensor::SensorUnit;

// The LCD driver without debug snapshots.
class NoSnapshots final : public halLCD::configer {
 public:
  tpconfig::DebugConfig DebugSettings() const override { return {}; }
};

// The real LCD driver on a framebuffer in memory, in the display's LCD role.
class MemoryLCD final : public display::lcdUpdater {
 public:
  explicit MemoryLCD(dbg::Logger& log)
      : lcd_(log, config_,
             halLCD::LCDOptions{
                 .brightnessPath = "",
                 .device = std::make_unique<testsupport::MemoryFramebuffer>(
                     halLCD::FileFramebuffer::kWidth, halLCD::FileFramebuffer::kHeight,
                     halLCD::FileFramebuffer::kStride)}) {}

  std::optional<halLCD::Encoded> UpdateLCD(const halLCD::Image* image, bool wantPNG) override {
    return lcd_.UpdateLCD(image, wantPNG);
  }

 private:
  NoSnapshots config_;
  halLCD::LCD lcd_;
};

// A channel and its spec row. The user has picked no units, so the values show in the
// standard units with the row's decimals.
struct ChannelRow {
  const char* name;
  SensorType type;
  SensorUnit unit;
  int decimals;
  float molecularWeight;
  float base;  // in ppm (gases) or µg/m³ (particulates), as a snapshot carries them
  float step;
};

constexpr std::array<ChannelRow, 6> kChannels{{
    {"CO", SensorType::Gas, SensorUnit::Ppm, 2, 28.01F, 1.20F, 0.01F},
    {"NO2", SensorType::Gas, SensorUnit::Ppm, 3, 46.01F, 0.040F, 0.001F},
    {"O3", SensorType::Gas, SensorUnit::Ppm, 3, 48.00F, 0.030F, 0.001F},
    {"SO2", SensorType::Gas, SensorUnit::Ppm, 3, 64.07F, 0.010F, 0.001F},
    {"PM2.5", SensorType::PM, SensorUnit::UgPerM3, 1, 0, 12.0F, 1.0F},
    {"PM10", SensorType::PM, SensorUnit::UgPerM3, 0, 0, 20.0F, 1.0F},
}};

// The display over the fakes with the real LCD driver, on the sensor summary.
struct Tick {
  DisplayRig rig;
  MemoryLCD lcd{rig.logger};
  std::unique_ptr<display::Display> display;
  int tick = 0;

  Tick() {
    rig.logger.SetLevel(logging::LogLevel::INFO);
    for (std::size_t i = 0; i < kChannels.size(); ++i) {
      const ChannelRow& row = kChannels[i];
      tpconfig::SensorSpec& spec = rig.config.sensor.Specs[row.name];
      spec.DisplayName = row.name;
      spec.DisplayOrder = static_cast<int>(i);
      spec.Type = row.type;
      spec.Unit = row.unit;
      spec.DecPlaces = row.decimals;
      spec.MolecularWeight = row.molecularWeight;
      tpsensor::Channel ch;
      ch.Name = row.name;
      ch.DisplayName = row.name;
      ch.Type = row.type;
      ch.DecimalPoints = row.decimals;
      rig.sensor.snapshot.Data.push_back(ch);
    }
    rig.sensor.snapshot.ProductType = "BENCH";
    rig.sensor.snapshot.SerialNumber = "B-0001";
    rig.sensor.snapshot.HeadName = "Bench head";

    display::Deps deps = rig.deps();
    display = std::make_unique<display::Display>(display::Deps{.logger = deps.logger,
                                                               .config = deps.config,
                                                               .backlight = deps.backlight,
                                                               .lcd = lcd,
                                                               .menu = deps.menu,
                                                               .storage = deps.storage,
                                                               .marker = deps.marker,
                                                               .exit = deps.exit,
                                                               .device = deps.device,
                                                               .clock = deps.clock});
    display->Init();
    display->InitsComplete();
    display->SetScreen("bench", M::SensorSummary);
  }

  // The next snapshot: one second later, every value moved on (with change, else the same
  // concentrations as before).
  void next(bool change) {
    rig.clock.Advance(std::chrono::seconds(1));
    if (!change) {
      return;
    }
    ++tick;
    for (std::size_t i = 0; i < kChannels.size(); ++i) {
      rig.sensor.snapshot.Data[i].Value =
          kChannels[i].base + kChannels[i].step * static_cast<float>(tick % 37);
    }
    rig.sensor.snapshot.ConcUpdateTime = rig.clock.Now();
  }
};

void run(benchmark::State& state, bool change) {
  Tick t;
  // Two ticks with new values first: the summary must show them.
  t.next(true);
  t.display->Update();
  const QImage before = t.display->LastImage().copy();
  t.next(true);
  t.display->Update();
  if (t.display->CurrentMode() != M::SensorSummary) {
    state.SkipWithError("the display left the sensor summary");
    return;
  }
  if (t.display->LastImage() == before) {
    state.SkipWithError("the summary did not change with the values");
    return;
  }
  for (auto _ : state) {
    t.next(change);
    t.display->Update();
  }
  if (t.display->CurrentMode() != M::SensorSummary) {
    state.SkipWithError("the display left the sensor summary");
  }
  state.counters["ticks/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DisplayTick(benchmark::State& state) {
  run(state, true);
}
BENCHMARK(BM_DisplayTick)->Unit(benchmark::kMicrosecond);

void BM_DisplayTickSameValues(benchmark::State& state) {
  run(state, false);
}
BENCHMARK(BM_DisplayTickSameValues)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
