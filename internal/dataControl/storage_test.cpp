// Data control over the real SQLite store and the real statistics table.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/dataControl/dataControl.hpp"
#include "internal/dataControl/storageFor.hpp"
#include "internal/dataControl/testDoubles.hpp"
#include "internal/hal/halStorage/halStorage.hpp"
#include "internal/sensor/sensorStats/sensorStats.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace dataControl {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::FakeConfig;
using testing::FakeDAC;
using testing::FakeSensor;
using testing::FakeSerial;
using testing::Gate;
using testing::RecordingActions;
using testing::status;

// What the store reads from the configuration.
class StoreConfig final : public halStorage::configer {
 public:
  tpconfig::DatabaseConfig DatabaseSettings() const override { return db; }
  void RegisterHalStorage(tpconfig::HalStorageForConfiger*) override {}
  std::string UserConfigStr(const std::string& key) override {
    return key == tpconfig::keys::kLogLocation ? "4" : "";
  }
  tpconfig::DatabaseConfig db;
};

class RealStore : public ::testing::Test {
 protected:
  RealStore() : clock_(at(10, 13, 0)), logger_(sink_.sink(), clock_) {
    savedZone_ = helpers::LocalZone();
    helpers::SetLocalZone(helpers::Zone::UTC());
    logger_.SetLevel(logging::LogLevel::INFO);
    storeConfig_.db.DBFileLocation = (dir_ / "lumbra.sl3").string();
    EXPECT_EQ(store_->Init(), helpers::Error{});
    config_.Set(tpconfig::keys::kLoggingOn, "On");
    config_.Set(tpconfig::keys::kLogFreq, "15 min");
    config_.upgrade.MassStorageDir = (dir_ / "usb").string();
    std::filesystem::create_directories(dir_ / "usb");
  }
  ~RealStore() override {
    dc_.reset();  // its export thread ends before the store closes
    EXPECT_EQ(store_->Close(), helpers::Error{});
    store_.reset();
    helpers::SetLocalZone(savedZone_);
  }

  void makeDataControl(exportWriter csv = {}) {
    dc_ = DataControl::New(
        logger_, config_, sensor_, storageView_, statsView_, serial_, dac_,
        DataControl::Options{
            .clock = clock_, .csvWriter = csv ? csv : exportCSV, .cloudWriter = exportCloud});
    dc_->RegisterExportEventActions(&actions_);
  }

  // Feeds one batch to the statistics at time t (the clock is set there first).
  void sample(helpers::Time t, std::vector<sensorStats::ChannelValue> values) {
    clock_.SetWall(t);
    stats_->ProcessSensorData(values, t);
  }

  // A main-loop pass at t with a new concentration.
  void passAt(helpers::Time t) {
    clock_.SetWall(t);
    sensor_.NewConcentration(t);
    dc_->Update();
  }

  std::vector<tphalStorage::DBSensorLogRecord> allRows() {
    auto rows = store_->SensorLogs(helpers::kZeroTime, helpers::kZeroTime, 0);
    EXPECT_TRUE(rows.has_value());
    return rows ? *rows : std::vector<tphalStorage::DBSensorLogRecord>{};
  }

  const testsupport::DeviceRootGuard noDeviceRoot_{std::nullopt};
  helpers::Zone savedZone_;
  testsupport::TempDir tmp_{"dataControl"};
  const std::filesystem::path dir_{tmp_.Path()};
  platform::FakeClock clock_;
  logging::MemorySink sink_;
  logging::Logger logger_;
  StoreConfig storeConfig_;
  std::unique_ptr<halStorage::Storage> store_ =
      halStorage::Storage::New(logger_, storeConfig_, halStorage::StorageOptions{.clock = clock_});
  StorageFor storageView_{*store_};
  std::unique_ptr<sensorStats::SensorStats> stats_ = sensorStats::New(300s, clock_);
  sensorStats::StaterFor<sensorStats::SensorStats> statsView_{*stats_};
  FakeConfig config_;
  FakeSensor sensor_;
  FakeSerial serial_;
  FakeDAC dac_;
  RecordingActions actions_;
  std::unique_ptr<DataControl> dc_;
};

TEST_F(RealStore, BoundaryRowsAreTheOneMinuteMeansWithTheirStatusLetters) {
  makeDataControl();
  tpsensor::SensorReadData snap;
  snap.Data = {testing::channel("NO2", 99), testing::channel("O3", 99)};
  sensor_.Set(snap);
  dc_->Update();  // settings read: next boundary 10:15

  sample(at(10, 13, 50), {{"NO2", 100, status("f")}, {"O3", 100, {}}});  // before the minute
  sample(at(10, 14, 30), {{"NO2", 1, status("a")}, {"O3", 5, {}}});
  sample(at(10, 14, 45), {{"NO2", 2, status("w")}, {"O3", 6, {}}});
  passAt(at(10, 14, 59));  // before the boundary: nothing
  sample(at(10, 15, 0), {{"NO2", 3, {}}, {"O3", 7, {}}});
  passAt(at(10, 15, 1));

  const auto rows = allRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Utctime, at(10, 15, 0));
  EXPECT_EQ(rows[0].SensorName, "NO2");
  EXPECT_FLOAT_EQ(rows[0].SensorValue, 2);
  EXPECT_EQ(rows[0].SensorStatus, "aw");
  EXPECT_EQ(rows[0].LocationID, 4);
  EXPECT_EQ(rows[1].Utctime, at(10, 15, 0));
  EXPECT_EQ(rows[1].SensorName, "O3");
  EXPECT_FLOAT_EQ(rows[1].SensorValue, 6);
  EXPECT_EQ(rows[1].SensorStatus, "");

  // The next period: one more row set, stamped 10:30, and none in between.
  sample(at(10, 29, 30), {{"NO2", 4, status("z")}, {"O3", 8, {}}});
  passAt(at(10, 29, 31));
  passAt(at(10, 30, 2));
  const auto later = allRows();
  ASSERT_EQ(later.size(), 4u);
  EXPECT_EQ(later[2].Utctime, at(10, 30, 0));
  EXPECT_FLOAT_EQ(later[2].SensorValue, 4);
  EXPECT_EQ(later[2].SensorStatus, "z");
}

TEST_F(RealStore, LoggingAndSettingWritesDuringAnExportAllLand) {
  Gate reading;
  Gate release;
  int handed = 0;
  makeDataControl([&](const exportFileContext& ctx, const exportRowSource& rows) {
    const helpers::Error err = rows([&](const tphalStorage::DBSensorLogRecord&) {
      if (handed++ == 0) {
        reading.Open();
        release.Wait();
      }
      return true;
    });
    const std::string path = ctx.folder + "/Kestle_" + ctx.serial + "_20240501-1000.csv";
    std::ofstream(path) << "rows " << handed;
    return exportFileResult{path, err};
  });
  tpsensor::SensorReadData snap;
  snap.Data = {testing::channel("NO2", 1)};
  sensor_.Set(snap);
  dc_->Update();
  sample(at(10, 14, 50), {{"NO2", 1, {}}});
  passAt(at(10, 15, 1));  // one row before the export
  ASSERT_EQ(allRows().size(), 1u);

  dc_->ExportData("CSV", "All", helpers::kZeroTime);
  ASSERT_TRUE(reading.Wait());
  EXPECT_TRUE(store_->LongLocked());

  // Meanwhile, on the main loop and the UI thread:
  sample(at(10, 29, 59), {{"NO2", 5, status("c")}});
  passAt(at(10, 30, 1));
  EXPECT_EQ(dc_->SetSettingsValue("dLogLocation", "it's 7"), helpers::Error{});
  EXPECT_EQ(dc_->LogUserActivity("menu", tphalStorage::DBActivityType::Setting, "dLogFreq"),
            helpers::Error{});
  release.Open();

  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (actions_.Events().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    dc_->Update();
    std::this_thread::sleep_for(1ms);
  }
  // The export saw the log as it was when it started.
  EXPECT_EQ(actions_.Events(), (std::vector<std::string>{"start CSV All", "success CSV All 1"}));
  EXPECT_EQ(sink_.Contains("data control failed to log data"), false);

  const auto rows = allRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].Utctime, at(10, 30, 0));
  EXPECT_FLOAT_EQ(rows[1].SensorValue, 5);
  EXPECT_EQ(rows[1].SensorStatus, "c");
  EXPECT_EQ(dc_->SettingsValue("dLogLocation").value_or("?"), "it's 7");
  const auto activity = store_->ActivityLogs(helpers::kZeroTime, helpers::kZeroTime, 0);
  ASSERT_TRUE(activity.has_value());
  ASSERT_EQ(activity->size(), 1u);
  EXPECT_EQ((*activity)[0].Data, "dLogFreq");
}

// The disk is full when the program starts: the database cannot be opened and the readings
// of the logging passes are lost, with one error line. Once space returns, the next logging
// pass opens the database and its rows are stored. The child process gets a file-size limit
// that leaves no room for the write-ahead log's index.
TEST_F(RealStore, AFullDiskAtStartLosesThePassesUntilSpaceReturns) {
  ASSERT_EQ(store_->Close(), helpers::Error{});  // the file of an earlier run
  const std::string report = testsupport::RunInChild([&] {
    std::string problems;
    auto want = [&](bool ok, std::string_view what) {
      if (!ok) problems += std::string(what) + "; ";
    };
    testsupport::LimitFileSize(1024);

    auto store = halStorage::Storage::New(logger_, storeConfig_, {.clock = clock_});
    want(static_cast<bool>(store->Init()), "Init fails");
    StorageFor view(*store);
    auto dc = DataControl::New(logger_, config_, sensor_, view, statsView_, serial_, dac_,
                               {.clock = clock_});
    tpsensor::SensorReadData snap;
    snap.Data = {testing::channel("NO2", 99)};
    sensor_.Set(snap);
    dc->Update();
    for (const auto t : {at(10, 14, 30), at(10, 15, 30), at(10, 15, 50)}) {
      sample(t - 1s, {{"NO2", 9, {}}});
      clock_.SetWall(t);
      sensor_.NewConcentration(t);
      dc->Update();
    }
    want(static_cast<bool>(view.DatabaseOk(false)), "still closed while the disk is full");
    int errors = 0;
    for (const auto& line : sink_.Messages()) {
      errors += line.starts_with("level=error") ? 1 : 0;
    }
    want(errors == 1, "one error line, not one per pass");

    testsupport::LimitFileSize(RLIM_INFINITY);  // space returns
    sample(at(10, 16, 50), {{"NO2", 3, status("w")}});
    clock_.SetWall(at(10, 17, 1));
    sensor_.NewConcentration(at(10, 17, 1));
    dc->Update();
    want(!view.DatabaseOk(false), "open again");
    want(sink_.Contains("halStorage, database open again:"), "the recovery is logged");
    dc.reset();
    want(!store->Close(), "closed cleanly");
    return problems;
  });
  EXPECT_EQ(report, "");

  // The rows of the pass that opened the database, stamped with its boundary.
  auto again = halStorage::Storage::New(logger_, storeConfig_, {.clock = clock_});
  ASSERT_EQ(again->Init(), helpers::Error{});
  const auto rows = again->SensorLogs(helpers::kZeroTime, helpers::kZeroTime, 0);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].Utctime, at(10, 15, 0));
  EXPECT_EQ((*rows)[0].SensorName, "NO2");
  EXPECT_FLOAT_EQ((*rows)[0].SensorValue, 3);
  EXPECT_EQ((*rows)[0].SensorStatus, "w");
}

}  // namespace
}  // namespace dataControl
