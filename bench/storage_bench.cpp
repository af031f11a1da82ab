// The SQLite store's two heavy paths: a logging pass of six channels (one transaction, one
// synchronous commit) and an export read of 500,000 sensor-log rows, with the memory the
// records take (heap in use while they are held, from the allocator's own figures).
//
// The database lives in a fresh directory under the system's temporary directory (TMPDIR):
// point TMPDIR at the file system to be measured.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "internal/hal/halStorage/halStorage.hpp"
#include "internal/logging/logging.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 500000;
const helpers::Time kStart{std::chrono::seconds{1'700'000'000}};

class BenchConfig final : public halStorage::configer {
 public:
  explicit BenchConfig(std::string path) { db_.DBFileLocation = std::move(path); }
  tpconfig::DatabaseConfig DatabaseSettings() const override { return db_; }
  void RegisterHalStorage(tpconfig::HalStorageForConfiger*) override {}
  std::string UserConfigStr(const std::string&) override { return "3"; }

 private:
  tpconfig::DatabaseConfig db_;
};

// A store on a database file of its own, removed with it.
struct BenchStore {
  explicit BenchStore(const std::string& name)
      : dir(fs::temp_directory_path() / ("kestle_storage_bench_" + std::to_string(::getpid()))),
        config((fs::create_directories(dir), (dir / name).string())),
        log([](std::string_view) {}, platform::DefaultClock()),
        store(log, config) {
    log.SetLevel(logging::LogLevel::WARN);
    if (auto err = store.Init()) {
      throw std::runtime_error(err.Message());
    }
  }
  ~BenchStore() {
    (void)store.Close();
    fs::remove_all(dir);
  }

  fs::path dir;
  BenchConfig config;
  logging::Logger log;
  halStorage::Storage store;
};

std::vector<tpsensor::Channel> channels(int n) {
  static const char* kNames[] = {"NO2", "O3", "CO", "PM2.5", "PM10", "VOC"};
  std::vector<tpsensor::Channel> out(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    out[static_cast<std::size_t>(i)].Name = kNames[i % 6];
    out[static_cast<std::size_t>(i)].Value = 0.25f * static_cast<float>(i);
    out[static_cast<std::size_t>(i)].Status.IsSensorAging = i % 5 == 0;
  }
  return out;
}

std::size_t heapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

void BM_LoggingPass6Channels(benchmark::State& state) {
  BenchStore b("pass.sl3");
  const auto pass = channels(6);
  helpers::Time t = kStart;
  for (auto _ : state) {
    if (auto err = b.store.LogSensorData(t, pass)) {
      state.SkipWithError(err.Message().c_str());
      break;
    }
    t += std::chrono::seconds{60};
  }
  state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_LoggingPass6Channels)->Unit(benchmark::kMicrosecond);

// One database of 500,000 rows (1,000-row passes, one a second), shared by the reads.
BenchStore& bigStore() {
  static std::unique_ptr<BenchStore> b = [] {
    auto s = std::make_unique<BenchStore>("big.sl3");
    const auto pass = channels(1000);
    for (int i = 0; i < kRows / 1000; ++i) {
      if (auto err = s->store.LogSensorData(kStart + std::chrono::seconds{i}, pass)) {
        throw std::runtime_error(err.Message());
      }
    }
    return s;
  }();
  return *b;
}

void readAll(benchmark::State& state, bool withKsuid) {
  BenchStore& b = bigStore();
  std::size_t bytes = 0;
  std::size_t count = 0;
  for (auto _ : state) {
    const std::size_t before = heapInUse();
    auto read = b.store.ReadSensorLogs({.MaxRows = 0, .WithKsuid = withKsuid});
    if (!read) {
      state.SkipWithError(read.error().Message().c_str());
      break;
    }
    bytes = heapInUse() - before;
    count = read->Records.size();
    benchmark::DoNotOptimize(read->Records.data());
  }
  state.counters["rows"] = static_cast<double>(count);
  state.counters["records_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["bytes_per_row"] = count ? static_cast<double>(bytes) / count : 0;
  state.counters["sizeof_record"] = sizeof(tphalStorage::DBSensorLogRecord);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

void BM_ReadSensorLogs500k(benchmark::State& state) {
  readAll(state, false);
}
BENCHMARK(BM_ReadSensorLogs500k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadSensorLogs500kWithKsuid(benchmark::State& state) {
  readAll(state, true);
}
BENCHMARK(BM_ReadSensorLogs500kWithKsuid)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rows handed over one at a time and not kept.
void BM_ForEachSensorLog500k(benchmark::State& state) {
  BenchStore& b = bigStore();
  std::size_t peak = 0;
  int rows = 0;
  for (auto _ : state) {
    const std::size_t before = heapInUse();
    double sum = 0;
    auto stats = b.store.ForEachSensorLog({.MaxRows = 0}, [&](tphalStorage::DBSensorLogRecord& r) {
      sum += r.SensorValue;
      return true;
    });
    if (!stats) {
      state.SkipWithError(stats.error().Message().c_str());
      break;
    }
    peak = heapInUse() - before;
    rows = stats->Rows;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["rows"] = rows;
  state.counters["retained_MB"] = static_cast<double>(peak) / 1e6;
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ForEachSensorLog500k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
