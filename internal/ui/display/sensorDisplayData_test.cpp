/*
 * Tests the snapshot record and display conversion with fakes: a statistics table that records
 * each question, a configuration wrapper that counts reads, a fake clock and an in-memory log
 * sink. The fixture sets the units to ppb, µg/m³ and US EPA and adds rows for NO2 and PM2.5. The
 * tests cover sort order, change flags, converted figures and statistics, state flags, the error
 * path, the quoted log line with its back-off, and the adapter over the real statistics table.
 */
#include "internal/ui/display/sensorDisplayData.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/logging/logging.hpp"
#include "internal/sensor/sensorStats/sensorStats.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/ui/display/sensorDataTestSupport.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;
using tpsensor::SensorType;
using tpsensor::SensorUnit;
using Flag = tpdisplay::SensorDisplayStateFlag;

// Figures by channel name and window; every question is counted.
class fakeStater final : public SensorStater {
 public:
  // Figures are keyed by channel name and window; an unknown pair answers an empty ChannelStats.
  std::map<std::pair<std::string, helpers::Duration>, sensorStats::ChannelStats> stats;
  // Every question is recorded in order, so a test can prove that rowless channels and error
  // snapshots never ask.
  std::vector<std::pair<std::string, helpers::Duration>> asked;

  sensorStats::ChannelStats CurrentStats(std::string_view name,
                                         helpers::Duration interval) override {
    asked.emplace_back(std::string(name), interval);
    const auto it = stats.find({std::string(name), interval});
    return it == stats.end() ? sensorStats::ChannelStats{} : it->second;
  }
};

// Forwards to another configuration and counts the user settings read, by key.
class countingConfig final : public SensorConfiger {
 public:
  // Wraps the fixture's configuration so a test can see how often each key actually reaches it.
  explicit countingConfig(SensorConfiger& config) : config_(config) {}
  std::map<std::string, int> reads;

  std::string LocaliseNum(const std::string& text) override { return config_.LocaliseNum(text); }
  std::string UserConfigStr(const std::string& key) override {
    // operator[] starts a new key at 0, so the first read counts 1.
    ++reads[key];
    return config_.UserConfigStr(key);
  }
  tpconfig::SensorConfig SensorSettings() const override { return config_.SensorSettings(); }

 private:
  SensorConfiger& config_;
};

tpsensor::Channel channel(const std::string& name, SensorType type, float value, int decimals) {
  tpsensor::Channel ch;
  ch.Name = name;
  // DisplayName differs from Name, so the log tests can tell which of the two the message quotes.
  ch.DisplayName = name + " shown";
  ch.Type = type;
  ch.Value = value;
  ch.DecimalPoints = decimals;
  return ch;
}

class SensorDisplayDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg.settings = {
        {keys::kUnitsGas, "ppb"}, {keys::kUnitsPM, "µg/m³"}, {keys::kUnitsSTP, "US EPA"}};
    // NO2 has molecular weight 46.01 and order 16, and PM2.5 has order 1; later tests add or
    // replace rows.
    cfg.AddSpec("NO2", SensorType::Gas, SensorUnit::Ppm, 3, 46.01F, 16);
    cfg.AddSpec("PM2.5", SensorType::PM, SensorUnit::MgPerM3, 4, 0, 1);
  }

  int errorLines() const {
    int n = 0;
    for (const std::string& m : sink.Messages()) {
      // Only lines at error level carrying the missing-row text are counted, so other log lines do
      // not disturb the totals.
      n += m.find("level=error") != std::string::npos &&
           m.find("Sensor Spec not found in spec file, for sensor") != std::string::npos;
    }
    return n;
  }

  testing::FakeSensorConfig cfg;
  fakeStater stater;
  testsupport::FakeClock clock;
  testsupport::MemorySink sink;
  logging::Logger log{sink.sink(), clock};
  // Declared last so it is built after the fakes it holds references to, as members initialise in
  // declaration order.
  sensorSnapshots snaps{cfg, stater, clock, log};
};

TEST_F(SensorDisplayDataTest, DisplayOrder) {
  // Row orders 2 and 1 put O3 before NO2 despite their names; the rowless names follow by byte
  // order.
  cfg.sensor.Specs.clear();
  cfg.AddSpec("NO2", SensorType::Gas, SensorUnit::Ppm, 3, 46.01F, 2);
  cfg.AddSpec("O3", SensorType::Gas, SensorUnit::Ppm, 3, 48, 1);
  tpsensor::SensorReadData snap;
  for (const char* name : {"X", "NO2", "a", "A", "O3", "B"}) {
    snap.Data.push_back(channel(name, SensorType::Gas, 0, 0));
  }
  SortForDisplay(snap, cfg.sensor.Specs);
  std::vector<std::string> names;
  for (const auto& ch : snap.Data) {
    names.push_back(ch.Name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"O3", "NO2", "A", "B", "X", "a"}));
}

TEST_F(SensorDisplayDataTest, ChangesOfTheSnapshot) {
  tpsensor::SensorReadData snap;
  auto check = [&](bool changed, bool newConc) {
    const SnapshotChange c = snaps.curSensorData(snap);
    EXPECT_EQ(c.Changed, changed);
    EXPECT_EQ(c.NewConc, newConc);
  };
  // An empty snapshot has a zero stamp, no error and no info flag, so nothing is reported.
  check(false, false);  // nothing yet
  snap.InfoUpdatedFlag = true;
  check(true, false);
  snap.InfoUpdatedFlag = false;
  // A stamp earlier than the clock still counts, because only a difference from the last stamp
  // seen matters.
  snap.ConcUpdateTime = clock.Now() - 1s;
  check(true, true);
  EXPECT_EQ(snaps.lastSensorConcTime(), clock.Now());  // the clock's time, not the snapshot's
  clock.Advance(1s);
  check(false, false);  // the same concentrations again
  snap.ConcUpdateTime = clock.Now() - 500ms;
  check(true, true);
  // An appearing error changes the snapshot but brings no concentrations. Repeating the same text
  // changes nothing, and clearing it is a change again.
  snap.Err = tpsensor::ErrSensorNotConnected;
  check(true, false);
  EXPECT_EQ(snaps.lastSensorError(), "Sensor not connected");
  check(false, false);
  snap.Err = {};
  check(true, false);
  EXPECT_EQ(snaps.lastSensorError(), "");

  // The clock set back an hour: the next readings are stamped before the last time seen.
  clock.SetWall(clock.Now() - 1h);
  snap.ConcUpdateTime = clock.Now();
  check(true, true);
  clock.Advance(1s);
  snap.ConcUpdateTime = clock.Now();
  check(true, true);
}

TEST_F(SensorDisplayDataTest, ChannelsConverted) {
  tpsensor::SensorReadData snap;
  snap.ProductType = "K-100";
  snap.SerialNumber = "S1";
  snap.HeadName = "head";
  snap.FWVersion = "1.2";
  snap.Fan.HasFan = true;
  snap.IsLegacy = true;
  snap.Data = {channel("NO2", SensorType::Gas, 0.123F, 3), channel("PM2.5", SensorType::PM, 35, 1),
               channel("X", SensorType::Gas, 2.5F, 2), channel("Y", SensorType::Unknown, 7, -1)};
  // The braces fill sample count, average, max, min and status, as the checks below read them. So
  // 0.1, 0.2 and 0.01 ppm become 100, 200 and 10 ppb, and 0.4 becomes 400.
  stater.stats[{"NO2", kOneMinStats}].Stats = {60, 0.1F, 0.2F, 0.05F, {}};
  sensorStats::ChannelStats full{clock.Now() - 200s, {300, 0.2F, 0.4F, 0.01F, {}}};
  full.Stats.Status.IsWarmingUp = true;
  stater.stats[{"NO2", kFullStats}] = full;

  const tpdisplay::SensorDisplayData disp = snaps.sensorDisplayData(snap, true);
  EXPECT_EQ(disp.ProductType, "K-100");
  EXPECT_EQ(disp.SerialNumber, "S1");
  EXPECT_EQ(disp.HeadName, "head");
  EXPECT_EQ(disp.FWVersion, "1.2");
  EXPECT_TRUE(disp.Fan.HasFan);
  EXPECT_TRUE(disp.IsLegacy);
  EXPECT_TRUE(disp.IsNewData);
  EXPECT_TRUE(disp.IsNewConc);
  ASSERT_EQ(disp.DispData.size(), 4U);

  const tpdisplay::DisplayDetail& no2 = disp.DispData[0];
  EXPECT_EQ(static_cast<const tpsensor::Channel&>(no2), snap.Data[0]);
  // 0.123 ppm times 1000 is 123 ppb, and the decimals go from 3 to 0.
  EXPECT_FLOAT_EQ(no2.DisplayValue, 123);
  EXPECT_EQ(no2.DisplayDecimalPoints, 0);  // 3 - 3
  EXPECT_EQ(no2.DisplayUnits, SensorUnit::Ppb);
  // The ppm to ppb conversion uses no standard-conditions factor, so it stays 0.
  EXPECT_EQ(no2.StpPPM2GM3Factor, 0);
  EXPECT_FLOAT_EQ(no2.OneMinStatsData.Stats.Average, 100);
  EXPECT_FLOAT_EQ(no2.OneMinStatsData.Stats.Max, 0.2F);  // only the average is converted
  EXPECT_EQ(no2.OneMinStatsData.Stats.SampleCount, 60);
  EXPECT_FLOAT_EQ(no2.FullStatsData.Stats.Average, 200);
  EXPECT_FLOAT_EQ(no2.FullStatsData.Stats.Max, 400);
  EXPECT_FLOAT_EQ(no2.FullStatsData.Stats.Min, 10);
  EXPECT_EQ(no2.FullStatsData.Stats.SampleCount, 300);
  EXPECT_TRUE(no2.FullStatsData.Stats.Status.IsWarmingUp);
  EXPECT_EQ(no2.FullStatsData.FirstSampTime, full.FirstSampTime);

  const tpdisplay::DisplayDetail& pm = disp.DispData[1];
  EXPECT_FLOAT_EQ(pm.DisplayValue, 35);
  EXPECT_EQ(pm.DisplayDecimalPoints, 1);
  EXPECT_EQ(pm.DisplayUnits, SensorUnit::UgPerM3);

  // Without a row: the head's value and decimals in the standard unit, no statistics.
  const tpdisplay::DisplayDetail& x = disp.DispData[2];
  EXPECT_EQ(x.DisplayValue, 2.5F);
  EXPECT_EQ(x.DisplayDecimalPoints, 2);
  EXPECT_EQ(x.DisplayUnits, SensorUnit::Ppm);
  EXPECT_EQ(x.OneMinStatsData, sensorStats::ChannelStats{});
  EXPECT_EQ(x.FullStatsData, sensorStats::ChannelStats{});
  // The Unknown channel without a row falls back to µg/m³ and keeps its -1 decimals, with no clamp
  // on the raw path.
  EXPECT_EQ(disp.DispData[3].DisplayUnits, SensorUnit::UgPerM3);
  EXPECT_EQ(disp.DispData[3].DisplayDecimalPoints, -1);

  // Only the channels with rows ask, each for the one-minute window and then the full one.
  const std::vector<std::pair<std::string, helpers::Duration>> asked{
      {"NO2", kOneMinStats}, {"NO2", kFullStats}, {"PM2.5", kOneMinStats}, {"PM2.5", kFullStats}};
  EXPECT_EQ(stater.asked, asked);
  // X and Y share the back-off, so the second finds the gap already set.
  EXPECT_EQ(errorLines(), 1);  // one line for both rowless channels
}

// The real configuration answers a user setting from the database: a snapshot reads each
// setting once, whatever the number of channels and figures converted, and the next
// snapshot reads it afresh.
TEST_F(SensorDisplayDataTest, EachSettingReadOncePerSnapshot) {
  cfg.settings[keys::kUnitsGas] = "mg/m³";  // a factor: the standard conditions are read too
  cfg.AddSpec("CO", SensorType::Gas, SensorUnit::Ppm, 2, 28.01F, 3);
  tpsensor::SensorReadData snap;
  snap.Data = {channel("NO2", SensorType::Gas, 0.5F, 3), channel("CO", SensorType::Gas, 2, 2),
               channel("PM2.5", SensorType::PM, 35, 1)};
  countingConfig counting(cfg);
  sensorSnapshots counted(counting, stater, clock, log);

  const auto disp = counted.sensorDisplayData(snap, true);
  // Three converted channels and their figures, yet each key reaches the configuration exactly
  // once.
  EXPECT_EQ(counting.reads, (std::map<std::string, int>{
                                {keys::kUnitsGas, 1}, {keys::kUnitsPM, 1}, {keys::kUnitsSTP, 1}}));
  // The figures are those of the settings read directly.
  const Converted co = SensorToDisp("CO", &cfg).DisplayData(2);
  EXPECT_EQ(disp.DispData[1].DisplayUnits, SensorUnit::MgPerM3);
  EXPECT_EQ(disp.DispData[1].DisplayValue, co.Value);
  EXPECT_EQ(disp.DispData[1].StpPPM2GM3Factor, co.Factor);
  EXPECT_GT(co.Factor, 0);

  cfg.settings[keys::kUnitsGas] = "ppb";
  counting.reads.clear();
  const auto next = counted.sensorDisplayData(snap, true);
  EXPECT_EQ(counting.reads,
            (std::map<std::string, int>{{keys::kUnitsGas, 1}, {keys::kUnitsPM, 1}}));
  EXPECT_EQ(next.DispData[0].DisplayUnits, SensorUnit::Ppb);
  // With the setting changed, the next snapshot reads it afresh: 2 ppm of CO becomes 2000 ppb.
  EXPECT_FLOAT_EQ(next.DispData[1].DisplayValue, 2000);
}

TEST_F(SensorDisplayDataTest, NegativeDecimalsBecomeZero) {
  cfg.settings[keys::kUnitsGas] = "ppm";
  cfg.settings[keys::kUnitsPM] = "mg/m³";
  tpsensor::SensorReadData snap;
  snap.Data = {channel("NO2", SensorType::Gas, 1, -2), channel("PM2.5", SensorType::PM, 35, 0)};
  const auto disp = snaps.sensorDisplayData(snap, false);
  // -2 decimals plus no ppm shift is clamped to 0. 35 µg/m³ shown in mg/m³ is 0.035 with 0 + 3
  // decimals.
  EXPECT_EQ(disp.DispData[0].DisplayDecimalPoints, 0);
  EXPECT_EQ(disp.DispData[1].DisplayDecimalPoints, 3);
  EXPECT_FLOAT_EQ(disp.DispData[1].DisplayValue, 0.035F);
  EXPECT_FALSE(disp.IsNewConc);
}

TEST_F(SensorDisplayDataTest, StateFlags) {
  using S = sensorhead::SensorStatus;
  struct row {
    S status;
    Flag flag;
    bool aging, dim;
  };
  const row rows[] = {
      {S{}, Flag::Healthy, false, false},
      {S{.IsSensorAging = true}, Flag::Healthy, true, true},
      {S{.IsStandby = true}, Flag::Standby, false, true},
      {S{.IsWarmingUp = true, .IsStandby = true}, Flag::WarmingUp, false, true},
      {S{.IsZeroCalibration = true, .IsStandby = true}, Flag::Calibrating, false, true},
      {S{.IsWarmingUp = true, .IsCalibration = true}, Flag::Calibrating, false, true},
      {S{.IsSensorFailed = true, .IsCalibration = true}, Flag::Failed, false, true},
  };
  tpsensor::SensorReadData snap;
  for (const row& r : rows) {
    snap.Data.push_back(channel("NO2", SensorType::Gas, 1, 3));
    snap.Data.back().Status = r.status;
    // A rowless twin of each row checks that the flags do not depend on the spec row.
    snap.Data.push_back(channel("Z", SensorType::Gas, 1, 3));  // no row: the same flags
    snap.Data.back().Status = r.status;
  }
  const auto disp = snaps.sensorDisplayData(snap, true);
  ASSERT_EQ(disp.DispData.size(), 2 * std::size(rows));
  for (std::size_t i = 0; i < disp.DispData.size(); ++i) {
    SCOPED_TRACE(i);
    // Each row adds two details, so detail i belongs to row i / 2.
    const row& r = rows[i / 2];
    EXPECT_EQ(disp.DispData[i].StateFlag, r.flag);
    EXPECT_EQ(disp.DispData[i].AgingFlag, r.aging);
    EXPECT_EQ(disp.DispData[i].DimValue, r.dim);
  }
}

TEST_F(SensorDisplayDataTest, ErrorSnapshotCarriesOnlyTheChannels) {
  tpsensor::SensorReadData snap;
  snap.Err = tpsensor::ErrSensorNotConnected;
  snap.HeadName = "head";
  snap.Data = {channel("NO2", SensorType::Gas, 0.5F, 3), channel("X", SensorType::Gas, 1, 1)};
  snap.Data[0].Status.IsSensorFailed = true;
  const auto disp = snaps.sensorDisplayData(snap, false);
  EXPECT_TRUE(helpers::Is(disp.Err, tpsensor::ErrSensorNotConnected));
  EXPECT_EQ(disp.HeadName, "head");
  EXPECT_TRUE(disp.IsNewData);
  ASSERT_EQ(disp.DispData.size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    tpdisplay::DisplayDetail only;
    static_cast<tpsensor::Channel&>(only) = snap.Data[i];
    EXPECT_EQ(disp.DispData[i], only);
  }
  // The error path asks no statistics and logs no missing row, even for the rowless X.
  EXPECT_TRUE(stater.asked.empty());
  EXPECT_EQ(errorLines(), 0);

  // The last valid data stay those of the last snapshot without error.
  tpsensor::SensorReadData good;
  good.HeadName = "good";
  const auto goodDisp = snaps.sensorDisplayData(good, true);
  snaps.setLastValid(goodDisp, good);
  // Passing the error pair after the good one leaves the good pair as the last valid data.
  snaps.setLastValid(disp, snap);
  EXPECT_EQ(snaps.lastValidSensData(), good);
  EXPECT_EQ(snaps.lastValidDispData(), goodDisp);
}

// The channel's name is the head's text: quoted, so no byte of it can forge a log line.
TEST_F(SensorDisplayDataTest, MissingRowNamesTheChannelQuoted) {
  tpsensor::SensorReadData snap;
  snap.Data = {channel("X\x1b[2J\r\nEVIL\a\x7f\xc2\x9b", SensorType::Gas, 1, 1)};
  snaps.sensorDisplayData(snap, true);
  ASSERT_EQ(errorLines(), 1);
  // The expected line carries the escaped name plus " shown" inside quotes, all on one line.
  EXPECT_TRUE(sink.Contains(
      R"(Sensor Spec not found in spec file, for sensor "X\x1b[2J\r\nEVIL\a\x7f\u009b shown")"));
}

TEST_F(SensorDisplayDataTest, MissingRowBackOff) {
  tpsensor::SensorReadData snap;
  snap.Data = {channel("X", SensorType::Gas, 1, 1)};
  snaps.sensorDisplayData(snap, true);
  ASSERT_EQ(errorLines(), 1);
  EXPECT_TRUE(sink.Contains("Sensor Spec not found in spec file, for sensor \"X shown\""));
  int lines = 1;
  // The gaps follow the (d + 1) * 2 back-off up to 510. No line comes exactly at the gap, and one
  // comes 1 ms later. The next due time counts from that logging call.
  for (const int gap : {2, 6, 14, 30, 62, 126, 254, 510, 510, 510}) {
    SCOPED_TRACE(gap);
    clock.Advance(std::chrono::seconds(gap));
    snaps.sensorDisplayData(snap, true);
    EXPECT_EQ(errorLines(), lines) << "too early";
    clock.Advance(1ms);
    snaps.sensorDisplayData(snap, true);
    EXPECT_EQ(errorLines(), ++lines);
  }
}

// The adapter against the real statistics table.
TEST_F(SensorDisplayDataTest, StatisticsFromTheTable) {
  // Samples of 10, 30 and 20 µg/m³ arrive 30 s apart with a 300 s retention. The one-minute window
  // holds 2 of them, averaging 25 µg/m³ or 0.025 mg/m³. The full window holds all 3: average 0.02,
  // max 0.03 and min 0.01 mg/m³.
  sensorStats::SensorStats table(300s, clock);
  SensorStaterFor<sensorStats::SensorStats> tableStater(table);
  sensorSnapshots withTable(cfg, tableStater, clock, log);
  cfg.settings[keys::kUnitsPM] = "mg/m³";
  for (const float v : {10.0F, 30.0F, 20.0F}) {
    clock.Advance(30s);
    const sensorStats::ChannelValue value{.Name = "PM2.5", .Concentration = v};
    table.ProcessSensorData({&value, 1}, clock.Now());
  }
  tpsensor::SensorReadData snap;
  snap.Data = {channel("PM2.5", SensorType::PM, 20, 1)};
  const auto d = withTable.sensorDisplayData(snap, true).DispData.at(0);
  EXPECT_EQ(d.OneMinStatsData.Stats.SampleCount, 2);
  EXPECT_FLOAT_EQ(d.OneMinStatsData.Stats.Average, 0.025F);
  EXPECT_EQ(d.FullStatsData.Stats.SampleCount, 3);
  EXPECT_FLOAT_EQ(d.FullStatsData.Stats.Average, 0.02F);
  EXPECT_FLOAT_EQ(d.FullStatsData.Stats.Max, 0.03F);
  EXPECT_FLOAT_EQ(d.FullStatsData.Stats.Min, 0.01F);
}

}  // namespace
}  // namespace display
