// What the sensor manager costs per main-loop pass and per snapshot, for a head with six
// channels: UpdatedData (called by the display and data control on every pass), and Update
// with a new reading (the fold of the driver's information into the channel table, the
// snapshot for the statistics and the statistics themselves). The head drivers are stand-ins
// that report a new reading on every call, so the serial line is not measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/sensor/sensor.hpp"
#include "internal/sensor/sensorStats/sensorStats.hpp"
#include "internal/testsupport/fakeClock.hpp"

namespace {

using namespace std::chrono_literals;
namespace pb = halvorn::sensorhead;

const char* const kChannels[] = {"PM1", "PM2.5", "PM4", "PM10", "TEMP", "RH"};

class benchConfig final : public sensor::configer {
 public:
  benchConfig() {
    settings_.RetryCount = 5;
    // Rows for the six channels, as the sensor table gives them.
    for (const char* name : kChannels) {
      settings_.Specs[name] = tpconfig::SensorSpec{.DisplayName = std::string(name) + " display",
                                                   .Unit = tpsensor::SensorUnit::Unknown};
    }
  }
  void RegisterGetSensorSpanCallback(sensor::GetSensorSpanFn) override {}
  void RegisterSetSensorSpanCallback(sensor::SetSensorSpanFn) override {}
  tpconfig::SensorConfig SensorSettings() const override { return settings_; }
  void SetFanConfigOverride(const hvmsg::FanInfo&) override {}

 private:
  tpconfig::SensorConfig settings_;
};

class nullStater final : public sensor::sensorStater {
 public:
  void ProcessSensorData(std::span<const sensorStats::ChannelValue> values,
                         helpers::Time t) override {
    benchmark::DoNotOptimize(values.data());
    benchmark::DoNotOptimize(t);
  }
};

class nullStream final : public platform::ByteReader, public platform::ByteWriter {
 public:
  platform::IOResult Read(std::span<std::uint8_t>) override { return {0, platform::ErrEOF}; }
  platform::IOResult Write(std::span<const std::uint8_t> d) override { return {d.size(), {}}; }
};

// The information both stand-ins report; each reply carries a new reading.
struct headState {
  testsupport::FakeClock* clock = nullptr;
  bool framed = true;
  hvmv5::SensorHeadInfo legacy;
  hvmsg::SensorHeadInfo info;
  float value = 0.01f;

  void NewReading() {
    value = value > 0.5f ? 0.01f : value + 0.001f;
    const helpers::Time now = clock->Now();
    if (framed) {
      for (auto& [name, v] : info.Values) v = value;
      info.ConcUpdateTime = info.InfoUpdateTime = now;
    } else {
      for (auto& [name, ch] : legacy.Channels) ch.Concentration = value;
      legacy.ConcUpdateTime = legacy.InfoUpdateTime = now;
    }
  }
};

template <typename Base>
class standIn : public Base {
 public:
  explicit standIn(headState& s) : s_(s) {}
  void CancelAnyCalibration() override {}
  helpers::Time LastReceiveTime() const override { return {}; }
  sensor::PollResult Poll(platform::ByteWriter&) override { return {true, {}}; }
  sensor::ResponseResult ProcessResponse(platform::ByteReader&) override {
    s_.NewReading();
    return {true, true};
  }
  void SetDesiredFanSpeed(unsigned, bool) override {}
  void SetSpan(const std::string&, float) override {}
  sensor::CalibProgress ZeroCalibProgress() override { return {}; }
  bool ZeroCalibrate() override { return false; }

 protected:
  headState& s_;
};

class legacyStandIn final : public standIn<sensor::legacyHead> {
 public:
  using standIn::standIn;
  hvmv5::SensorHeadInfo Information() const override { return s_.legacy; }
};

class framedStandIn final : public standIn<sensor::framedHead> {
 public:
  using standIn::standIn;
  hvmsg::SensorHeadInfo Information() const override { return s_.info; }
  void RegisterFanSpeedCallback(hvmsg::OnFanSpeedUpdate) override {}
};

// A manager reading a six-channel head in the framed (or legacy) protocol, connected and
// with a first reading.
struct bench {
  // With realStatistics the readings go to the statistics the program uses (300 s window);
  // otherwise to a sink that keeps nothing.
  explicit bench(bool framed, bool realStatistics = false) {
    if (realStatistics) {
      stats_ = std::make_unique<sensorStats::SensorStats>(300s, clock_);
      statsSink_ = std::make_unique<sensor::StaterFor<sensorStats::SensorStats>>(*stats_);
    }
    head_.clock = &clock_;
    head_.framed = framed;
    pb::SensorInfo info;
    info.mutable_id()->set_type(pb::CUBIC_PM);
    info.mutable_id()->set_serial_number("PM-000123");
    info.set_display_name("PM head");
    for (const char* name : kChannels) {
      pb::ChannelInfo* c = info.add_channels();
      c->set_raw_name(name);
      c->set_display_name(name);
      c->set_type(pb::PM);
      c->set_unit(pb::MG_M3);
      c->set_decimal_places(3);
      head_.info.Values[name] = 0;
    }
    head_.info.Head = info;
    head_.info.Status = pb::SensorStatus{};
    head_.legacy.ProductType = "GAS6";
    head_.legacy.Version = "2.3";
    head_.legacy.NumChannels = 6;
    head_.legacy.Parameters = sensorhead::Parameters{.Gain = 1};
    for (const char* name : kChannels) head_.legacy.Channels[name].DecimalPoints = 2;
    if (framed) {
      head_.legacy.SupportedProtocols = {sensorhead::Protocol::HVMv5, sensorhead::Protocol::HVMsg};
    }

    sensor::Drivers drivers;
    drivers.Legacy = [this](const tpconfig::SensorConfig&) {
      return std::make_unique<legacyStandIn>(head_);
    };
    drivers.Framed = [this](helpers::Duration, helpers::Duration, helpers::Duration) {
      return std::make_unique<framedStandIn>(head_);
    };
    sensor::sensorStater& sink =
        statsSink_ ? *statsSink_ : static_cast<sensor::sensorStater&>(nullStats_);
    manager = sensor::New(log_, config_, stream_, stream_, sink, clock_, std::move(drivers));
    for (int i = 0; i < 4; ++i) Pass();
    const auto snap = manager->UpdatedData(true).first;
    if (snap.Err || snap.Data.size() != 6 || snap.IsLegacy == framed) {
      std::abort();  // the bench did not reach the state it measures
    }
  }

  void Pass() {
    manager->Update();
    clock_.Advance(1s);
  }

  testsupport::FakeClock clock_;
  logging::Logger log_{[](std::string_view) {}, clock_};
  benchConfig config_;
  nullStater nullStats_;
  std::unique_ptr<sensorStats::SensorStats> stats_;
  std::unique_ptr<sensor::StaterFor<sensorStats::SensorStats>> statsSink_;
  nullStream stream_;
  headState head_;
  std::unique_ptr<sensor::Sensor> manager;
};

void BM_UpdatedDataLook(benchmark::State& state) {
  bench b(true);
  for (auto _ : state) {
    auto snap = b.manager->UpdatedData(false);
    benchmark::DoNotOptimize(snap);
  }
}
BENCHMARK(BM_UpdatedDataLook);

void BM_UpdatedDataConsume(benchmark::State& state) {
  bench b(true);
  for (auto _ : state) {
    auto snap = b.manager->UpdatedData(true);
    benchmark::DoNotOptimize(snap);
  }
}
BENCHMARK(BM_UpdatedDataConsume);

// One main-loop pass that folds a new framed reading and feeds the statistics (a sink that
// keeps nothing).
void BM_UpdateNewReadingFramed(benchmark::State& state) {
  bench b(true);
  for (auto _ : state) b.Pass();
}
BENCHMARK(BM_UpdateNewReadingFramed);

void BM_UpdateNewReadingLegacy(benchmark::State& state) {
  bench b(false);
  for (auto _ : state) b.Pass();
}
BENCHMARK(BM_UpdateNewReadingLegacy);

// The same with the real statistics (300 s window, one reading a second), as in the program.
void BM_UpdateNewReadingFramedWithStatistics(benchmark::State& state) {
  bench b(true, true);
  for (auto _ : state) b.Pass();
}
BENCHMARK(BM_UpdateNewReadingFramedWithStatistics);

}  // namespace

BENCHMARK_MAIN();
