// The two export files written from 500,000 one-channel sensor-log rows (one line each in
// the CSV file, one element each in the cloud file), with the process's peak resident size
// (getrusage ru_maxrss) after the run. The rows are made one at a time as the writer asks
// for them, as the store hands them over, so the figure is the writer's own footprint.
// The peak is the process's: run one benchmark per process (--benchmark_filter) for a
// figure of that writer alone.
//
// The files go to a fresh directory under the system's temporary directory (TMPDIR).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "internal/dataControl/exportFiles.hpp"
#include "internal/logging/logging.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 500000;

double PeakRSSMiB() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// kRows rows of one channel, one per minute, made as they are asked for.
helpers::Error Rows(const dataControl::exportRowVisitor& visit) {
  tphalStorage::DBSensorLogRecord row;
  row.Utctime = helpers::Time{std::chrono::seconds{1'700'000'000}};
  row.TimezoneOffset = 780;
  row.LocationID = 1;
  row.SensorName = "NO2";
  for (int i = 0; i < kRows; ++i) {
    row.ID = i + 1;
    row.Utctime += std::chrono::minutes{1};
    row.SensorValue = static_cast<float>(i % 1000) * 0.0137f;
    row.SensorStatus.clear();
    if (i % 50 == 0) row.SensorStatus.push_back('w');
    if (!visit(row)) {
      break;
    }
  }
  return {};
}

template <dataControl::exportFileResult (*Export)(const dataControl::exportFileContext&,
                                                  const dataControl::exportRowSource&)>
void BM_Export(benchmark::State& state) {
  const fs::path dir =
      fs::temp_directory_path() / ("kestle_export_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  logging::Logger log;
  dataControl::exportFileContext ctx;
  ctx.logger = &log;
  ctx.folder = dir.string();
  ctx.serial = "BENCH01";
  ctx.now = helpers::Time{std::chrono::seconds{1'700'000'000}};
  ctx.specs["NO2"].Unit = tpsensor::SensorUnit::Ppb;
  ctx.specs["NO2"].DecPlaces = 1;

  const dataControl::exportRowSource rows = [](const dataControl::exportRowVisitor& visit) {
    return Rows(visit);
  };
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    const dataControl::exportFileResult res = Export(ctx, rows);
    if (res.err) {
      state.SkipWithError(res.err.Message().c_str());
      break;
    }
    bytes = fs::file_size(res.path);
    fs::remove(res.path);
  }
  fs::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["file_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = PeakRSSMiB();
}

BENCHMARK_TEMPLATE(BM_Export, dataControl::exportCSV)
    ->Name("ExportCSV/500000")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_TEMPLATE(BM_Export, dataControl::exportCloud)
    ->Name("ExportCloud/500000")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
