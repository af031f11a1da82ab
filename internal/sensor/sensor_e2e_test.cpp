// End-to-end runs of the sensor manager against the simulated head: the simulator answers
// on a pseudo-terminal, the manager drives the real head drivers through the real serial
// port, one Update per 10 ms pass, and feeds the real statistics.
//
// Time: the drivers and the line run in real time with short intervals (their waits are
// real waits on the line), while the manager's own long rules are reached by moving the
// test clock forward (jumpClock). Every wait for the head is bounded by a generous limit
// and ends as soon as the data it waits for has arrived; nothing asserts on elapsed time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/platform/clock.hpp"
#include "internal/sensor/sensor.hpp"
#include "internal/sensor/sensorStats/sensorStats.hpp"
#include "internal/sensor/sensorTestSupport.hpp"
#include "tools/headsim/simulator.hpp"
#include "tools/headsim/testSupport.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace sensor {
namespace {

using testing::kRetryCount;

using namespace std::chrono_literals;
using headsim::Protocol;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using tpsensor::SensorType;
using tpsensor::SensorUnit;
using ZS = ZeroCalibrationState;
using steady = std::chrono::steady_clock;

constexpr helpers::Duration kPollInterval = 50ms;
constexpr helpers::Duration kResponseTimeout = 250ms;
// The legacy driver's re-identification interval with these settings: the larger of
// 5 × 250 ms and 2 × 1 s.
constexpr helpers::Duration kIdentifyInterval = 2s;
constexpr auto kLoopPause = 10ms;
// The longest a test waits for the head to reach a state.
constexpr helpers::Duration kLimit = 20s;

// Real time that a test can move forward. The drivers' waits are real waits; Jump adds to
// both readings, so the manager's long rules (and the drivers' intervals) pass at once.
class jumpClock final : public platform::Clock {
 public:
  platform::SteadyTime Steady() const override { return steady::now() + offset(); }
  helpers::Time Now() const override {
    return std::chrono::time_point_cast<helpers::Duration>(std::chrono::system_clock::now()) +
           offset();
  }
  bool SleepFor(std::chrono::nanoseconds d, std::stop_token stop = {}) override {
    return platform::DefaultClock().SleepFor(d, std::move(stop));
  }
  void Jump(helpers::Duration d) { offset_ += d.count(); }

 private:
  helpers::Duration offset() const { return helpers::Duration{offset_.load()}; }
  std::atomic<std::int64_t> offset_{0};
};

class testConfig final : public configer {
 public:
  void RegisterGetSensorSpanCallback(GetSensorSpanFn) override {}
  void RegisterSetSensorSpanCallback(SetSensorSpanFn) override {}
  tpconfig::SensorConfig SensorSettings() const override {
    std::lock_guard lock(m_);
    return settings;
  }
  void SetFanConfigOverride(const hvmsg::FanInfo& fan) override {
    std::lock_guard lock(m_);
    fan_ = fan;
  }
  hvmsg::FanInfo Fan() const {
    std::lock_guard lock(m_);
    return fan_;
  }

  tpconfig::SensorConfig settings;

 private:
  mutable std::mutex m_;
  hvmsg::FanInfo fan_;
};

// ---- Simulated heads ----

using headsim::testsupport::NamedChannel;

// A legacy head with three gas channels; NO2 is reported in ppb (the legacy protocol
// carries no unit).
constexpr float kNO2Ppb = 21;
headsim::Profile gasHead() {
  using headsim::ValueSource;
  headsim::Profile p = headsim::testsupport::GasHead();
  const auto gas = headsim::ChannelType::GAS;
  const auto ppm = headsim::SensorUnit::PPM;
  p.Channels = {NamedChannel("CO2", ValueSource::Ramp(410, 1, std::nullopt, false), 0, gas, ppm),
                NamedChannel("CO", ValueSource::List({1, 2, 3, 4}), 1, gas, ppm),
                NamedChannel("NO2", ValueSource::Constant(kNO2Ppb), 0, gas, ppm)};
  p.Params.Gain = 1;
  p.ZeroCalibration = 600ms;
  return p;
}

// A particle head speaking both protocols, values in mg/m³, with a settable fan.
constexpr float kPM4 = 0.012f;
constexpr float kPM10 = 0.018f;
headsim::Profile pmHead(headsim::SensorType type = headsim::SensorType::CUBIC_PM) {
  using headsim::ValueSource;
  headsim::Profile p = headsim::testsupport::ParticleHead(type);
  const auto pm = headsim::ChannelType::PM;
  const auto mg = headsim::SensorUnit::MG_M3;
  p.Channels = {NamedChannel("PM1", ValueSource::List({0.004, 0.005}), 3, pm, mg),
                NamedChannel("PM2.5", ValueSource::List({0.008, 0.009}), 3, pm, mg),
                NamedChannel("PM4", ValueSource::Constant(kPM4), 3, pm, mg),
                NamedChannel("PM10", ValueSource::Constant(kPM10), 3, pm, mg)};
  p.ZeroCalibration = 600ms;
  return p;
}

bool awaitingValues(const tpsensor::SensorReadData& d) {
  return !d.Err && !d.Data.empty() && std::all_of(d.Data.begin(), d.Data.end(), [](const auto& c) {
    return helpers::Is(c.Error, tpsensor::ErrNoValuesYet);
  });
}

// ---- The bench: simulator, serial port, statistics, manager ----

class SensorE2E : public ::testing::Test {
 protected:
  SensorE2E() {
    auto& s = config_.settings;
    s.PollInterval = kPollInterval;
    s.ResponseTimeout = kResponseTimeout;
    s.RetryCount = kRetryCount;
  }

  void TearDown() override {
    EXPECT_FALSE(bench_.Stop());
    EXPECT_THAT(bench_.ErrorLines(), IsEmpty());
  }

  void Start(headsim::Profile profile) {
    const helpers::Error err = bench_.Start(std::move(profile));
    ASSERT_FALSE(err) << err.Message();
    sensor_ = New(bench_.Log, config_, bench_.Port(), statsSink_, clock_);
  }

  // One main-loop pass; the display's view of it (consuming) when asked.
  void Pass() {
    sensor_->Update();
    const auto [snap, headChanged] = sensor_->UpdatedData(consume_);
    headChanges_ += headChanged ? 1 : 0;
    if (awaitingValues(snap)) ++passesAwaitingValues_;
    if (each_) each_(snap);
    std::this_thread::sleep_for(kLoopPause);
  }

  // Runs passes until done() holds on the snapshot or the limit has passed.
  bool RunUntil(const std::function<bool(const tpsensor::SensorReadData&)>& done,
                helpers::Duration limit = kLimit) {
    const auto end = steady::now() + limit;
    for (;;) {
      if (done(Snapshot())) return true;
      if (steady::now() >= end) return false;
      Pass();
    }
  }

  // Runs until n more new readings have reached the snapshot.
  bool RunUntilData(int n, helpers::Duration limit = kLimit) {
    helpers::Time last = Snapshot().ConcUpdateTime;
    int seen = 0;
    return RunUntil(
        [&](const tpsensor::SensorReadData& d) {
          if (!d.Err && d.ConcUpdateTime != last) {
            last = d.ConcUpdateTime;
            ++seen;
          }
          return seen >= n;
        },
        limit);
  }

  tpsensor::SensorReadData Snapshot() { return sensor_->UpdatedData(false).first; }

  std::vector<std::string> Commands(std::size_t from = 0) const { return bench_.Commands(from); }
  std::size_t Mark() const { return bench_.Mark(); }
  int Count(std::string_view text) const {
    const auto m = bench_.Sink.Messages();
    return static_cast<int>(std::count_if(m.begin(), m.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }

  std::string Trace() const { return bench_.Trace(); }

  jumpClock clock_;
  headsim::testsupport::Bench bench_{clock_};
  testConfig config_;
  sensorStats::SensorStats stats_{300s, clock_};
  StaterFor<sensorStats::SensorStats> statsSink_{stats_};
  std::unique_ptr<Sensor> sensor_;

  bool consume_ = true;
  int headChanges_ = 0;
  int passesAwaitingValues_ = 0;
  std::function<void(const tpsensor::SensorReadData&)> each_;
};

// ---- Snapshots ----

TEST_F(SensorE2E, LegacyHeadSnapshot) {
  config_.settings.Specs["NO2"] =
      tpconfig::SensorSpec{.DisplayName = "Nitrogen dioxide", .Unit = SensorUnit::Ppb};
  config_.settings.Specs["CO2"].DecPlaces = 1;
  Start(gasHead());

  auto snap = Snapshot();
  EXPECT_TRUE(helpers::Is(snap.Err, tpsensor::ErrSensorNotConnected));
  EXPECT_TRUE(snap.Data.empty());
  EXPECT_FALSE(sensor_->StartZeroCalibration());

  ASSERT_TRUE(RunUntilData(3)) << Trace();
  // The channels were known some passes before the first reading.
  EXPECT_GT(passesAwaitingValues_, 0) << Trace();
  EXPECT_EQ(headChanges_, 1);

  snap = Snapshot();
  ASSERT_FALSE(snap.Err);
  EXPECT_EQ(sensor_->CommsStatus(), CommsState::ReceivingData);
  EXPECT_TRUE(snap.IsLegacy);
  EXPECT_EQ(snap.ProductType, "GAS3");
  EXPECT_EQ(snap.FWVersion, "2.3");
  EXPECT_EQ(snap.SerialNumber, "");
  ASSERT_THAT(testing::ChannelNames(snap), ElementsAre("CO", "CO2", "NO2")) << Trace();
  const auto& co = snap.Data[0];
  const auto& co2 = snap.Data[1];
  const auto& no2 = snap.Data[2];
  EXPECT_EQ(co.DisplayName, "CO");
  EXPECT_EQ(co.Type, SensorType::Gas);
  EXPECT_EQ(co.DecimalPoints, 1);
  EXPECT_THAT((std::vector<float>{1, 2, 3, 4}), Contains(co.Value));
  EXPECT_GE(co2.Value, 410);
  EXPECT_EQ(co2.DecimalPoints, 1);
  EXPECT_EQ(no2.DisplayName, "Nitrogen dioxide");
  EXPECT_FLOAT_EQ(no2.Value, kNO2Ppb / 1000);
  EXPECT_EQ(no2.DecimalPoints, 3);
  for (const auto& ch : snap.Data) {
    EXPECT_FALSE(ch.Error) << ch.Name;
    EXPECT_EQ(ch.UserSpanInfo.Gain, 1) << ch.Name;  // the head's parameter block
  }
  // The statistics hold the normalised readings.
  const auto no2Stats = stats_.CurrentStats("NO2", 0s);
  EXPECT_GE(no2Stats.Stats.SampleCount, 3);
  EXPECT_FLOAT_EQ(no2Stats.Stats.Average, kNO2Ppb / 1000);
  // A legacy-only head is never asked in the framed protocol.
  EXPECT_THAT(Commands(), Not(Contains("GET_SENSOR_INFORMATION")));
  EXPECT_EQ(Count("Communicating with Sensorhead using HVMsg protocol"), 0);
}

TEST_F(SensorE2E, FramedHeadSnapshotAfterTheProtocolSwitch) {
  config_.settings.Specs["PM10"] = tpconfig::SensorSpec{.DisplayName = "Coarse"};
  Start(pmHead());
  ASSERT_TRUE(RunUntilData(3)) << Trace();
  EXPECT_GT(passesAwaitingValues_, 0) << Trace();

  const auto c = Commands();
  ASSERT_GE(c.size(), 5u);
  EXPECT_EQ(c[0], "SupportedProtocolRequest");
  const auto framed = std::find(c.begin(), c.end(), "GET_SENSOR_INFORMATION");
  ASSERT_NE(framed, c.end()) << Trace();
  EXPECT_THAT(std::vector<std::string>(framed, framed + 4),
              ElementsAre("GET_SENSOR_INFORMATION", "GET_CONFIGURATION", "GET_CALIBRATION_PARAM",
                          "GET_DATA"));
  EXPECT_EQ(Count("Communicating with Sensorhead using HVMsg protocol"), 1);

  const auto snap = Snapshot();
  ASSERT_FALSE(snap.Err);
  EXPECT_FALSE(snap.IsLegacy);
  EXPECT_EQ(snap.ProductType, "CUBIC_PM");
  EXPECT_EQ(snap.SerialNumber, "PM-000123");
  EXPECT_EQ(snap.HeadName, "PM head");
  EXPECT_EQ(snap.FWVersion, "v0.4.7");
  EXPECT_EQ(snap.Fan, (hvmsg::FanInfo{true, true, 100, true}));
  // The head's fan report reached the configuration's override.
  EXPECT_TRUE(config_.Fan().InfoKnown);
  EXPECT_TRUE(config_.Fan().HasFan);
  EXPECT_EQ(config_.Fan().SpeedHz, 100u);
  ASSERT_THAT(testing::ChannelNames(snap), ElementsAre("PM1", "PM10", "PM2.5", "PM4"));
  for (const auto& ch : snap.Data) {
    EXPECT_EQ(ch.Type, SensorType::PM) << ch.Name;
    EXPECT_EQ(ch.DecimalPoints, 0) << ch.Name;  // 3 decimals in mg/m³
    EXPECT_FALSE(ch.Error) << ch.Name;
    EXPECT_EQ(ch.UserSpanInfo, (tpsensor::SpanInfo{1, 0})) << ch.Name;
  }
  EXPECT_EQ(snap.Data[1].DisplayName, "Coarse");
  EXPECT_EQ(snap.Data[3].DisplayName, "PM4");
  EXPECT_THAT((std::vector<float>{4, 5}), Contains(snap.Data[0].Value));
  EXPECT_FLOAT_EQ(snap.Data[1].Value, kPM10 * 1000);
  EXPECT_FLOAT_EQ(snap.Data[3].Value, kPM4 * 1000);
  EXPECT_FLOAT_EQ(stats_.CurrentStats("PM4", 0s).Stats.Average, kPM4 * 1000);
}

// ---- The head's texts in the log ----

// A sensor head is a plug-in part: its serial number, names and channel names are outside
// texts. Holding ESC, CR, LF, BEL, DEL and U+009B, they reach the log quoted in every line
// the manager writes, at debug level with the protocol letters on; none forges a line.
struct textsCase {
  const char* name;
  headsim::Profile (*profile)();
};

class SensorHeadTexts : public SensorE2E, public ::testing::WithParamInterface<textsCase> {};

TEST_P(SensorHeadTexts, ReachTheLogQuoted) {
  bench_.Log.SetLevel(logging::LogLevel::DEBUG);
  bench_.Log.SetConditional("cCfz");
  Start(GetParam().profile());
  ASSERT_TRUE(RunUntilData(3)) << Trace();
  EXPECT_EQ(Snapshot().Data.size(), 2u) << Trace();

  for (const std::string& line : bench_.Sink.Lines()) {
    SCOPED_TRACE(helpers::Quote(line));
    for (const char c : line) {
      const auto b = static_cast<unsigned char>(c);
      // Tabs and line breaks are the table record's own layout.
      EXPECT_FALSE((b < 0x20 && c != '\t' && c != '\n') || b == 0x7F);
    }
    EXPECT_EQ(line.find("\xc2\x9b"), std::string::npos);
    for (const std::string_view part : helpers::Split(line, "\n")) {
      EXPECT_FALSE(part.starts_with("EVIL"));
    }
  }
  EXPECT_GT(Count("\\nEVIL"), 0) << Trace();
}

// Control bytes everywhere the head names something. The legacy protocol carries five bytes
// of each channel name.
headsim::Profile legacyHeadWithControlBytes() {
  using headsim::ValueSource;
  headsim::Profile p = headsim::testsupport::GasHead();
  p.Id.LegacyName = "G\x1b\nEVIL";
  const auto gas = headsim::ChannelType::GAS;
  const auto ppm = headsim::SensorUnit::PPM;
  p.Channels = {NamedChannel("\nEVIL", ValueSource::Constant(1), 0, gas, ppm),
                NamedChannel("\r\a\x7f\xc2\x9b", ValueSource::Constant(2), 0, gas, ppm)};
  return p;
}

headsim::Profile framedHeadWithControlBytes() {
  using headsim::ValueSource;
  headsim::Profile p = headsim::testsupport::ParticleHead();
  p.Id.Serial = "PM-1\x1b[2J\r\nEVIL serial\a\x7f\xc2\x9b";
  p.Id.Name = "head\nEVIL name\x1b]0;x\a";
  const auto pm = headsim::ChannelType::PM;
  const auto mg = headsim::SensorUnit::MG_M3;
  p.Channels = {NamedChannel("PM\nEVIL channel", ValueSource::Constant(0.01), 3, pm, mg),
                NamedChannel("PM\x1b[31m\r\x7f\xc2\x9b", ValueSource::Constant(0.02), 3, pm, mg)};
  return p;
}

INSTANTIATE_TEST_SUITE_P(Heads, SensorHeadTexts,
                         ::testing::Values(textsCase{"Legacy", legacyHeadWithControlBytes},
                                           textsCase{"Framed", framedHeadWithControlBytes}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Head changes ----

struct swapCase {
  const char* name;
  headsim::Profile (*profile)();
  std::string identity;  // legacy: product type; framed: serial number
  std::string swapped;
};

class SensorHeadSwap : public SensorE2E, public ::testing::WithParamInterface<swapCase> {
 protected:
  std::string Identity(const tpsensor::SensorReadData& d) const {
    return d.IsLegacy ? d.ProductType : d.SerialNumber;
  }
};

TEST_P(SensorHeadSwap, TheNewHeadIsIdentifiedFromScratch) {
  const auto& c = GetParam();
  Start(c.profile());
  ASSERT_TRUE(RunUntilData(2)) << Trace();
  ASSERT_EQ(Identity(Snapshot()), c.identity);
  EXPECT_EQ(headChanges_, 1);
  const int resets = Count("Resetting sensor");
  const int legacyDrivers = Count("Communicating with Sensorhead using HVMv5 protocol");

  ASSERT_FALSE(bench_.Sim().Control("fault swap on"));
  const std::size_t mark = Mark();
  clock_.Jump(kIdentifyInterval);  // the legacy driver asks for the identity at once
  ASSERT_TRUE(RunUntil([&](const auto& d) {
    return !d.Err && Identity(d) == c.swapped && !helpers::IsZero(d.ConcUpdateTime);
  })) << Trace();
  ASSERT_TRUE(RunUntilData(2)) << Trace();

  EXPECT_EQ(Identity(Snapshot()), c.swapped);
  EXPECT_GE(headChanges_, 2);
  EXPECT_EQ(Count("Resetting sensor"), resets + 1) << Trace();
  EXPECT_EQ(Count("Communicating with Sensorhead using HVMv5 protocol"), legacyDrivers + 1);
  // Identification started over with the legacy protocol discovery.
  EXPECT_THAT(Commands(mark), Contains("SupportedProtocolRequest")) << Trace();
}

INSTANTIATE_TEST_SUITE_P(Heads, SensorHeadSwap,
                         ::testing::Values(swapCase{"Legacy", gasHead, "GAS3", "GAS3B"},
                                           swapCase{"Framed", [] { return pmHead(); }, "PM-000123",
                                                    "PM-000123-2"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Unanswered requests ----

struct silenceCase {
  const char* name;
  headsim::Profile (*profile)();
  // The last request the silent head received before it answers again.
  const char* answersAfter;
  bool legacyAfter;  // the protocol the head is then read in
};

class SensorSilentHead : public SensorE2E, public ::testing::WithParamInterface<silenceCase> {
 protected:
  // One pass on which the driver certainly sends (its reply wait is over), and the wait
  // for the head to have received that request; the request's name.
  std::string SendingPass() {
    const std::size_t n = Mark();
    clock_.Jump(kResponseTimeout);
    Pass();
    const auto end = steady::now() + kLimit;
    while (Mark() <= n && steady::now() < end) std::this_thread::sleep_for(1ms);
    const auto c = Commands();
    return c.size() > n ? c.back() : "";
  }
};

// Five requests without a reply reset the head; the new legacy driver keeps probing the
// silent head with the protocol discovery and the identity request in turn. Which of them
// the head answers first decides the protocol it is read in afterwards: the discovery
// switches a framed head to the framed driver again, the identity request identifies it as
// a legacy head.
TEST_P(SensorSilentHead, ResetAfterFiveMissedRepliesThenFoundAgain) {
  const auto& c = GetParam();
  Start(c.profile());
  ASSERT_TRUE(RunUntilData(2)) << Trace();
  // Right after a reading was taken no request is outstanding.
  ASSERT_TRUE(RunUntilData(1)) << Trace();
  const bool framedBefore = !Snapshot().IsLegacy;
  ASSERT_FALSE(bench_.Sim().Control("fault silence on"));
  const std::size_t mark = Mark();
  const int legacyDrivers = Count("Communicating with Sensorhead using HVMv5 protocol");
  const int framedDrivers = Count("Communicating with Sensorhead using HVMsg protocol");

  ASSERT_TRUE(RunUntil([](const auto& d) { return static_cast<bool>(d.Err); })) << Trace();
  auto snap = Snapshot();
  EXPECT_TRUE(helpers::Is(snap.Err, tpsensor::ErrSensorNotConnected));
  EXPECT_TRUE(snap.Data.empty());
  EXPECT_EQ(sensor_->CommsStatus(), CommsState::NoSensorConnected);
  EXPECT_EQ(Count("Resetting sensor"), 2) << Trace();  // construction, then this one
  EXPECT_EQ(Count("Communicating with Sensorhead using HVMv5 protocol"), legacyDrivers + 1);

  // Exactly five unanswered requests, then the new driver's protocol discovery.
  ASSERT_EQ(SendingPass(), "SupportedProtocolRequest") << Trace();
  const auto sent = Commands(mark);
  EXPECT_EQ(sent.size(), 6u) << Trace();
  if (framedBefore) {
    EXPECT_THAT(std::vector<std::string>(sent.begin(), sent.end() - 1),
                ::testing::Each(::testing::StartsWith("GET_")))
        << Trace();
  }

  // The silent head is probed on; the driver is not replaced again.
  std::string last = "SupportedProtocolRequest";
  for (int i = 0; i < 8 && !(i >= 3 && last == c.answersAfter); ++i) {
    const std::string next = SendingPass();
    EXPECT_NE(next, last) << Trace();  // discovery and identity in turn
    last = next;
  }
  ASSERT_EQ(last, c.answersAfter) << Trace();
  EXPECT_TRUE(helpers::Is(Snapshot().Err, tpsensor::ErrSensorNotConnected));
  EXPECT_EQ(Count("Resetting sensor"), 2) << Trace();
  EXPECT_EQ(Count("Communicating with Sensorhead using HVMv5 protocol"), legacyDrivers + 1);

  ASSERT_FALSE(bench_.Sim().Control("fault clear"));
  ASSERT_TRUE(RunUntilData(2)) << Trace();
  snap = Snapshot();
  EXPECT_EQ(snap.IsLegacy, c.legacyAfter) << Trace();
  EXPECT_EQ(sensor_->CommsStatus(), CommsState::ReceivingData);
  EXPECT_EQ(Count("Communicating with Sensorhead using HVMsg protocol"),
            framedDrivers + (c.legacyAfter ? 0 : 1));
  EXPECT_EQ(Count("Resetting sensor"), 2) << Trace();
}

INSTANTIATE_TEST_SUITE_P(
    Heads, SensorSilentHead,
    ::testing::Values(silenceCase{"Legacy", gasHead, "SensorInformation", true},
                      silenceCase{"FramedSwitchesAgain", [] { return pmHead(); },
                                  "SensorInformation", false},
                      silenceCase{"FramedFallsBackToLegacy", [] { return pmHead(); },
                                  "SupportedProtocolRequest", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The 180 s rule on a live line ----

TEST_F(SensorE2E, AReadingOlderThan180sLeavesTheHeadConnected) {
  Start(gasHead());
  ASSERT_TRUE(RunUntilData(1)) << Trace();
  // The head goes silent; before the manager counts its requests as missed the last reading
  // is made 180 s old.
  ASSERT_FALSE(bench_.Sim().Control("fault silence on"));
  clock_.Jump(180s);
  Pass();
  EXPECT_EQ(sensor_->CommsStatus(), CommsState::ConnectedToSensor);
  EXPECT_FALSE(Snapshot().Err);
  ASSERT_FALSE(bench_.Sim().Control("fault silence off"));
  ASSERT_TRUE(RunUntilData(1)) << Trace();
  EXPECT_EQ(sensor_->CommsStatus(), CommsState::ReceivingData);
}

// ---- Zero calibration ----

struct zeroCase {
  const char* name;
  headsim::Profile (*profile)();
  const char* command;
};

class SensorZeroCalibration : public SensorE2E, public ::testing::WithParamInterface<zeroCase> {};

TEST_P(SensorZeroCalibration, PollerSeesRequestedInProgressComplete) {
  const auto& c = GetParam();
  Start(c.profile());
  ASSERT_TRUE(RunUntilData(2)) << Trace();
  const std::size_t mark = Mark();

  ASSERT_TRUE(sensor_->StartZeroCalibration());
  std::vector<ZS> seen;
  auto look = [&] {
    const ZS z = sensor_->CheckZeroCalibration();
    if (seen.empty() || seen.back() != z) seen.push_back(z);
  };
  look();
  each_ = [&](const tpsensor::SensorReadData&) { look(); };
  // Until the state is Complete and the head has finished (a second request may have
  // started it again).
  ASSERT_TRUE(RunUntil([&](const auto&) {
    return !seen.empty() && seen.back() == ZS::Complete && !bench_.Sim().State().ZeroCalibrating;
  })) << Trace();
  // The head finished: the state stays Complete while readings go on.
  ASSERT_TRUE(RunUntilData(3)) << Trace();
  each_ = nullptr;

  ASSERT_GE(seen.size(), 4u) << ::testing::PrintToString(seen);
  EXPECT_THAT(std::vector<ZS>(seen.begin(), seen.begin() + 4),
              ElementsAre(ZS::RequestPending, ZS::Requested, ZS::InProgress, ZS::Complete));
  EXPECT_EQ(seen.back(), ZS::Complete);
  EXPECT_EQ(sensor_->CheckZeroCalibration(), ZS::Complete);
  EXPECT_THAT(Commands(mark), Contains(c.command)) << Trace();
  EXPECT_FALSE(Snapshot().Err);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, SensorZeroCalibration,
    ::testing::Values(zeroCase{"Legacy", gasHead, "ZeroCalibrate"},
                      zeroCase{"CubicPM", [] { return pmHead(); }, "ZERO_CALIBRATE"},
                      zeroCase{"KVX", [] { return pmHead(headsim::SensorType::KVX); },
                               "ZERO_CALIBRATE"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Fan ----

TEST_F(SensorE2E, SavedFanSpeedReachesTheHeadAndTheOverride) {
  Start(pmHead());
  ASSERT_TRUE(RunUntilData(2)) << Trace();
  sensor_->SetDesiredFanSpeed(120, true);
  EXPECT_EQ(config_.Fan(), (hvmsg::FanInfo{true, true, 120, true}));
  ASSERT_TRUE(RunUntil([&](const auto& d) { return d.Fan.SpeedHz == 120; })) << Trace();
  EXPECT_EQ(bench_.Sim().State().FanSpeedHz, 120u);
  EXPECT_THAT(Commands(), Contains("SET_CONFIGURATION"));
  EXPECT_EQ(config_.Fan(), (hvmsg::FanInfo{true, true, 120, true}));
}

}  // namespace
}  // namespace sensor
