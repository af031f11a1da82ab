// Rendering a full 240 × 320 screen of a dozen widgets, as the display does once a second
// and after every button press.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "internal/ui/display/screens/widgets/infoBar/sampleScreen.hpp"
#include "internal/ui/toolkit/canvas.hpp"

namespace {

// The widgets change between renders as they do on the device: clock, battery, selection.
void BM_RenderScreen(benchmark::State& state) {
  toolkit::SetTheme(std::make_shared<infobar::sample::robotoTheme>());
  infobar::sample::Screen screen = infobar::sample::BuildScreen();
  toolkit::Canvas canvas({240, 320});
  canvas.SetContent(screen.root);
  int tick = 0;
  for (auto _ : state) {
    ++tick;
    screen.clock->SetText(tick % 2 ? "11:35" : "11:36");
    screen.battery->percentage = tick % 100;
    screen.list->Select(tick % 6);
    QImage image = canvas.Capture();
    benchmark::DoNotOptimize(image.constBits());
  }
  toolkit::SetTheme(nullptr);
}
BENCHMARK(BM_RenderScreen)->Unit(benchmark::kMicrosecond);

// The same screen with nothing changed.
void BM_RenderUnchangedScreen(benchmark::State& state) {
  toolkit::SetTheme(std::make_shared<infobar::sample::robotoTheme>());
  infobar::sample::Screen screen = infobar::sample::BuildScreen();
  toolkit::Canvas canvas({240, 320});
  canvas.SetContent(screen.root);
  for (auto _ : state) {
    QImage image = canvas.Capture();
    benchmark::DoNotOptimize(image.constBits());
  }
  toolkit::SetTheme(nullptr);
}
BENCHMARK(BM_RenderUnchangedScreen)->Unit(benchmark::kMicrosecond);

void BM_MeasureText(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(toolkit::MeasureText("Sensor Summary", 20, {.Bold = true}));
  }
}
BENCHMARK(BM_MeasureText);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
