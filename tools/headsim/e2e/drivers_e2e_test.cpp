// End-to-end runs of both sensor-head drivers against the simulated head. The simulator
// answers on a pseudo-terminal; the driver talks to the terminal's slave side through the
// real serial port. Every test drives its driver as the sensor manager does, one Poll and
// one ProcessResponse per main-loop pass, on the real clock with short intervals, and every
// wait is bounded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/hal/halUART/halUART.hpp"
#include "internal/platform/clock.hpp"
#include "internal/sensor/protocol/hvmsg/sensorHead.hpp"
#include "internal/sensor/protocol/hvmv5/hvmv5.hpp"
#include "tools/headsim/simulator.hpp"
#include "tools/headsim/testSupport.hpp"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using headsim::Protocol;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using steady = std::chrono::steady_clock;
using Readings = std::map<std::string, float>;

constexpr helpers::Duration kPollInterval = 50ms;
// Well above the split pause below, so that a reply in two parts is never timed out even
// when the machine is busy.
constexpr helpers::Duration kResponseTimeout = 400ms;
// The pause between the two parts of a split reply.
constexpr helpers::Duration kSplitPause = 100ms;
// The main loop's pause between passes.
constexpr auto kLoopPause = 10ms;
// The longest one step of a test may take: far more than any step needs, so that a loaded
// machine does not fail a test; a passing run never waits for it.
constexpr helpers::Duration kStepLimit = 10s;

// Legacy command names as the simulator logs them.
constexpr const char* kProtocols = "SupportedProtocolRequest";
constexpr const char* kInformation = "SensorInformation";
constexpr const char* kProperties = "SensorPropertyDownload";
constexpr const char* kParameterRead = "SensorParameterRead";
constexpr const char* kParameterWrite = "SensorParameterWrite";
constexpr const char* kSetParameters = "SetParameters";
constexpr const char* kDataRequest = "DataRequestVIReport";
constexpr const char* kZeroCalibrate = "ZeroCalibrate";

// ---- Simulated heads ----

using headsim::testsupport::NamedChannel;

// n whole numbers counting up from first.
std::vector<double> counting(double first, int n) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(first + i);
  return v;
}

constexpr float kCO2Start = 400;
constexpr float kPM1Start = 0.01f;
constexpr double kPM1Step = 0.02;  // per second
const std::vector<double> kPM25 = {0.005, 0.01, 0.015, 0.02};
constexpr float kPM4 = 0.012f;
constexpr float kPM10 = 0.018f;

const headsim::Parameters kGasParameters{.HTR = 4.2f,
                                         .H3 = 0,
                                         .TEMA = 25,
                                         .TIMA = 60,
                                         .TEMR = 25,
                                         .TIMR = 60,
                                         .H0 = 1,
                                         .H1 = 0,
                                         .H2 = 0,
                                         .PWMH = 200,
                                         .PWML = 20,
                                         .Gain = 1};

// A legacy head with three gas channels. CO2 comes from a ramp; CO and NO2 from two lists
// walked in step, so that NO2 is CO + 100 in every whole data reply and a reply taken in
// part shows.
headsim::Profile gasHead() {
  using headsim::ValueSource;
  headsim::Profile p = headsim::testsupport::GasHead();
  const auto gas = headsim::ChannelType::GAS;
  const auto ppm = headsim::SensorUnit::PPM;
  p.Channels = {
      NamedChannel("CO2", ValueSource::Ramp(kCO2Start, 40, std::nullopt, false), 0, gas, ppm),
      NamedChannel("CO", ValueSource::List(counting(1, 20)), 1, gas, ppm),
      NamedChannel("NO2", ValueSource::List(counting(101, 20)), 3, gas, ppm)};
  p.Params = kGasParameters;
  p.ZeroCalibration = 1s;
  return p;
}

// A legacy head with one channel, named after the head.
headsim::Profile no2Head() {
  headsim::Profile p;
  p.Protocols = {Protocol::Legacy};
  p.Id.LegacyVersion = 12;
  p.Id.LegacyName = "NO2";
  p.SwapId = headsim::DefaultSwapIdentity(p.Id);
  p.Channels = {NamedChannel("NO2", headsim::ValueSource::Constant(0.021), 3,
                             headsim::ChannelType::GAS, headsim::SensorUnit::PPM)};
  return p;
}

// A particle head speaking both protocols, with a settable fan.
headsim::Profile pmHead(headsim::SensorType type = headsim::SensorType::CUBIC_PM) {
  using headsim::ValueSource;
  headsim::Profile p = headsim::testsupport::ParticleHead(type);
  const auto pm = headsim::ChannelType::PM;
  const auto mg = headsim::SensorUnit::MG_M3;
  p.Channels = {
      NamedChannel("PM1", ValueSource::Ramp(kPM1Start, kPM1Step, std::nullopt, false), 3, pm, mg),
      NamedChannel("PM2.5", ValueSource::List(kPM25), 3, pm, mg),
      NamedChannel("PM4", ValueSource::Constant(kPM4), 3, pm, mg),
      NamedChannel("PM10", ValueSource::Constant(kPM10), 3, pm, mg)};
  p.ZeroCalibration = 1s;
  return p;
}

std::vector<std::string> keys(const Readings& r) {
  std::vector<std::string> k;
  for (const auto& [name, value] : r) k.push_back(name);
  return k;
}

// What is wrong with readings of the gas head; empty when nothing is.
std::string gasProblem(const Readings& r) {
  if (keys(r) != std::vector<std::string>{"CO", "CO2", "NO2"}) {
    return fmt::format("channels {}", fmt::join(keys(r), ","));
  }
  const float co = r.at("CO");
  if (r.at("CO2") < kCO2Start) return fmt::format("CO2 {}", r.at("CO2"));
  if (co < 1 || co > 20 || co != std::floor(co)) return fmt::format("CO {}", co);
  if (r.at("NO2") != co + 100)
    return fmt::format("CO {} and NO2 {} of different replies", co, r.at("NO2"));
  return "";
}

// What is wrong with readings of the particle head; empty when nothing is.
std::string pmProblem(const Readings& r) {
  if (keys(r) != std::vector<std::string>{"PM1", "PM10", "PM2.5", "PM4"}) {
    return fmt::format("channels {}", fmt::join(keys(r), ","));
  }
  if (r.at("PM1") < kPM1Start) return fmt::format("PM1 {}", r.at("PM1"));
  if (std::none_of(kPM25.begin(), kPM25.end(),
                   [&](double v) { return static_cast<float>(v) == r.at("PM2.5"); })) {
    return fmt::format("PM2.5 {}", r.at("PM2.5"));
  }
  if (r.at("PM4") != kPM4 || r.at("PM10") != kPM10) {
    return fmt::format("PM4 {} PM10 {}", r.at("PM4"), r.at("PM10"));
  }
  return "";
}

// ---- The drivers, as the tests see them ----

// When a request was written: the driver's clock read it between Before and After.
struct sendTime {
  steady::time_point Before, After;
};

// One driver of either protocol, with counts of its exchanges.
class driver {
 public:
  virtual ~driver() = default;

  // One main-loop pass: Poll, then ProcessResponse.
  void Pass(halUART::UART& uart) {
    const auto before = steady::now();
    const bool wrote = poll(uart);
    const auto after = steady::now();
    if (wrote) {
      if (awaiting_) ++Missed;
      awaiting_ = true;
      ++Sent;
      Sends.push_back({before, after});
    }
    if (respond(uart)) {
      awaiting_ = false;
      ++Answered;
    }
  }
  // When the last data reply arrived.
  virtual helpers::Time DataTime() const = 0;
  virtual Readings Values() const = 0;
  // Legacy: the head's name; framed: its serial number.
  virtual std::string Identity() const = 0;

  void ResetCounts() { Sent = Answered = Missed = 0; }

  int Sent = 0;                 // requests written
  int Answered = 0;             // replies taken
  int Missed = 0;               // requests followed by another with no reply in between
  std::vector<sendTime> Sends;  // every request written, oldest first
  std::vector<std::string> PollErrors;

 protected:
  // Poll; true when a request was written.
  virtual bool poll(halUART::UART& uart) = 0;
  // ProcessResponse; true when a reply was taken.
  virtual bool respond(halUART::UART& uart) = 0;

 private:
  bool awaiting_ = false;
};

class legacyDriver final : public driver {
 public:
  explicit legacyDriver(dbg::Logger& log) : Head(log, config(), platform::DefaultClock()) {}

  helpers::Time DataTime() const override { return Head.Information().ConcUpdateTime; }
  Readings Values() const override {
    Readings r;
    for (const auto& [name, ch] : Head.Information().Channels) r[name] = ch.Concentration;
    return r;
  }
  std::string Identity() const override { return Head.Information().ProductType; }

  hvmv5::SensorHead Head;

 private:
  bool poll(halUART::UART& uart) override {
    const auto r = Head.Poll(uart);
    if (r.err) PollErrors.push_back(r.err.Message());
    return r.sent;
  }
  bool respond(halUART::UART& uart) override { return Head.ProcessResponse(uart).responded; }

  static tpconfig::SensorConfig config() {
    tpconfig::SensorConfig c;
    c.PollInterval = kPollInterval;
    c.ResponseTimeout = kResponseTimeout;
    return c;
  }
};

class framedDriver final : public driver {
 public:
  explicit framedDriver(dbg::Logger& log)
      : Head(log, kPollInterval, kResponseTimeout, hvmsg::SensorHead::DefaultConfigSetTimeout,
             platform::DefaultClock()) {}

  helpers::Time DataTime() const override { return Head.Information().ConcUpdateTime; }
  Readings Values() const override { return Head.Information().Values; }
  std::string Identity() const override {
    const auto info = Head.Information();
    return info.Head ? info.Head->id().serial_number() : "";
  }

  hvmsg::SensorHead Head;

 private:
  bool poll(halUART::UART& uart) override {
    const auto r = Head.Poll(uart);
    if (!r) {
      PollErrors.push_back(r.error().Message());
      return false;
    }
    return *r;
  }
  bool respond(halUART::UART& uart) override { return Head.ProcessResponse(uart).Responded; }
};

// ---- The bench: simulator, serial port, driver ----

class DriversE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // The drivers' frames, decode errors, fan and zero-calibration lines, for Trace().
    bench_.Log.SetConditional("cfz");
  }

  void TearDown() override {
    if (driver_) {
      EXPECT_THAT(driver_->PollErrors, IsEmpty());
    }
    EXPECT_FALSE(bench_.Stop());
    EXPECT_THAT(bench_.ErrorLines(), IsEmpty());
  }

  // Starts a simulated head and a driver of the protocol on its line.
  void Start(headsim::Profile profile, Protocol protocol) {
    started_ = steady::now();
    const helpers::Error err = bench_.Start(std::move(profile));
    ASSERT_FALSE(err) << err.Message();
    if (protocol == Protocol::Legacy) {
      auto d = std::make_unique<legacyDriver>(bench_.Log);
      legacy_ = &d->Head;
      driver_ = std::move(d);
    } else {
      auto d = std::make_unique<framedDriver>(bench_.Log);
      framed_ = &d->Head;
      driver_ = std::move(d);
    }
  }

  void Pass() {
    driver_->Pass(bench_.Port());
    std::this_thread::sleep_for(kLoopPause);
  }

  // Runs passes until done() holds or the limit has passed; done()'s last answer.
  bool RunUntil(const std::function<bool()>& done, helpers::Duration limit = kStepLimit) {
    const auto end = steady::now() + limit;
    while (!done()) {
      if (steady::now() >= end) return false;
      Pass();
    }
    return true;
  }

  void RunFor(helpers::Duration d) {
    const auto end = steady::now() + d;
    while (steady::now() < end) Pass();
  }

  // Runs until n more data replies have reached the driver; each reading seen goes to
  // `each` when given.
  bool RunUntilData(int n, helpers::Duration limit = kStepLimit,
                    const std::function<void(const Readings&)>& each = {}) {
    int seen = 0;
    helpers::Time last = driver_->DataTime();
    return RunUntil(
        [&] {
          const helpers::Time t = driver_->DataTime();
          if (t != last) {
            last = t;
            ++seen;
            if (each) each(driver_->Values());
          }
          return seen >= n;
        },
        limit);
  }

  std::vector<std::string> Commands(std::size_t from = 0) const { return bench_.Commands(from); }
  std::size_t Mark() const { return bench_.Mark(); }
  // How many requests the head has taken since the time (noise and broken frames aside).
  int RequestsSince(helpers::Time t) const {
    int n = 0;
    for (const auto& r : bench_.Sim().Log()) {
      if (r.Time > t && r.Command != "noise" && r.Command != "frame") ++n;
    }
    return n;
  }

  // The head's log and the drivers' log, for failure messages.
  std::string Trace() const { return bench_.Trace(); }

  headsim::testsupport::Bench bench_;
  steady::time_point started_;
  std::unique_ptr<driver> driver_;
  hvmv5::SensorHead* legacy_ = nullptr;
  hvmsg::SensorHead* framed_ = nullptr;
};

// The first n entries of v (all of them when it has fewer).
std::vector<std::string> first(const std::vector<std::string>& v, std::size_t n) {
  return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size()))};
}

// ---- Identification ----

struct legacyIdentityCase {
  const char* name;
  headsim::Profile (*profile)();
  std::vector<std::string> commands;  // up to the first data request
  std::string productType;
  std::string version;
  std::map<std::string, int> decimals;  // channel → decimal points
  std::vector<sensorhead::Protocol> protocols;
};

void PrintTo(const legacyIdentityCase& c, std::ostream* os) {
  *os << c.name;
}

class LegacyIdentification : public DriversE2E,
                             public ::testing::WithParamInterface<legacyIdentityCase> {};

TEST_P(LegacyIdentification, IdentifiesTheHeadThenPolls) {
  const auto& c = GetParam();
  Start(c.profile(), Protocol::Legacy);
  ASSERT_TRUE(RunUntilData(1)) << Trace();

  EXPECT_THAT(first(Commands(), c.commands.size()), ElementsAreArray(c.commands)) << Trace();
  const hvmv5::SensorHeadInfo info = legacy_->Information();
  EXPECT_EQ(info.ProductType, c.productType);
  EXPECT_EQ(info.Version, c.version);
  EXPECT_EQ(info.NumChannels, static_cast<int>(c.decimals.size()));
  EXPECT_EQ(info.SupportedProtocols, c.protocols);
  std::map<std::string, int> decimals;
  for (const auto& [name, ch] : info.Channels) {
    decimals[name] = ch.DecimalPoints;
    EXPECT_EQ(ch.Span, 1) << name;  // the parameter block's gain
  }
  EXPECT_EQ(decimals, c.decimals);
  ASSERT_TRUE(info.Parameters);
  EXPECT_EQ(info.Parameters->Gain, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, LegacyIdentification,
    ::testing::Values(
        legacyIdentityCase{"OneChannel",
                           no2Head,
                           {kProtocols, kInformation, kParameterRead, kDataRequest},
                           "NO2",
                           "1.2",
                           {{"NO2", 3}},
                           {sensorhead::Protocol::HVMv5}},
        legacyIdentityCase{"ThreeChannels",
                           gasHead,
                           {kProtocols, kInformation, kProperties, kParameterRead, kDataRequest},
                           "GAS3",
                           "2.3",
                           {{"CO2", 0}, {"CO", 1}, {"NO2", 3}},
                           {sensorhead::Protocol::HVMv5}},
        legacyIdentityCase{"BothProtocols",
                           [] { return pmHead(); },
                           {kProtocols, kInformation, kProperties, kParameterRead, kDataRequest},
                           "PM",
                           "0.4",
                           {{"PM1", 3}, {"PM2.5", 3}, {"PM4", 3}, {"PM10", 3}},
                           {sensorhead::Protocol::HVMv5, sensorhead::Protocol::HVMsg}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriversE2E, FramedIdentifiesTheHeadThenPolls) {
  Start(pmHead(), Protocol::Framed);
  std::vector<std::uint32_t> fanReports;
  framed_->RegisterFanSpeedCallback([&](std::uint32_t hz) { fanReports.push_back(hz); });
  ASSERT_TRUE(RunUntilData(1)) << Trace();

  EXPECT_THAT(first(Commands(), 4), ElementsAre("GET_SENSOR_INFORMATION", "GET_CONFIGURATION",
                                                "GET_CALIBRATION_PARAM", "GET_DATA"))
      << Trace();
  const hvmsg::SensorHeadInfo info = framed_->Information();
  ASSERT_TRUE(info.Head);
  EXPECT_EQ(info.Head->id().type(), hvmsg::pb::CUBIC_PM);
  EXPECT_EQ(info.Head->id().serial_number(), "PM-000123");
  EXPECT_EQ(info.Head->display_name(), "PM head");
  EXPECT_EQ(info.Head->version().minor(), 4);
  EXPECT_EQ(info.Head->version().build(), 7);
  std::vector<std::string> channels;
  for (const auto& ch : info.Head->channels()) {
    channels.push_back(ch.raw_name());
    EXPECT_EQ(ch.decimal_places(), 3);
    EXPECT_EQ(ch.unit(), hvmsg::pb::MG_M3);
  }
  EXPECT_THAT(channels, ElementsAre("PM1", "PM2.5", "PM4", "PM10"));
  EXPECT_EQ(info.FanInfo, (hvmsg::FanInfo{true, true, 100, true}));
  EXPECT_THAT(fanReports, ElementsAre(100u));
  ASSERT_TRUE(info.Calibration);
  ASSERT_EQ(info.Calibration->channels_size(), 4);
  for (const auto& ch : info.Calibration->channels()) {
    EXPECT_EQ(ch.user().gain(), 1) << ch.raw_name();
  }
  ASSERT_TRUE(info.Status);
  EXPECT_FALSE(info.Status->warming_up());
  EXPECT_EQ(info.Status->power_up_count(), 0u);
  EXPECT_EQ(pmProblem(info.Values), "");
}

// ---- Polling ----

class Polling : public DriversE2E, public ::testing::WithParamInterface<Protocol> {};

// Data requests go out once per poll interval; every reply reaches Information() in order:
// the ramp grows from poll to poll as the head's clock runs, the list moves one step per
// request, the constants stay.
TEST_P(Polling, ValuesFollowTheHead) {
  Start(pmHead(), GetParam());
  ASSERT_TRUE(RunUntilData(1)) << Trace();
  const std::size_t mark = Mark();
  const std::size_t firstSend = driver_->Sends.size();

  std::vector<Readings> seen{driver_->Values()};
  ASSERT_TRUE(RunUntilData(6, kStepLimit, [&](const Readings& r) {
    seen.push_back(r);
    // The ramp cannot be ahead of the head's clock.
    const double elapsed = std::chrono::duration<double>(steady::now() - started_).count();
    EXPECT_LE(r.at("PM1"), kPM1Start + kPM1Step * elapsed + 1e-4);
  })) << Trace();

  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(pmProblem(seen[i]), "") << "reading " << i;
    if (i == 0) continue;
    EXPECT_GT(seen[i].at("PM1"), seen[i - 1].at("PM1")) << "reading " << i;
    const auto at = [](float v) {
      return std::find_if(kPM25.begin(), kPM25.end(),
                          [&](double x) { return static_cast<float>(x) == v; }) -
             kPM25.begin();
    };
    EXPECT_EQ(at(seen[i].at("PM2.5")), (at(seen[i - 1].at("PM2.5")) + 1) % 4) << "reading " << i;
  }

  // A data request per reply, and never two requests within one poll interval. The
  // driver's clock read each send time between Before and After of its Poll, so the
  // distance from one send's Before to the next one's After cannot be shorter.
  const auto c = Commands(mark);
  EXPECT_GE(
      std::count_if(c.begin(), c.end(),
                    [](const std::string& x) { return x == kDataRequest || x == "GET_DATA"; }),
      6)
      << Trace();
  const auto& sends = driver_->Sends;
  ASSERT_GE(sends.size(), firstSend + 6) << Trace();
  for (std::size_t i = firstSend + 1; i < sends.size(); ++i) {
    EXPECT_GE(sends[i].After - sends[i - 1].Before, kPollInterval) << "send " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, Polling, ::testing::Values(Protocol::Legacy, Protocol::Framed),
                         [](const auto& info) { return std::string(headsim::String(info.param)); });

// ---- Partial replies of a head with several channels ----

struct splitCase {
  const char* name;
  Protocol protocol;
  headsim::Profile (*profile)();
  std::vector<std::string> changing;  // channels whose value differs from reply to reply
  std::string (*problem)(const Readings&);
  const char* dataRequest;
};

void PrintTo(const splitCase& c, std::ostream* os) {
  *os << c.name;
}

class SplitReplies : public DriversE2E, public ::testing::WithParamInterface<splitCase> {};

// With split replies the first part of a data reply holds some of the channels: the legacy
// gas head's first packet whole and part of the second, the framed head's frame header and
// part of its payload. The driver must wait for the rest and take all channels of one reply
// together.
TEST_P(SplitReplies, TakesEveryChannelOfOneReplyTogether) {
  const auto& c = GetParam();
  Start(c.profile(), c.protocol);
  ASSERT_TRUE(RunUntilData(2)) << Trace();

  headsim::Faults faults;
  faults.Split = true;
  faults.SplitPause = std::chrono::duration_cast<std::chrono::milliseconds>(kSplitPause);
  bench_.Sim().SetFaults(faults);
  ASSERT_TRUE(RunUntilData(1)) << Trace();  // a reply that may have left before the switch
  driver_->ResetCounts();

  Readings before = driver_->Values();
  int replies = 0;
  ASSERT_TRUE(RunUntil([&] {
    const Readings now = driver_->Values();
    EXPECT_EQ(c.problem(now), "");
    // The channels change together or not at all.
    const bool changed = now.at(c.changing.front()) != before.at(c.changing.front());
    for (const auto& name : c.changing) {
      EXPECT_EQ(changed, now.at(name) != before.at(name)) << name;
    }
    if (changed) {
      ++replies;
      // Taken only once the second part, written a pause after the first, had come. No
      // request goes out between taking a reply and this check, so the newest request the
      // head logged is the one answered.
      const helpers::Time taken = driver_->DataTime();
      std::optional<helpers::Time> asked;
      for (const auto& r : bench_.Sim().Log()) {
        if (r.Command == c.dataRequest && r.Time <= taken) asked = r.Time;
      }
      EXPECT_TRUE(asked);
      if (asked) {
        EXPECT_GE(taken - *asked, kSplitPause - 5ms);
      }
    }
    before = now;
    return replies >= 4;
  })) << Trace();
  EXPECT_EQ(driver_->Missed, 0) << Trace();

  bench_.Sim().SetFaults({});
  ASSERT_TRUE(RunUntilData(2)) << Trace();
  EXPECT_EQ(c.problem(driver_->Values()), "");
}

INSTANTIATE_TEST_SUITE_P(Protocols, SplitReplies,
                         ::testing::Values(splitCase{"Legacy",
                                                     Protocol::Legacy,
                                                     gasHead,
                                                     {"CO2", "CO", "NO2"},
                                                     gasProblem,
                                                     kDataRequest},
                                           splitCase{"Framed",
                                                     Protocol::Framed,
                                                     [] { return pmHead(); },
                                                     {"PM1", "PM2.5"},
                                                     pmProblem,
                                                     "GET_DATA"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Span ----

TEST_F(DriversE2E, LegacySpanWrite) {
  Start(gasHead(), Protocol::Legacy);
  legacy_->SetSpan("CO2", 2.5f);  // parameters not read yet: nothing happens
  ASSERT_TRUE(RunUntilData(2)) << Trace();
  EXPECT_THAT(Commands(), ::testing::Not(::testing::Contains(kParameterWrite)));
  ASSERT_TRUE(legacy_->Information().Parameters);
  EXPECT_EQ(legacy_->Information().Parameters->Gain, 1);

  const std::size_t mark = Mark();
  legacy_->SetSpan("CO2", 2.5f);
  auto spanSet = [&] {
    const auto info = legacy_->Information();
    return std::all_of(info.Channels.begin(), info.Channels.end(),
                       [](const auto& ch) { return ch.second.Span == 2.5f; });
  };
  ASSERT_TRUE(RunUntil(spanSet)) << Trace();

  // Announced, written as one 50-byte packet the head took, read back, ahead of any data.
  EXPECT_THAT(first(Commands(mark), 3),
              ElementsAre(kParameterWrite, kSetParameters, kParameterRead))
      << Trace();
  const auto log = bench_.Sim().Log();
  ASSERT_GT(log.size(), mark + 1);
  EXPECT_EQ(log[mark + 1].Detail, "Gain=2.5");
  headsim::Parameters want = kGasParameters;
  want.Gain = 2.5f;
  EXPECT_EQ(bench_.Sim().State().Params, want);
  EXPECT_EQ(bench_.Sim().State().UserSpans.at(0).Gain, 2.5f);
  ASSERT_TRUE(legacy_->Information().Parameters);
  EXPECT_EQ(legacy_->Information().Parameters->Gain, 2.5f);
  EXPECT_EQ(legacy_->Information().Parameters->HTR, 4.2f);

  ASSERT_TRUE(RunUntilData(2)) << Trace();
  EXPECT_EQ(gasProblem(driver_->Values()), "");
  const auto c = Commands(mark);
  EXPECT_EQ(std::count(c.begin(), c.end(), kParameterWrite), 1) << Trace();
}

TEST_F(DriversE2E, FramedSpanWrite) {
  Start(pmHead(), Protocol::Framed);
  framed_->SetSpan("PM2.5", 1.5f);  // calibration not read yet: nothing happens
  ASSERT_TRUE(RunUntilData(2)) << Trace();
  EXPECT_THAT(Commands(), ::testing::Not(::testing::Contains("SET_CALIBRATION_PARAM")));

  const std::size_t mark = Mark();
  framed_->SetSpan("PM2.5", 1.5f);
  // Done once the read-back has been answered and data requests go on.
  ASSERT_TRUE(RunUntil([&] {
    const auto c = Commands(mark);
    return c.size() >= 4 && c[2] == "GET_CALIBRATION_PARAM" && c[3] == "GET_DATA" &&
           driver_->Answered > 0;
  })) << Trace();
  ASSERT_TRUE(RunUntilData(1)) << Trace();

  // The data request chosen before the change goes first; then the write and the read-back.
  EXPECT_THAT(first(Commands(mark), 4),
              ElementsAre("GET_DATA", "SET_CALIBRATION_PARAM", "GET_CALIBRATION_PARAM", "GET_DATA"))
      << Trace();
  // Every channel's span goes back to the head, only PM2.5's changed.
  EXPECT_EQ(bench_.Sim().Log().at(mark + 1).Detail,
            "PM1 gain=1 offset=0, PM2.5 gain=1.5 offset=0, PM4 gain=1 offset=0, "
            "PM10 gain=1 offset=0");
  const auto spans = bench_.Sim().State().UserSpans;
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans[1].Gain, 1.5f);
  EXPECT_EQ(spans[0].Gain, 1);
  const auto info = framed_->Information();
  ASSERT_TRUE(info.Calibration);
  std::map<std::string, float> gains;
  for (const auto& ch : info.Calibration->channels()) gains[ch.raw_name()] = ch.user().gain();
  EXPECT_EQ(gains,
            (std::map<std::string, float>{{"PM1", 1}, {"PM2.5", 1.5f}, {"PM4", 1}, {"PM10", 1}}));
  EXPECT_EQ(pmProblem(info.Values), "");
}

// ---- Zero calibration ----

TEST_F(DriversE2E, LegacyZeroCalibration) {
  Start(gasHead(), Protocol::Legacy);
  ASSERT_TRUE(RunUntilData(2)) << Trace();

  const std::size_t mark = Mark();
  EXPECT_TRUE(legacy_->ZeroCalibrate());
  EXPECT_FALSE(legacy_->ZeroCalibrate());
  auto all = [&](bool zero) {
    const auto info = legacy_->Information();
    return !info.Channels.empty() &&
           std::all_of(info.Channels.begin(), info.Channels.end(),
                       [&](const auto& ch) { return ch.second.Status.IsZeroCalibration == zero; });
  };
  ASSERT_TRUE(RunUntil([&] { return all(true); })) << Trace();
  EXPECT_THAT(first(Commands(mark), 1), ElementsAre(kZeroCalibrate)) << Trace();

  // Data replies go on and carry the status bit until the head has finished.
  int duringCalibration = 0;
  helpers::Time last = driver_->DataTime();
  ASSERT_TRUE(RunUntil([&] {
    if (driver_->DataTime() != last) {
      last = driver_->DataTime();
      duringCalibration += all(true) ? 1 : 0;
    }
    return all(false);
  })) << Trace();
  EXPECT_GT(duringCalibration, 0) << Trace();
  const auto c = Commands(mark);
  EXPECT_EQ(std::count(c.begin(), c.end(), kZeroCalibrate), 1) << Trace();
  EXPECT_EQ(legacy_->ZeroCalibProgress().inProgress, false);
  EXPECT_EQ(gasProblem(driver_->Values()), "");
}

struct zeroCase {
  const char* name;
  headsim::SensorType type;
  bool reportsCompletion;
};

void PrintTo(const zeroCase& c, std::ostream* os) {
  *os << c.name;
}

class FramedZeroCalibration : public DriversE2E, public ::testing::WithParamInterface<zeroCase> {};

// A KVX head's ZERO_CALIBRATE reply reports completion once; other heads show progress only
// in their status.
TEST_P(FramedZeroCalibration, RunsOnce) {
  Start(pmHead(GetParam().type), Protocol::Framed);
  ASSERT_TRUE(RunUntilData(2)) << Trace();

  const std::size_t mark = Mark();
  EXPECT_TRUE(framed_->ZeroCalibrate());
  EXPECT_FALSE(framed_->ZeroCalibrate());
  EXPECT_TRUE(framed_->ZeroCalibProgress().Flagged);

  int completions = 0;
  bool sawCalibrating = false;
  auto track = [&] {
    completions += framed_->ZeroCalibProgress().Complete ? 1 : 0;
    const auto status = framed_->Information().Status;
    sawCalibrating = sawCalibrating || (status && status->zero_calibrating());
  };
  ASSERT_TRUE(RunUntil([&] {
    track();
    return sawCalibrating;
  })) << Trace();
  ASSERT_TRUE(RunUntil([&] {
    track();
    return !framed_->Information().Status->zero_calibrating();
  })) << Trace();
  RunFor(200ms);
  track();

  EXPECT_THAT(first(Commands(mark), 3), ElementsAre("GET_DATA", "ZERO_CALIBRATE", "GET_DATA"))
      << Trace();
  const auto c = Commands(mark);
  EXPECT_EQ(std::count(c.begin(), c.end(), "ZERO_CALIBRATE"), 1);
  EXPECT_EQ(completions, GetParam().reportsCompletion ? 1 : 0);
  EXPECT_FALSE(framed_->ZeroCalibProgress().Flagged);
  EXPECT_EQ(pmProblem(driver_->Values()), "");
}

INSTANTIATE_TEST_SUITE_P(Heads, FramedZeroCalibration,
                         ::testing::Values(zeroCase{"CubicPM", headsim::SensorType::CUBIC_PM,
                                                    false},
                                           zeroCase{"KVX", headsim::SensorType::KVX, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Fan ----

struct fanCase {
  const char* name;
  bool save;
  const char* command;
};

void PrintTo(const fanCase& c, std::ostream* os) {
  *os << c.name;
}

class FramedFanControl : public DriversE2E, public ::testing::WithParamInterface<fanCase> {};

TEST_P(FramedFanControl, SetsTheSpeedThenReadsItBack) {
  const auto& c = GetParam();
  Start(pmHead(), Protocol::Framed);
  std::vector<std::uint32_t> fanReports;
  framed_->RegisterFanSpeedCallback([&](std::uint32_t hz) { fanReports.push_back(hz); });
  ASSERT_TRUE(RunUntilData(2)) << Trace();

  const std::size_t mark = Mark();
  framed_->SetDesiredFanSpeed(120, c.save);
  ASSERT_TRUE(RunUntil([&] {
    const auto cmds = Commands(mark);
    return cmds.size() >= 4 && cmds[3] == "GET_DATA" && driver_->Answered > 0;
  })) << Trace();
  ASSERT_TRUE(RunUntilData(3)) << Trace();

  const auto cmds = Commands(mark);
  EXPECT_THAT(first(cmds, 4), ElementsAre("GET_DATA", c.command, "GET_CONFIGURATION", "GET_DATA"))
      << Trace();
  // Set once: afterwards only data requests.
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), std::string(c.command)), 1) << Trace();
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "GET_CONFIGURATION"), 1) << Trace();
  EXPECT_EQ(bench_.Sim().Log().at(mark + 1).Detail, "fan_frequency=120");
  EXPECT_EQ(bench_.Sim().State().FanSpeedHz, 120u);
  EXPECT_EQ(framed_->Information().FanInfo, (hvmsg::FanInfo{true, true, 120, true}));
  // Reported by the identification's configuration read, then by the reply to the change
  // (the head echoes its configuration) and by the read-back.
  EXPECT_THAT(fanReports, ElementsAre(100u, 120u, 120u));
}

INSTANTIATE_TEST_SUITE_P(Modes, FramedFanControl,
                         ::testing::Values(fanCase{"Saved", true, "SET_CONFIGURATION"},
                                           fanCase{"Runtime", false, "SET_RUNTIME_CONFIGURATION"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Faults and recovery ----

// What a fault does to the driver while it is on.
enum class effect : int {
  unanswered,   // no data; requests time out and are sent again
  late,         // replies come after the time-out, so requests are sent again
  takenAnyway,  // the replies are still taken, none is missed
  rejected,     // replies come but are refused: no data, requests sent again
  wrongReply,   // replies to other requests: no data
  otherHead,    // the driver sees the head's second identity
};

struct faultCase {
  const char* name;
  Protocol protocol;
  const char* on;  // the control line that switches it on
  effect whileOn;
};

void PrintTo(const faultCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultRecovery : public DriversE2E, public ::testing::WithParamInterface<faultCase> {
 protected:
  bool legacy() const { return GetParam().protocol == Protocol::Legacy; }
  std::string identity() const { return legacy() ? "GAS3" : "PM-000123"; }
  std::string swapped() const { return legacy() ? "GAS3B" : "PM-000123-2"; }
  std::string problem(const Readings& r) const { return legacy() ? gasProblem(r) : pmProblem(r); }
};

// The fault is on for a while, then off; the driver gets good data from the head again.
TEST_P(FaultRecovery, DriverGetsGoodDataAgain) {
  const auto& c = GetParam();
  Start(legacy() ? gasHead() : pmHead(), c.protocol);
  ASSERT_TRUE(RunUntilData(2)) << Trace();

  const std::size_t switchMark = Mark();
  ASSERT_FALSE(bench_.Sim().Control(c.on));
  // Replies to requests the head took before the switch may still be on their way. The
  // head answers in order, so once it has taken two requests with the fault on, those
  // replies have reached the driver's line and been read or dropped.
  const helpers::Time switched = platform::DefaultClock().Now();
  ASSERT_TRUE(RunUntil([&] { return RequestsSince(switched) >= 2; })) << Trace();
  driver_->ResetCounts();
  const helpers::Time before = driver_->DataTime();
  const std::size_t mark = Mark();

  switch (c.whileOn) {
    case effect::unanswered:
    case effect::rejected:
      ASSERT_TRUE(RunUntil([&] { return driver_->Missed >= 2; })) << Trace();
      EXPECT_EQ(driver_->DataTime(), before) << Trace();
      EXPECT_EQ(driver_->Answered, 0) << Trace();
      break;
    case effect::late:
      ASSERT_TRUE(RunUntil([&] { return driver_->Missed >= 2; })) << Trace();
      break;
    case effect::takenAnyway:
      ASSERT_TRUE(RunUntilData(4)) << Trace();
      EXPECT_EQ(problem(driver_->Values()), "");
      EXPECT_EQ(driver_->Missed, 0) << Trace();
      break;
    case effect::wrongReply:
      ASSERT_TRUE(RunUntil([&] { return Commands(mark).size() >= 3; })) << Trace();
      EXPECT_EQ(driver_->DataTime(), before) << Trace();
      if (legacy()) {
        // The reply does not decode as the one asked for: the request times out.
        EXPECT_GE(driver_->Missed, 1) << Trace();
      } else {
        // The reply to another command is applied, but the data request stays outstanding
        // and is sent again.
        EXPECT_GE(driver_->Answered, 2) << Trace();
        EXPECT_THAT(Commands(mark), ::testing::Each(std::string("GET_DATA"))) << Trace();
      }
      break;
    case effect::otherHead:
      ASSERT_TRUE(RunUntil([&] { return driver_->Identity() == swapped(); })) << Trace();
      ASSERT_TRUE(RunUntilData(2)) << Trace();
      EXPECT_EQ(problem(driver_->Values()), "");
      EXPECT_THAT(Commands(switchMark),
                  ::testing::Contains(legacy() ? kInformation : "GET_SENSOR_INFORMATION"))
          << Trace();
      break;
  }

  ASSERT_FALSE(bench_.Sim().Control("fault clear"));
  const helpers::Time cleared = platform::DefaultClock().Now();
  ASSERT_TRUE(RunUntil([&] {
    return driver_->Identity() == identity() && driver_->DataTime() > cleared &&
           problem(driver_->Values()).empty();
  })) << Trace();
  // And it stays good.
  ASSERT_TRUE(RunUntilData(3)) << Trace();
  EXPECT_EQ(problem(driver_->Values()), "");
  EXPECT_EQ(driver_->Identity(), identity());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultRecovery,
    ::testing::Values(
        faultCase{"LegacySilence", Protocol::Legacy, "fault silence on", effect::unanswered},
        faultCase{"LegacyDelay", Protocol::Legacy, "fault delay 600ms", effect::late},
        faultCase{"LegacySplit", Protocol::Legacy, "fault split on 100", effect::takenAnyway},
        faultCase{"LegacyNoise", Protocol::Legacy, "fault noise on 8", effect::takenAnyway},
        faultCase{"LegacyBadChecksum", Protocol::Legacy, "fault badchecksum on", effect::rejected},
        faultCase{"LegacyWrongReply", Protocol::Legacy, "fault wrongreply on", effect::wrongReply},
        faultCase{"LegacySwap", Protocol::Legacy, "fault swap on", effect::otherHead},
        faultCase{"FramedSilence", Protocol::Framed, "fault silence on", effect::unanswered},
        faultCase{"FramedDelay", Protocol::Framed, "fault delay 600ms", effect::late},
        faultCase{"FramedSplit", Protocol::Framed, "fault split on 100", effect::takenAnyway},
        faultCase{"FramedNoise", Protocol::Framed, "fault noise on 8", effect::takenAnyway},
        faultCase{"FramedBadCrc", Protocol::Framed, "fault badcrc on", effect::rejected},
        faultCase{"FramedBadHeaderCrc", Protocol::Framed, "fault badheadercrc on",
                  effect::rejected},
        faultCase{"FramedWrongReply", Protocol::Framed, "fault wrongreply on", effect::wrongReply},
        faultCase{"FramedSwap", Protocol::Framed, "fault swap on", effect::otherHead}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
