// The sensor manager's own logic, driven through fake head drivers on a fake clock: the
// folds of both drivers' information, unit normalisation and the sensor table rows, the
// connection states with the 180 s rule, the reset after unanswered requests, protocol
// switching, head changes, statistics feeding, zero calibration, fan and span.
#include "internal/sensor/sensor.hpp"
#include "internal/sensor/sensorTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"

namespace sensor {
namespace {

using testing::kRetryCount;

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using tpsensor::SensorType;
using tpsensor::SensorUnit;
using ZS = ZeroCalibrationState;
namespace pb = halvorn::sensorhead;

// ---- Fakes ----

// What the fake drivers do and what they were asked. Every driver a manager makes shares
// one line, so a test keeps its grip on the head across driver replacements.
struct fakeLine {
  // Behaviour.
  bool sends = true;       // Poll reports a send
  // Poll returns this next to `sends`. The unanswered-request test expects a non-empty error to be
  // logged as "Poll error: ...", whether or not a send was reported.
  helpers::Error pollErr;  // Poll fails with this
  // ProcessResponse reports a change only as `answers && changes`, so a changed reply is never
  // reported without a reply. Reply() raises this for exactly one pass.
  bool answers = false;    // ProcessResponse reports a reply ...
  bool changes = true;     // ... that changed the information
  // When false, ZeroCalibrate returns false before counting, so zeroRequests counts only accepted
  // requests.
  bool acceptZero = true;  // ZeroCalibrate's answer
  // Returned unchanged on every ZeroCalibProgress call. The framed calibration test sets it before
  // each data reply and clears it before polling the states.
  CalibProgress progress;  // ZeroCalibProgress's answer
  // The driver returns these by value on each Information() call, so a test edits them in place
  // and the next fold sees the edit.
  hvmv5::SensorHeadInfo legacy;
  hvmsg::SensorHeadInfo framed;

  // Records.
  std::vector<std::string> made;  // "legacy" or "framed", in the order made
  // Indexed by the id each driver gets from its factory. A replaced driver's count stays readable,
  // e.g. polls[0] after a reset.
  std::vector<int> polls;         // per driver made
  int zeroRequests = 0;
  int cancels = 0;
  std::vector<std::pair<std::string, float>> spans;
  std::vector<std::pair<unsigned, bool>> fans;
  hvmsg::OnFanSpeedUpdate fanCallback;
  // Overwritten on each framed factory call. The rig's 2 s poll and 700 ms timeout are expected
  // here in that order.
  std::vector<helpers::Duration> framedTimings;  // poll, response, configuration-set
  // Stays -1 until the legacy factory first runs. After that it holds the retry count from the
  // configuration that the manager passed in.
  int legacyRetryCountSeen = -1;

  // Returns 0 before any driver has been made, so it never reads past an empty vector.
  int PollsOfLast() const { return polls.empty() ? 0 : polls.back(); }
};

// Holds the overrides that both driver bases share. Base provides the virtual interface, and each
// final subclass adds only its own Information and callbacks.
template <typename Base>
class fakeDriver : public Base {
 public:
  // `id` is the driver's position in line.polls, taken from the factory at creation.
  fakeDriver(fakeLine& line, std::size_t id) : line_(line), id_(id) {}

  void CancelAnyCalibration() override { ++line_.cancels; }
  // Always a default time, so the fakes never report a receive time of their own.
  helpers::Time LastReceiveTime() const override { return {}; }
  // The writer is ignored. Each call counts one poll for this driver and reports the line's
  // current send flag and error.
  PollResult Poll(platform::ByteWriter&) override {
    ++line_.polls[id_];
    return {line_.sends, line_.pollErr};
  }
  // Reads nothing from the stream. The reply is driven entirely by the line's flags.
  ResponseResult ProcessResponse(platform::ByteReader&) override {
    return {line_.answers, line_.answers && line_.changes};
  }
  // Recorded in call order. The fan test compares the whole list, so every forwarded speed must
  // reach this driver.
  void SetDesiredFanSpeed(unsigned speedHz, bool save) override {
    line_.fans.emplace_back(speedHz, save);
  }
  // Records each forwarded gain, including gains for names the head does not have (SO2 in the span
  // test).
  void SetSpan(const std::string& rawName, float gain) override {
    line_.spans.emplace_back(rawName, gain);
  }
  // Ignores any request state and returns whatever the line holds right now.
  CalibProgress ZeroCalibProgress() override { return line_.progress; }
  bool ZeroCalibrate() override {
    if (!line_.acceptZero) return false;
    ++line_.zeroRequests;
    return true;
  }

 protected:
  fakeLine& line_;
  std::size_t id_;
};

// Folds `line_.legacy` as the legacy head's information.
class fakeLegacy final : public fakeDriver<legacyHead> {
 public:
  using fakeDriver::fakeDriver;
  hvmv5::SensorHeadInfo Information() const override { return line_.legacy; }
};

// Folds `line_.framed` and keeps the fan-speed callback so a test can fire a fan report later.
class fakeFramed final : public fakeDriver<framedHead> {
 public:
  using fakeDriver::fakeDriver;
  hvmsg::SensorHeadInfo Information() const override { return line_.framed; }
  // Stored on the shared line, so the callback outlives a replacement of this driver object.
  void RegisterFanSpeedCallback(hvmsg::OnFanSpeedUpdate cb) override {
    line_.fanCallback = std::move(cb);
  }
};

// Keeps the span callbacks the manager registers, so the span test can call them the way the
// configuration side would.
class fakeConfig final : public configer {
 public:
  void RegisterGetSensorSpanCallback(GetSensorSpanFn fn) override { get = std::move(fn); }
  void RegisterSetSensorSpanCallback(SetSensorSpanFn fn) override { set = std::move(fn); }
  tpconfig::SensorConfig SensorSettings() const override {
    // Locked because the thread test writes fan overrides from the UI thread while the main loop
    // runs.
    std::lock_guard lock(m_);
    return settings;
  }
  void SetFanConfigOverride(const hvmsg::FanInfo& fan) override {
    std::lock_guard lock(m_);
    fanOverrides.push_back(fan);
  }
  // Returns a copy under the lock, so callers never hold a reference into the guarded vector.
  std::vector<hvmsg::FanInfo> FanOverrides() const {
    std::lock_guard lock(m_);
    return fanOverrides;
  }

  // Filled before Start(). The legacy factory receives these settings, and the snapshots read
  // Specs rows from it.
  tpconfig::SensorConfig settings;
  GetSensorSpanFn get;
  SetSensorSpanFn set;

 private:
  mutable std::mutex m_;
  std::vector<hvmsg::FanInfo> fanOverrides;
};

// Keeps every batch the manager feeds, with its time stamp, so tests can count new readings and
// check their values.
class fakeStats final : public sensorStater {
 public:
  struct batch {
    std::vector<sensorStats::ChannelValue> values;
    helpers::Time t;
  };
  void ProcessSensorData(std::span<const sensorStats::ChannelValue> values,
                         helpers::Time t) override {
    // Copies the values out, because a std::span does not own its elements and may not outlive
    // this call.
    batches.push_back({{values.begin(), values.end()}, t});
  }
  std::vector<batch> batches;
};

// Used as both reader and writer. Reads always return 0 bytes with ErrEOF, and writes claim the
// whole buffer; the fake drivers never touch either.
class nullStream final : public platform::ByteReader, public platform::ByteWriter {
 public:
  platform::IOResult Read(std::span<std::uint8_t>) override { return {0, platform::ErrEOF}; }
  platform::IOResult Write(std::span<const std::uint8_t> d) override { return {d.size(), {}}; }
};

// ---- The rig: a manager on fake drivers, a fake configuration and a fake clock ----

struct rig {
  // These settings must be in place before Start(), because the manager passes them to the driver
  // factories when it is built.
  rig() {
    config.settings.RetryCount = kRetryCount;
    config.settings.PollInterval = 2s;
    config.settings.ResponseTimeout = 700ms;
  }

  // Each factory call appends its kind to `made` and a zero to `polls`, then gives the new driver
  // that index. A reset or protocol switch therefore shows up as one more entry.
  void Start() {
    Drivers drivers;
    // Records the retry count it was given, so the comms test can check that the configuration's
    // value reached the driver.
    drivers.Legacy = [this](const tpconfig::SensorConfig& c) {
      line.legacyRetryCountSeen = static_cast<int>(c.RetryCount);
      line.made.push_back("legacy");
      line.polls.push_back(0);
      return std::make_unique<fakeLegacy>(line, line.polls.size() - 1);
    };
    drivers.Framed = [this](helpers::Duration poll, helpers::Duration resp, helpers::Duration cfg) {
      line.framedTimings = {poll, resp, cfg};
      line.made.push_back("framed");
      line.polls.push_back(0);
      return std::make_unique<fakeFramed>(line, line.polls.size() - 1);
    };
    // The same nullStream is passed twice, once as reader and once as writer.
    sensor = New(log, config, stream, stream, stats, clock, std::move(drivers));
  }

  // One main-loop pass, then 10 ms.
  void Pass(int n = 1) {
    // Update runs before the clock moves, so n passes end 10·n ms later. The 180 s test relies on
    // this: it advances 180 s − 20 ms and then runs two passes.
    for (int i = 0; i < n; ++i) {
      sensor->Update();
      clock.Advance(10ms);
    }
  }
  // One pass on which the head answers (and the answer changed its information).
  void Reply(bool changed = true) {
    line.answers = true;
    line.changes = changed;
    Pass();
    line.answers = false;
  }

  // Passes false so the info flag is not consumed. Tests can take snapshots without hiding a
  // change from a later UpdatedData(true).
  tpsensor::SensorReadData Snapshot() { return sensor->UpdatedData(false).first; }
  CommsState State() const { return sensor->CommsStatus(); }

  // ---- Legacy head information ----

  // An identified legacy head with these channels (no concentration yet).
  void LegacyIdentified(const std::string& product, const std::vector<std::string>& channels,
                        int decimals = 2) {
    line.legacy.ProductType = product;
    line.legacy.Version = "2.3";
    line.legacy.NumChannels = static_cast<int>(channels.size());
    line.legacy.Channels.clear();
    for (const auto& c : channels) {
      line.legacy.Channels[c] = hvmv5::ChannelData{};
      line.legacy.Channels[c].DecimalPoints = decimals;
    }
    // Stamping now makes the information newer than anything folded before. Without it, the
    // manager could treat the next reply as carrying nothing new.
    line.legacy.InfoUpdateTime = clock.Now();
  }
  // A data reply of the legacy head: every value given, stamped now.
  void LegacyData(const std::map<std::string, float>& values,
                  sensorhead::SensorStatus status = {}) {
    for (const auto& [name, v] : values) {
      line.legacy.Channels[name].Concentration = v;
      line.legacy.Channels[name].Status = status;
    }
    // Both stamps move together, so the reply counts as new information and as a new reading. Only
    // ConcUpdateTime distinguishes the two.
    line.legacy.ConcUpdateTime = line.legacy.InfoUpdateTime = clock.Now();
    Reply();
  }
  // A legacy head with channels and a first reading: state 2.
  void LegacyReceiving(const std::map<std::string, float>& values) {
    std::vector<std::string> names;
    for (const auto& [n, v] : values) names.push_back(n);
    LegacyIdentified("GAS3", names);
    Reply();
    LegacyData(values);
  }

  // ---- Framed head information ----

  // The legacy discovery names the framed protocol: the manager switches.
  void SwitchToFramed() {
    line.legacy.SupportedProtocols = {sensorhead::Protocol::HVMv5, sensorhead::Protocol::HVMsg};
    Reply();
  }
  // The framed head's identity and channel list.
  void FramedInfo(pb::SensorType type, const std::string& serial,
                  const std::vector<pb::ChannelInfo>& channels) {
    pb::SensorInfo info;
    info.mutable_id()->set_type(type);
    info.mutable_id()->set_serial_number(serial);
    info.set_display_name("PM head");
    info.mutable_version()->set_major(0);
    info.mutable_version()->set_minor(4);
    info.mutable_version()->set_build(7);
    for (const auto& c : channels) *info.add_channels() = c;
    line.framed.Head = info;
    line.framed.InfoUpdateTime = clock.Now();
  }
  // A framed data reply, stamped now.
  void FramedData(const std::map<std::string, float>& values, pb::SensorStatus status = {}) {
    // `status` is always set here. FramedDataWithoutStatusIsNotTaken shows that values arriving
    // without a status are not used.
    line.framed.Values = values;
    line.framed.Status = status;
    line.framed.ConcUpdateTime = line.framed.InfoUpdateTime = clock.Now();
    Reply();
  }

  testsupport::FakeClock clock;
  testsupport::MemorySink sink;
  logging::Logger log{sink.sink(), clock};
  fakeConfig config;
  fakeLine line;
  fakeStats stats;
  nullStream stream;
  std::unique_ptr<Sensor> sensor;
};

// The conversion factor is fixed at 1.5, so the snapshot tests can check that ConvFactor passes
// through for every channel.
pb::ChannelInfo channelInfo(const std::string& raw, pb::ChannelType type, pb::SensorUnit unit,
                            int decimals, const std::string& display = "") {
  pb::ChannelInfo c;
  c.set_raw_name(raw);
  c.set_display_name(display);
  c.set_type(type);
  c.set_unit(unit);
  c.set_decimal_places(decimals);
  c.set_conversion_factor(1.5f);
  return c;
}

// ---- Texts and normalisation ----

TEST(SensorTexts, StatesHaveTheirTexts) {
  // Each value outside the enum, such as 3 or -1 here, falls back to "Unknown state".
  // Zero-calibration states fall back to "Unknown" instead.
  EXPECT_EQ(String(CommsState::NoSensorConnected), "No sensor connected");
  EXPECT_EQ(String(CommsState::ConnectedToSensor), "Connected to sensor");
  EXPECT_EQ(String(CommsState::ReceivingData), "Receiving data from sensor");
  EXPECT_EQ(String(static_cast<CommsState>(3)), "Unknown state");
  EXPECT_EQ(String(static_cast<CommsState>(-1)), "Unknown state");
  EXPECT_EQ(String(ZS::Idle), "Idle");
  EXPECT_EQ(String(ZS::RequestPending), "Request Pending");
  EXPECT_EQ(String(ZS::Requested), "Requested");
  EXPECT_EQ(String(ZS::InProgress), "In Progress");
  EXPECT_EQ(String(ZS::Complete), "Complete");
  EXPECT_EQ(String(static_cast<ZS>(5)), "Unknown");
}

// Ppb is divided by 1000 and gains 3 decimals: 1500 ppb at 2 decimals becomes 1.5 ppm at 5.
// MgPerM3 is multiplied by 1000 and loses 3 decimals, floored at 0: 0.25 at 3 gives 250 at 0, and
// 2 at 5 gives 2000 at 2. Other units pass unchanged.
TEST(SensorNormalise, ValuesLeaveInPpmOrMicrogramsPerCubicMetre) {
  struct tc {
    SensorUnit unit;
    float value;
    int decimals;
    float want;
    int wantDecimals;
  };
  const tc cases[] = {
      {SensorUnit::Ppb, 1500, 2, 1.5f, 5},    {SensorUnit::MgPerM3, 0.25f, 3, 250, 0},
      {SensorUnit::MgPerM3, 0.5f, 1, 500, 0}, {SensorUnit::MgPerM3, 2, 5, 2000, 2},
      {SensorUnit::Ppm, 1.25f, 2, 1.25f, 2},  {SensorUnit::UgPerM3, 12, 1, 12, 1},
      {SensorUnit::Unknown, 7, 0, 7, 0},      {static_cast<SensorUnit>(9), 7, 1, 7, 1},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(std::string(tpsensor::String(c.unit)) + " " + std::to_string(c.value));
    // Normalise returns the value and the decimal count as a pair.
    const auto [v, d] = Normalise(c.unit, c.value, c.decimals);
    EXPECT_FLOAT_EQ(v, c.want);
    EXPECT_EQ(d, c.wantDecimals);
  }
}

// ---- Snapshots ----

// One framed channel through the whole road: the head's channel information, an optional
// sensor-table row, one data reply; the snapshot's channel.
TEST(SensorSnapshot, FramedChannelsAreNormalisedWithSensorTableRows) {
  struct tc {
    const char* name;
    pb::ChannelInfo head;
    float value;
    std::optional<tpconfig::SensorSpec> spec;
    SensorType wantType;
    std::string wantDisplay;
    float want;
    int wantDecimals;
  };
  // A DecPlaces of -1 is the blank-decimals row used by the cases below. Unknown type and unit
  // mark the type and unit as blank.
  auto spec = [](SensorType type, SensorUnit unit, int dec, std::string display) {
    return tpconfig::SensorSpec{
        .DisplayName = std::move(display), .Type = type, .Unit = unit, .DecPlaces = dec};
  };
  // Worked case "row decimals before mg/m3": the row's 4 decimals replace the head's 3, then mg/m3
  // → µg/m3 gives 0.004·1000 = 4 at 4 − 3 = 1 decimal. A µg/m3 row unit replaces mg/m3, so no
  // scaling happens: 12 stays 12 at 3 decimals.
  const tc cases[] = {
      {"ppm kept", channelInfo("X", pb::GAS, pb::PPM, 2, "CO"), 1.25f, std::nullopt,
       SensorType::Gas, "CO", 1.25f, 2},
      {"mg/m3 to ug/m3", channelInfo("X", pb::PM, pb::MG_M3, 3, "PM2.5"), 0.25f, std::nullopt,
       SensorType::PM, "PM2.5", 250, 0},
      {"mg/m3 with one decimal gives none", channelInfo("X", pb::PM, pb::MG_M3, 1), 0.5f,
       std::nullopt, SensorType::PM, "X", 500, 0},
      {"unit outside the table kept", channelInfo("X", pb::GAS, pb::PERCENT, 1, "RH"), 40,
       std::nullopt, SensorType::Gas, "RH", 40, 1},
      {"unknown type becomes gas", channelInfo("X", pb::CHANNELTYPE_UNKNOWN, pb::PPM, 0), 3,
       std::nullopt, SensorType::Gas, "X", 3, 0},
      {"row unit ppb", channelInfo("X", pb::GAS, pb::PPM, 2), 1500,
       spec(SensorType::Unknown, SensorUnit::Ppb, -1, ""), SensorType::Gas, "X", 1.5f, 5},
      {"row unit ug/m3 replaces mg/m3", channelInfo("X", pb::PM, pb::MG_M3, 3), 12,
       spec(SensorType::Unknown, SensorUnit::UgPerM3, -1, ""), SensorType::PM, "X", 12, 3},
      {"row decimals blank keeps the head's", channelInfo("X", pb::GAS, pb::PPM, 3, "NO2"), 0.021f,
       spec(SensorType::Unknown, SensorUnit::Unknown, -1, "Nitrogen dioxide"), SensorType::Gas,
       "Nitrogen dioxide", 0.021f, 3},
      {"row decimals before mg/m3", channelInfo("X", pb::PM, pb::MG_M3, 3), 0.004f,
       spec(SensorType::Unknown, SensorUnit::Unknown, 4, ""), SensorType::PM, "X", 4, 1},
      {"row type blank on an unknown head type",
       channelInfo("X", pb::CHANNELTYPE_UNKNOWN, pb::PPM, 1), 2,
       spec(SensorType::Unknown, SensorUnit::Unknown, 2, ""), SensorType::Gas, "X", 2, 2},
      {"row type replaces", channelInfo("X", pb::GAS, pb::MG_M3, 3), 0.01f,
       spec(SensorType::PM, SensorUnit::Unknown, -1, "Dust"), SensorType::PM, "Dust", 10, 0},
      {"row display empty keeps the head's", channelInfo("X", pb::GAS, pb::PPM, 0, "Ozone"), 1,
       spec(SensorType::Unknown, SensorUnit::Unknown, -1, ""), SensorType::Gas, "Ozone", 1, 0},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    rig r;
    if (c.spec) r.config.settings.Specs["X"] = *c.spec;
    // A row under another name is added to every case, so a pass shows that only the channel's own
    // raw name selects a row.
    r.config.settings.Specs["Other"] = spec(SensorType::PM, SensorUnit::Ppb, 6, "Not this one");
    r.Start();
    // The order matters: switch protocol, fold the identity with one reply, then send data. Data
    // arriving before the channel list has no channel to land in.
    r.SwitchToFramed();
    r.FramedInfo(pb::CUBIC_PM, "PM-1", {c.head});
    r.Reply();
    r.FramedData({{"X", c.value}});
    const auto snap = r.Snapshot();
    ASSERT_FALSE(snap.Err);
    ASSERT_EQ(snap.Data.size(), 1u);
    const tpsensor::Channel& ch = snap.Data[0];
    EXPECT_EQ(ch.Name, "X");
    EXPECT_EQ(ch.Type, c.wantType);
    EXPECT_EQ(ch.DisplayName, c.wantDisplay);
    EXPECT_FLOAT_EQ(ch.Value, c.want);
    EXPECT_EQ(ch.DecimalPoints, c.wantDecimals);
    // Carried from channelInfo's fixed 1.5 whatever the unit or row.
    EXPECT_EQ(ch.ConvFactor, 1.5f);
    EXPECT_FALSE(ch.Error);
    EXPECT_FALSE(ch.IsLegacy);
    // The statistics get the same normalised value.
    ASSERT_EQ(r.stats.batches.size(), 1u);
    // Statistics receive the normalised value (µg/m3 or ppm), not the head's raw number.
    EXPECT_FLOAT_EQ(r.stats.batches[0].values.at(0).Concentration, c.want);
  }
}

TEST(SensorSnapshot, FramedHeadIdentityStatusAndSpans) {
  rig r;
  r.Start();
  r.SwitchToFramed();
  ASSERT_THAT(r.line.made, ElementsAre("legacy", "framed"));
  // The first two entries are the rig's PollInterval and ResponseTimeout as set in the
  // constructor.
  EXPECT_THAT(r.line.framedTimings, ElementsAre(2s, 700ms, 5s));
  // The leading and trailing whitespace is expected to be stripped: the snapshot shows
  // "PM-000123".
  r.FramedInfo(pb::CUBIC_PM, "  PM-000123 \n",
               {channelInfo("PM1", pb::PM, pb::MG_M3, 3), channelInfo("PM10", pb::PM, pb::MG_M3, 3),
                channelInfo("", pb::PM, pb::MG_M3, 3)});
  r.line.framed.FanInfo = {true, true, 100, true};
  pb::Calibration cal;
  auto* c1 = cal.add_channels();
  c1->set_raw_name("PM10");
  c1->mutable_user()->set_gain(1.25f);
  c1->mutable_user()->set_offset(0.5f);
  // An entry with no user block leaves that channel's UserSpanInfo at its default. The empty name
  // and the name PM4 are only logged.
  cal.add_channels()->set_raw_name("PM1");  // no user span: kept
  cal.add_channels()->set_raw_name("");
  cal.add_channels()->set_raw_name("PM4");
  r.line.framed.Calibration = cal;
  r.Reply();

  pb::SensorStatus status;
  status.set_aging(true);
  status.set_stand_by(true);
  status.set_fouling(true);  // not carried
  // PM4 is not in the channel list, so its value is dropped. PM1's 0.004 mg/m3 becomes 4 and
  // PM10's 0.018 becomes 18.
  r.FramedData({{"PM1", 0.004f}, {"PM10", 0.018f}, {"PM4", 1}}, status);

  const auto snap = r.Snapshot();
  ASSERT_FALSE(snap.Err);
  EXPECT_FALSE(snap.IsLegacy);
  EXPECT_EQ(snap.ProductType, "CUBIC_PM");
  EXPECT_EQ(snap.SerialNumber, "PM-000123");
  EXPECT_EQ(snap.HeadName, "PM head");
  EXPECT_EQ(snap.FWVersion, "v0.4.7");
  EXPECT_EQ(snap.Fan, (hvmsg::FanInfo{true, true, 100, true}));
  EXPECT_EQ(snap.ConcUpdateTime, r.line.framed.ConcUpdateTime);
  // Names come back in alphabetical order; the legacy test shows the same with "NO2", "CO" listed
  // as "CO", "NO2".
  ASSERT_THAT(testing::ChannelNames(snap), ElementsAre("PM1", "PM10"));
  EXPECT_FLOAT_EQ(snap.Data[0].Value, 4);
  EXPECT_FLOAT_EQ(snap.Data[1].Value, 18);
  EXPECT_EQ(snap.Data[0].UserSpanInfo, tpsensor::SpanInfo{});
  EXPECT_EQ(snap.Data[1].UserSpanInfo, (tpsensor::SpanInfo{1.25f, 0.5f}));
  // Only the aging and stand-by flags reach the channel status.
  EXPECT_EQ(snap.Data[0].Status,
            (sensorhead::SensorStatus{.IsSensorAging = true, .IsStandby = true}));
  EXPECT_TRUE(r.sink.Contains("HVMsg Info channel received with no channel name"));
  EXPECT_TRUE(r.sink.Contains("HVMsg Calibration channel received with no channel name"));
  EXPECT_TRUE(r.sink.Contains("HVMsg Calibration received with an unknown channel: \"PM4\""));
  EXPECT_TRUE(r.sink.Contains("New sensor detected: type: CUBIC_PM"));
}

// A reply whose values come without a status feeds no statistics and leaves the channel's value at
// 0.
TEST(SensorSnapshot, FramedDataWithoutStatusIsNotTaken) {
  rig r;
  r.Start();
  r.SwitchToFramed();
  r.FramedInfo(pb::KVX, "K-1", {channelInfo("CO2", pb::GAS, pb::PPM, 0)});
  r.Reply();
  r.line.framed.Values = {{"CO2", 420}};
  r.line.framed.ConcUpdateTime = r.clock.Now();
  // Clearing the status is the only difference from an accepted data reply.
  r.line.framed.Status.reset();
  r.Reply();
  EXPECT_THAT(r.stats.batches, IsEmpty());
  const auto snap = r.Snapshot();
  ASSERT_EQ(snap.Data.size(), 1u);
  EXPECT_EQ(snap.Data[0].Value, 0);
}

// The NO2 row's Ppb unit turns 250 into 0.25 ppm, and its decimals go from the head's 1 to 1 + 3 =
// 4. CO has no row and keeps the head's name and decimals.
TEST(SensorSnapshot, LegacyHead) {
  rig r;
  r.config.settings.Specs["NO2"] =
      tpconfig::SensorSpec{.DisplayName = "Nitrogen dioxide", .Unit = SensorUnit::Ppb};
  r.Start();
  r.LegacyIdentified("GAS3", {"NO2", "CO"}, 1);
  r.Reply();
  // Channels known, no reading yet.
  auto snap = r.Snapshot();
  ASSERT_FALSE(snap.Err);
  ASSERT_THAT(testing::ChannelNames(snap), ElementsAre("CO", "NO2"));
  for (const auto& ch : snap.Data) {
    // Before any reading, every known channel carries ErrNoValuesYet, yet the snapshot itself has
    // no error.
    EXPECT_TRUE(helpers::Is(ch.Error, tpsensor::ErrNoValuesYet)) << ch.Name;
    EXPECT_EQ(ch.UserSpanInfo, tpsensor::SpanInfo{}) << ch.Name;  // no parameter block yet
  }

  // The legacy head's single gain becomes the UserSpanInfo gain of every channel, with offset 0.
  r.line.legacy.Parameters = sensorhead::Parameters{.Gain = 1.5f};
  r.LegacyData({{"NO2", 250}, {"CO", 1.5f}}, {.IsWarmingUp = true});
  snap = r.Snapshot();
  EXPECT_TRUE(snap.IsLegacy);
  EXPECT_EQ(snap.ProductType, "GAS3");
  EXPECT_EQ(snap.FWVersion, "2.3");
  EXPECT_EQ(snap.SerialNumber, "");
  EXPECT_EQ(snap.HeadName, "");
  EXPECT_EQ(snap.Fan, hvmsg::FanInfo{});
  ASSERT_THAT(testing::ChannelNames(snap), ElementsAre("CO", "NO2"));
  const auto& co = snap.Data[0];
  const auto& no2 = snap.Data[1];
  EXPECT_EQ(co.DisplayName, "CO");
  EXPECT_EQ(co.Type, SensorType::Gas);
  EXPECT_FLOAT_EQ(co.Value, 1.5f);
  EXPECT_EQ(co.DecimalPoints, 1);
  EXPECT_FALSE(co.Error);
  EXPECT_TRUE(co.Status.IsWarmingUp);
  EXPECT_EQ(co.UserSpanInfo, (tpsensor::SpanInfo{1.5f, 0}));
  // Legacy channels get ConvFactor 0 and IsLegacy false, even though the snapshot's IsLegacy is
  // true.
  EXPECT_EQ(co.ConvFactor, 0);
  EXPECT_FALSE(co.IsLegacy);
  EXPECT_EQ(no2.DisplayName, "Nitrogen dioxide");
  EXPECT_FLOAT_EQ(no2.Value, 0.25f);
  EXPECT_EQ(no2.DecimalPoints, 4);
}

// ---- Connection states ----

TEST(SensorComms, StatesFollowChannelsReadingsAndTheirAge) {
  rig r;
  r.Start();
  EXPECT_THAT(r.line.made, ElementsAre("legacy"));
  // The manager's first driver is built from the configuration, so the retry count reaches the
  // legacy factory.
  EXPECT_EQ(r.line.legacyRetryCountSeen, static_cast<int>(kRetryCount));
  EXPECT_EQ(r.State(), CommsState::NoSensorConnected);
  auto snap = r.Snapshot();
  EXPECT_TRUE(helpers::Is(snap.Err, tpsensor::ErrSensorNotConnected));
  EXPECT_THAT(snap.Data, IsEmpty());

  // Protocols alone: still nothing.
  r.line.legacy.SupportedProtocols = {sensorhead::Protocol::HVMv5};
  r.Reply();
  EXPECT_EQ(r.State(), CommsState::NoSensorConnected);

  r.LegacyIdentified("GAS3", {"CO"});
  r.Reply();
  EXPECT_EQ(r.State(), CommsState::ConnectedToSensor);
  EXPECT_FALSE(r.Snapshot().Err);

  r.LegacyData({{"CO", 1}});
  EXPECT_EQ(r.State(), CommsState::ReceivingData);

  // A reading counts for less than 180 s: the pass that finds it exactly 180 s old moves on.
  // (Each pass answers, so the missed-reply count stays 0.)
  r.line.answers = true;
  r.line.changes = false;
  r.clock.Advance(180s - 20ms);
  r.Pass();
  EXPECT_EQ(r.State(), CommsState::ReceivingData);
  r.Pass();
  EXPECT_EQ(r.State(), CommsState::ConnectedToSensor);
  EXPECT_FALSE(r.Snapshot().Err);
  // Every pass since the reading was answered, so losing Receiving does not make a new driver.
  EXPECT_THAT(r.line.made, ElementsAre("legacy"));  // no reset

  r.line.answers = false;
  r.LegacyData({{"CO", 2}});
  EXPECT_EQ(r.State(), CommsState::ReceivingData);
}

TEST(SensorComms, StateChangesRaiseTheInfoFlagOnce) {
  rig r;
  r.Start();
  // The construction-time reset raises the flag once. Consuming it with true clears it for the
  // next call.
  auto [first, changed] = r.sensor->UpdatedData(true);
  EXPECT_TRUE(first.InfoUpdatedFlag);  // the reset at construction
  EXPECT_FALSE(r.sensor->UpdatedData(true).first.InfoUpdatedFlag);

  r.LegacyReceiving({{"CO", 1}});
  const auto [snap, headChanged] = r.sensor->UpdatedData(false);
  EXPECT_TRUE(snap.InfoUpdatedFlag);
  EXPECT_TRUE(headChanged);
  // The head-changed half is still reported on this consuming call, after a non-consuming call
  // already showed it.
  EXPECT_TRUE(r.sensor->UpdatedData(true).second);  // consuming still reports it ...
  const auto [after, again] = r.sensor->UpdatedData(true);
  EXPECT_FALSE(after.InfoUpdatedFlag);  // ... once
  EXPECT_FALSE(again);

  r.line.answers = true;
  r.line.changes = false;
  // Answered passes that report no change leave the info flag down.
  r.Pass(3);  // nothing new
  EXPECT_FALSE(r.sensor->UpdatedData(true).first.InfoUpdatedFlag);
  r.line.answers = false;
  r.LegacyData({{"CO", 2}});  // newer information
  EXPECT_TRUE(r.sensor->UpdatedData(true).first.InfoUpdatedFlag);
}

// The drivers stamp readings with the wall clock. Setting the clock back must not make new
// readings look old (no statistics, no Receiving state) nor keep stale ones fresh.
TEST(SensorComms, WallClockChangesDoNotConfuseTheReadingAge) {
  rig r;
  r.Start();
  r.LegacyReceiving({{"CO", 1}});
  ASSERT_EQ(r.stats.batches.size(), 1u);

  // The test expects a reading stamped after the wall clock jumps back 24 h to still feed
  // statistics and keep ReceivingData.
  r.clock.SetWall(r.clock.Now() - 24h);
  r.LegacyData({{"CO", 2}});
  EXPECT_EQ(r.stats.batches.size(), 2u);
  EXPECT_EQ(r.State(), CommsState::ReceivingData);

  // Moving the wall clock forward 48 h does not age the reading by itself. Only the 180 s the
  // clock then advances ends ReceivingData.
  r.clock.SetWall(r.clock.Now() + 48h);
  r.Pass();
  EXPECT_EQ(r.State(), CommsState::ReceivingData);
  r.line.answers = true;
  r.line.changes = false;
  r.clock.Advance(180s);
  r.Pass();
  EXPECT_EQ(r.State(), CommsState::ConnectedToSensor);
}

// ---- Unanswered requests ----

TEST(SensorComms, FiveUnansweredSendsResetTheHead) {
  rig r;
  r.Start();
  r.LegacyReceiving({{"CO", 1}});
  // Polls taken by the first driver before the silent passes start, so the total can be checked
  // after the reset.
  const int before = r.line.PollsOfLast();
  r.sink.Clear();

  // Each of these passes sends without an answer, because Reply() lowered `answers`.
  r.Pass(4);  // four sends without a reply
  EXPECT_EQ(r.State(), CommsState::ReceivingData);
  EXPECT_THAT(r.line.made, ElementsAre("legacy"));
  EXPECT_FALSE(r.sink.Contains("Resetting sensor"));

  // The reset replaces the driver within this same pass, so the old driver's five polls are its
  // last and the new driver starts at 0.
  r.Pass();  // the fifth
  EXPECT_EQ(r.State(), CommsState::NoSensorConnected);
  EXPECT_THAT(r.line.made, ElementsAre("legacy", "legacy"));
  EXPECT_EQ(r.line.polls[0], before + 5);
  EXPECT_EQ(r.line.PollsOfLast(), 0);
  EXPECT_TRUE(r.sink.Contains("Resetting sensor"));
  auto snap = r.Snapshot();
  EXPECT_TRUE(helpers::Is(snap.Err, tpsensor::ErrSensorNotConnected));
  EXPECT_THAT(snap.Data, IsEmpty());
  EXPECT_EQ(snap.ProductType, "");

  // The replacement first polls on the following pass, starting discovery.
  r.Pass();  // the sixth pass: the new driver starts discovery
  EXPECT_EQ(r.line.PollsOfLast(), 1);

  // With nothing connected the driver is kept however long the head stays silent.
  r.Pass(20);
  EXPECT_THAT(r.line.made, ElementsAre("legacy", "legacy"));
  EXPECT_EQ(r.line.PollsOfLast(), 21);
}

TEST(SensorComms, RepliesFailedSendsAndIdlePassesDoNotCount) {
  struct tc {
    const char* name;
    bool sends;
    helpers::Error err;
    bool answerEvery4th;
  };
  const helpers::Error writeErr = helpers::Errorf("write failed");
  const tc cases[] = {
      {"nothing sent", false, {}, false},
      {"send failed", false, writeErr, false},
      {"sent with an error", true, writeErr, false},
      {"answered now and then", true, {}, true},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    rig r;
    r.Start();
    r.LegacyReceiving({{"CO", 1}});
    r.line.sends = c.sends;
    r.line.pollErr = c.err;
    for (int i = 0; i < 40; ++i) {
      // Answering every fourth pass leaves at most three unanswered sends in a row, fewer than the
      // four the previous test shows to be harmless.
      if (c.answerEvery4th && i % 4 == 3) {
        r.Reply(false);
      } else {
        r.Pass();
      }
    }
    EXPECT_EQ(r.State(), CommsState::ReceivingData);
    EXPECT_THAT(r.line.made, ElementsAre("legacy"));
    // The poll error is logged only in the cases that set one, including a failed send, yet never
    // counts toward a reset.
    EXPECT_EQ(r.sink.Contains("Poll error: write failed"), static_cast<bool>(c.err));
  }
}

TEST(SensorComms, AConnectedHeadThatLosesItsChannelsIsReset) {
  rig r;
  r.Start();
  r.LegacyIdentified("GAS3", {"CO", "NO2"});
  r.Reply();
  ASSERT_EQ(r.State(), CommsState::ConnectedToSensor);
  // The head re-identifies with a new channel count: the driver starts a new, empty table
  // (same product, so not a new head).
  r.line.legacy.Channels.clear();
  r.Reply();
  EXPECT_EQ(r.State(), CommsState::NoSensorConnected);
  EXPECT_THAT(r.line.made, ElementsAre("legacy", "legacy"));
}

// ---- Protocols and head changes ----

TEST(SensorHeads, LegacyDiscoveryNamingTheFramedProtocolSwitchesDrivers) {
  rig r;
  r.Start();
  // Three unanswered sends before the switch. Together with the four after it, they would pass the
  // limit unless the count restarts.
  r.Pass(3);  // three unanswered discovery sends
  r.line.legacy.SupportedProtocols = {sensorhead::Protocol::HVMv5, sensorhead::Protocol::HVMsg};
  r.line.legacy.ProductType = "PM";  // not folded: the switch is all that happens
  r.Reply();
  EXPECT_THAT(r.line.made, ElementsAre("legacy", "framed"));
  EXPECT_TRUE(r.sink.Contains("Communicating with Sensorhead using HVMsg protocol"));
  // ProductType stays empty, because the switching reply is not folded.
  EXPECT_EQ(r.Snapshot().ProductType, "");
  // The protocol switch does not report a changed head.
  EXPECT_FALSE(r.sensor->UpdatedData(false).second);
  // The count started again: four more unanswered sends do not reset.
  r.Pass(4);
  EXPECT_THAT(r.line.made, ElementsAre("legacy", "framed"));
  // The framed driver's fan reports become the configuration's fan override.
  ASSERT_TRUE(r.line.fanCallback);
  // A fan report of 90 becomes an override with speed 90 and the last field false.
  r.line.fanCallback(90);
  EXPECT_EQ(r.config.FanOverrides().back(), (hvmsg::FanInfo{true, true, 90, false}));
}

// The first identity is a new head but needs no reset: the driver stays, the change is reported
// once, calibration is cancelled and a default fan override is written.
TEST(SensorHeads, FirstIdentificationMarksTheHeadChangedWithoutAReset) {
  rig r;
  r.Start();
  const auto overrides = r.config.FanOverrides().size();
  r.LegacyIdentified("GAS3", {"CO"});
  r.Reply();
  EXPECT_THAT(r.line.made, ElementsAre("legacy"));
  EXPECT_TRUE(r.sensor->UpdatedData(true).second);
  EXPECT_FALSE(r.sensor->UpdatedData(true).second);
  EXPECT_GT(r.line.cancels, 0);
  EXPECT_GT(r.config.FanOverrides().size(), overrides);
  EXPECT_EQ(r.config.FanOverrides().back(), hvmsg::FanInfo{});
  EXPECT_TRUE(r.sink.Contains("New sensor detected:"));
}

TEST(SensorHeads, ChangedHeadsAreResetAndIdentifiedAgain) {
  struct tc {
    const char* name;
    bool framed;
    std::function<void(rig&)> change;
    const char* logged;
  };
  const tc cases[] = {
      {"legacy product", false,
       [](rig& r) {
         r.LegacyIdentified("GAS3B", {"CO"});
         r.Reply();
       },
       "New sensor detected:"},
      {"framed serial", true,
       [](rig& r) {
         r.FramedInfo(pb::CUBIC_PM, "PM-2", {channelInfo("PM1", pb::PM, pb::MG_M3, 3)});
         r.Reply();
       },
       "New sensor detected: type: CUBIC_PM serial_number: \"PM-2\""},
      {"framed type", true,
       [](rig& r) {
         r.FramedInfo(pb::KVX, "PM-1", {channelInfo("PM1", pb::PM, pb::MG_M3, 3)});
         r.Reply();
       },
       "type: KVX"},
      {"framed without ID", true,
       [](rig& r) {
         // Losing the head's identity block is enough for the manager to assume another head.
         r.line.framed.Head.reset();
         r.Reply();
       },
       "HVMsg received with no ID. Assuming head changed!"},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    rig r;
    r.Start();
    if (c.framed) {
      r.SwitchToFramed();
      r.FramedInfo(pb::CUBIC_PM, "PM-1", {channelInfo("PM1", pb::PM, pb::MG_M3, 3)});
      r.Reply();
      r.FramedData({{"PM1", 0.01f}});
    } else {
      r.LegacyReceiving({{"CO", 1}});
    }
    ASSERT_EQ(r.State(), CommsState::ReceivingData);
    // Consumes the flags from setup, so the changed-head report checked afterwards comes from the
    // change alone.
    r.sensor->UpdatedData(true);
    const auto made = r.line.made.size();
    r.sink.Clear();

    c.change(r);
    EXPECT_EQ(r.State(), CommsState::NoSensorConnected);
    EXPECT_EQ(r.line.made.size(), made + 1);
    // Every reset starts again with a legacy driver, even from the framed protocol.
    EXPECT_EQ(r.line.made.back(), "legacy");
    EXPECT_TRUE(r.sink.Contains(c.logged)) << ::testing::PrintToString(r.sink.Messages());
    EXPECT_TRUE(r.sink.Contains("Resetting sensor"));
    const auto [snap, headChanged] = r.sensor->UpdatedData(true);
    EXPECT_TRUE(headChanged);
    EXPECT_TRUE(snap.InfoUpdatedFlag);
    EXPECT_TRUE(helpers::Is(snap.Err, tpsensor::ErrSensorNotConnected));
  }
}

TEST(SensorHeads, TheKVXFactorySerialCountsAsEmpty) {
  rig r;
  r.Start();
  r.SwitchToFramed();
  // The serial is trimmed before the comparison, so the padded factory value is still recognised
  // and ignored.
  r.FramedInfo(pb::KVX, " 2201-2000002-Z ", {channelInfo("CO2", pb::GAS, pb::PPM, 0)});
  r.Reply();
  r.FramedData({{"CO2", 415}});
  EXPECT_EQ(r.Snapshot().SerialNumber, "");
  EXPECT_TRUE(r.sink.Contains(
      "2201-2000002-Z is the KVX default (KVX has not had its SerialNum programmed). Hence "
      "this SerialNum is IGNORED"));
  r.sensor->UpdatedData(true);

  // Another KVX head with the factory serial: not told apart.
  r.FramedInfo(pb::KVX, "2201-2000002-Z", {channelInfo("CO2", pb::GAS, pb::PPM, 0)});
  r.line.framed.Head->set_display_name("Another head");
  r.Reply();
  EXPECT_EQ(r.State(), CommsState::ReceivingData);
  EXPECT_THAT(r.line.made, ElementsAre("legacy", "framed"));
  EXPECT_FALSE(r.sensor->UpdatedData(true).second);
  EXPECT_EQ(r.Snapshot().HeadName, "Another head");
}

// ---- Statistics ----

TEST(SensorStatistics, EachNewReadingFeedsOneBatch) {
  rig r;
  r.Start();
  r.LegacyIdentified("GAS3", {"CO", "NO2"});
  r.Reply();
  EXPECT_THAT(r.stats.batches, IsEmpty());  // channels but no reading

  r.LegacyData({{"CO", 1}, {"NO2", 2}});
  ASSERT_EQ(r.stats.batches.size(), 1u);
  // A re-identification reply that changes the table but carries no new reading.
  r.line.legacy.InfoUpdateTime = r.clock.Now();
  r.Reply();
  r.Reply(false);
  EXPECT_EQ(r.stats.batches.size(), 1u);

  r.LegacyData({{"CO", 3}, {"NO2", 4}}, {.IsSensorAging = true});
  ASSERT_EQ(r.stats.batches.size(), 2u);
  const auto& b = r.stats.batches[1];
  // The batch is stamped with the reading's ConcUpdateTime, not with the pass time.
  EXPECT_EQ(b.t, r.line.legacy.ConcUpdateTime);
  ASSERT_EQ(b.values.size(), 2u);
  EXPECT_EQ(b.values[0].Name, "CO");
  EXPECT_EQ(b.values[0].Concentration, 3);
  EXPECT_TRUE(b.values[0].Status.IsSensorAging);
  EXPECT_FALSE(b.values[0].Err);
  EXPECT_EQ(b.values[1].Name, "NO2");
}

// ---- Zero calibration ----

// The states a poller of CheckZeroCalibration sees, without repeats.
struct zeroPoller {
  void Look(Sensor& s) {
    const ZS z = s.CheckZeroCalibration();
    if (seen.empty() || seen.back() != z) seen.push_back(z);
  }
  std::vector<ZS> seen;
};

TEST(SensorZeroCalibration, RefusedWhileNoHeadIsConnected) {
  rig r;
  r.Start();
  // Refused while NoSensorConnected. Later passes make no request, and the state stays Idle.
  EXPECT_FALSE(r.sensor->StartZeroCalibration());
  EXPECT_TRUE(r.sink.Contains("Cannot start zero calibration when disconnected"));
  r.Pass(3);
  EXPECT_EQ(r.sensor->CheckZeroCalibration(), ZS::Idle);
  EXPECT_EQ(r.line.zeroRequests, 0);
}

TEST(SensorZeroCalibration, LegacyHeadRunsRequestedInProgressComplete) {
  // The same run is checked with the poller looking after every step, and looking only at the end.
  for (bool pollEveryPass : {true, false}) {
    SCOPED_TRACE(pollEveryPass ? "polled every pass" : "polled at the end");
    rig r;
    r.Start();
    r.LegacyReceiving({{"CO", 1}, {"NO2", 2}});
    zeroPoller p;
    auto pass = [&](auto&& step) {
      step();
      if (pollEveryPass) p.Look(*r.sensor);
    };

    ASSERT_TRUE(r.sensor->StartZeroCalibration());
    EXPECT_TRUE(r.sink.Contains("Initiate zero calibration"));
    // Only a poller that looks before the first pass sees RequestPending. At the end, the first
    // look already finds Requested.
    if (pollEveryPass) p.Look(*r.sensor);
    pass([&] { r.Pass(); });  // the driver takes the request
    EXPECT_EQ(r.line.zeroRequests, 1);
    pass([&] { r.LegacyData({{"CO", 1}, {"NO2", 2}}, {.IsZeroCalibration = true}); });
    pass([&] { r.LegacyData({{"CO", 0}, {"NO2", 0}}, {.IsZeroCalibration = true}); });
    const int requests = r.line.zeroRequests;
    EXPECT_EQ(requests, 2);  // asked on each pass until the head showed progress
    pass([&] { r.LegacyData({{"CO", 0}, {"NO2", 0}}); });
    // After the head stops showing zero calibration, later passes make no further requests.
    pass([&] { r.Pass(3); });
    EXPECT_EQ(r.line.zeroRequests, requests);

    // Four looks are enough to walk Requested → InProgress → Complete even when nothing was looked
    // at before. The test expects each look to show the next step rather than jump straight to the
    // end.
    for (int i = 0; i < 4; ++i) p.Look(*r.sensor);
    if (pollEveryPass) {
      EXPECT_THAT(p.seen,
                  ElementsAre(ZS::RequestPending, ZS::Requested, ZS::InProgress, ZS::Complete));
    } else {
      EXPECT_THAT(p.seen, ElementsAre(ZS::Requested, ZS::InProgress, ZS::Complete));
    }
    EXPECT_EQ(r.sensor->CheckZeroCalibration(), ZS::Complete);
  }
}

TEST(SensorZeroCalibration, FramedDriverProgressAndCompletion) {
  struct tc {
    const char* name;
    std::vector<CalibProgress> replies;  // what the driver reports on successive replies
    std::vector<ZS> seen;
  };
  const tc cases[] = {
      {"flagged then done",
       {{true, false}, {false, false}},
       {ZS::Requested, ZS::InProgress, ZS::Complete}},
      // A completion report goes straight to Complete; the poller is still shown the steps.
      {"completion report", {{false, true}}, {ZS::Requested, ZS::InProgress, ZS::Complete}},
      {"nothing reported", {{false, false}, {false, false}}, {ZS::Requested}},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    rig r;
    r.Start();
    r.SwitchToFramed();
    r.FramedInfo(pb::KVX, "K-1", {channelInfo("CO2", pb::GAS, pb::PPM, 0)});
    r.Reply();
    r.FramedData({{"CO2", 400}});
    ASSERT_TRUE(r.sensor->StartZeroCalibration());
    r.Pass();
    for (const CalibProgress& p : c.replies) {
      r.line.progress = p;
      r.FramedData({{"CO2", 400}});
    }
    // Cleared so the polled states come only from what the manager already folded.
    r.line.progress = {};
    zeroPoller p;
    for (int i = 0; i < 5; ++i) p.Look(*r.sensor);
    EXPECT_EQ(p.seen, c.seen);
  }
}

TEST(SensorZeroCalibration, RequestsUseTheRetries) {
  rig r;
  r.Start();
  r.LegacyReceiving({{"CO", 1}});
  r.line.acceptZero = false;
  ASSERT_TRUE(r.sensor->StartZeroCalibration());
  // Refused requests do not use up a retry, and the state stays RequestPending.
  r.Pass(3);  // refused: no retry used
  EXPECT_EQ(r.sensor->CheckZeroCalibration(), ZS::RequestPending);
  r.line.acceptZero = true;
  // Each of these answered passes makes one accepted request, and none shows progress.
  for (int i = 0; i < 3; ++i) r.Reply(false);  // answered, but no progress shown
  r.Pass(4);                                   // two more requests use the last retries
  EXPECT_EQ(r.line.zeroRequests, static_cast<int>(kRetryCount));
  EXPECT_EQ(r.sensor->CheckZeroCalibration(), ZS::Requested);
}

TEST(SensorZeroCalibration, AResetCancelsIt) {
  rig r;
  r.Start();
  r.LegacyReceiving({{"CO", 1}});
  ASSERT_TRUE(r.sensor->StartZeroCalibration());
  r.Pass();
  r.LegacyData({{"CO", 1}}, {.IsZeroCalibration = true});
  EXPECT_EQ(r.sensor->CheckZeroCalibration(), ZS::Requested);
  const int cancels = r.line.cancels;
  // Enough silent passes to reset the head. The reset cancels the driver's calibration and returns
  // the state to Idle.
  r.Pass(static_cast<int>(kRetryCount));  // the head goes silent
  EXPECT_EQ(r.State(), CommsState::NoSensorConnected);
  EXPECT_TRUE(r.sink.Contains("Cancel ZeroCal"));
  EXPECT_GT(r.line.cancels, cancels);
  EXPECT_EQ(r.sensor->CheckZeroCalibration(), ZS::Idle);
  const int requests = r.line.zeroRequests;
  // After the reset, no pass requests zero calibration again.
  r.Pass(5);
  EXPECT_EQ(r.line.zeroRequests, requests);
}

// ---- Fan and span ----

TEST(SensorFan, SpeedGoesToTheHeadAndWhenSavedToTheOverride) {
  rig r;
  r.Start();
  r.SwitchToFramed();
  r.FramedInfo(pb::CUBIC_PM, "PM-1", {channelInfo("PM1", pb::PM, pb::MG_M3, 3)});
  r.line.framed.FanInfo = {true, true, 100, true};
  r.Reply();
  const auto before = r.config.FanOverrides().size();

  // An unsaved speed goes to the head only. A saved one also writes an override that copies the
  // head's fan info with the speed replaced: 100 becomes 130.
  r.sensor->SetDesiredFanSpeed(120, false);
  EXPECT_EQ(r.config.FanOverrides().size(), before);
  r.sensor->SetDesiredFanSpeed(130, true);
  EXPECT_THAT(r.line.fans, ElementsAre(std::pair{120u, false}, std::pair{130u, true}));
  ASSERT_EQ(r.config.FanOverrides().size(), before + 1);
  EXPECT_EQ(r.config.FanOverrides().back(), (hvmsg::FanInfo{true, true, 130, true}));
  EXPECT_TRUE(r.sink.Contains("Set the desired fan speed to 130 and save = true"));
}

TEST(SensorSpan, CallbacksReadAndWriteTheChannelGain) {
  rig r;
  r.Start();
  // The span callbacks are expected to be registered by this call.
  r.sensor->InitsComplete();
  ASSERT_TRUE(r.config.get);
  ASSERT_TRUE(r.config.set);
  // With no head connected, the callback returns 0 and false.
  EXPECT_EQ(r.config.get("CO"), (std::pair{0.0f, false}));  // nothing connected

  r.line.legacy.Parameters = sensorhead::Parameters{.Gain = 1};
  r.LegacyReceiving({{"CO", 1}, {"NO2", 2}});
  EXPECT_EQ(r.config.get("CO"), (std::pair{1.0f, true}));
  EXPECT_EQ(r.config.get("SO2"), (std::pair{0.0f, false}));

  // Both gains are forwarded to the driver even for SO2, which the head lacks. A later get returns
  // the new gain for CO only, while NO2 keeps the head's 1.
  r.config.set("CO", 2.5f);
  r.config.set("SO2", 3);
  EXPECT_THAT(r.line.spans,
              ElementsAre(std::pair{std::string("CO"), 2.5f}, std::pair{std::string("SO2"), 3.0f}));
  EXPECT_EQ(r.config.get("CO"), (std::pair{2.5f, true}));
  EXPECT_EQ(r.config.get("NO2"), (std::pair{1.0f, true}));
}

// ---- Debug text ----

TEST(SensorInformationText, ListsIdentityFanAndChannels) {
  sensorInformation info;
  info.productType = "CUBIC_PM";
  info.serialNumber = "PM-1";
  info.headName = "PM head";
  info.fwVersion = "v0.4.7";
  channelData ch;
  ch.concentration = 0.5f;
  ch.decimalPoints = 3;
  ch.status.IsSensorAging = true;
  info.channels["PM1"] = ch;
  const std::string head =
      "Sensor information:\n\tproduct:\"CUBIC_PM\"\n\ts/n:\"PM-1\"\n\tname:\"PM head\"\n"
      "\tversion:v0.4.7\n";
  // With only IsSensorAging set, the status prints as "{a}". The fan line sits between the header
  // and the channels.
  const std::string channel = "\tchannel \"PM1\": concentration:0.5, decimalPoints:3, status:{a}\n";
  EXPECT_EQ(info.String(), head + channel);
  // Each fan variant below replaces the same middle line. The first (default) value prints nothing
  // there.
  info.fan = {true, false, 0, false};
  EXPECT_EQ(info.String(), head + "No Fan\n" + channel);
  info.fan = {true, true, 100, false};
  EXPECT_EQ(info.String(), head + "Fan 100Hz (fixed-Value)\n" + channel);
  info.fan = {true, true, 100, true};
  EXPECT_EQ(info.String(), head + "Fan 100Hz\n" + channel);
}

// ---- Threads ----

// The UI thread's calls while the main loop runs: every snapshot the UI thread takes is one
// the main loop could have produced (channels only with the head's identity, the one channel
// with a reading the head sent), and the last one holds the head's last reading. ThreadSanitizer
// runs this test to catch unguarded access.
TEST(SensorThreads, UiCallsDuringUpdates) {
  rig r;
  r.Start();
  r.sensor->InitsComplete();
  std::atomic<bool> done{false};
  std::atomic<int> snapshots{0};
  std::atomic<int> inconsistent{0};
  std::thread ui([&] {
    while (!done) {
      const tpsensor::SensorReadData snap = r.sensor->UpdatedData(true).first;
      ++snapshots;
      if (!snap.Data.empty()) {
        const auto [co, found] = snap.ChannelData("CO");
        // The main loop sends only 0, 50, 100, 150 and 200, so any other value means a torn or
        // invented reading.
        const bool sentValue = co.Value >= 0 && co.Value <= 200 &&
                               co.Value == static_cast<float>(static_cast<int>(co.Value) / 50 * 50);
        if (snap.ProductType != "GAS3" || snap.Data.size() != 1 || !found || !sentValue) {
          ++inconsistent;
        }
      }
      (void)r.sensor->CheckZeroCalibration();
      (void)r.sensor->StartZeroCalibration();
      r.sensor->SetDesiredFanSpeed(100, true);
      (void)r.config.get("CO");
    }
  });
  for (int i = 0; i < 200; ++i) {
    if (i % 50 == 0) {
      r.LegacyReceiving({{"CO", static_cast<float>(i)}});
    } else {
      r.Pass();
    }
  }
  r.LegacyData({{"CO", 200.0f}});
  // Let the UI thread see the final state at least once.
  const int seen = snapshots.load();
  while (snapshots.load() < seen + 2) std::this_thread::yield();
  done = true;
  ui.join();

  EXPECT_EQ(inconsistent.load(), 0);
  const tpsensor::SensorReadData last = r.Snapshot();
  EXPECT_EQ(last.ProductType, "GAS3");
  const auto [co, found] = last.ChannelData("CO");
  ASSERT_TRUE(found);
  EXPECT_EQ(co.Value, 200.0f);
  EXPECT_EQ(r.State(), CommsState::ReceivingData);
}

}  // namespace
}  // namespace sensor
