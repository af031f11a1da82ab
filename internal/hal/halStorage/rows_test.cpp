// The rows the store writes: sensor-log passes, settings, activity rows, and clearing tables.
#include "internal/hal/halStorage/halStorage.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "internal/config/config.hpp"
#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/hal/halStorage/storageTestFixture.hpp"
#include "internal/testsupport/memoryStore.hpp"

namespace halStorage {
namespace {

using namespace halStorage::testing;
using tphalStorage::ClearDataType;
using tphalStorage::DBActivityLogRecord;
using tphalStorage::DBActivityType;

// --- Sensor log writes ---------------------------------------------------------------------

TEST_F(StorageTest, AChannelRowHoldsItsValuesAndStatusLetters) {
  using S = sensorhead::SensorStatus;
  // Each status flag maps to one letter, written in the fixed order f, a, w, z, c, s, so all six
  // flags give "fawzcs".
  const struct {
    S status;
    std::string letters;
  } cases[] = {
      {S{}, ""},
      {S{.IsSensorAging = true, .IsWarmingUp = true}, "aw"},
      {S{.IsSensorFailed = true, .IsStandby = true}, "fs"},
      {S{.IsZeroCalibration = true, .IsCalibration = true}, "zc"},
      {S{true, true, true, true, true, true}, "fawzcs"},
  };
  std::vector<tpsensor::Channel> channels;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The values run 0.0, 0.1 and on up to 0.4 as floats, and each name is distinct so every row
    // can be matched to its channel.
    channels.push_back(
        channel("ch" + std::to_string(i), 0.1f * static_cast<float>(i), cases[i].status));
  }
  // Quotes in a name must reach the row unchanged.
  channels[1].Name = "O'Brien's NO2";
  Storage& s = open();
  // The quarter second is dropped, because utctime is stored to whole seconds.
  const helpers::Time t = kT0 + 250ms;
  ASSERT_FALSE(s.LogSensorData(t, channels));

  const auto got = rows(
      "select ksuid, utctime, timezoneOffset, locationID, sensorName, sensorValue, sensorStatus, "
      "uploaded, typeof(sensorValue) from sensorlog order by id");
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    // Each ksuid must decode. Its first four bytes, read big-endian, hold its time part, which is
    // the same for every row because one time serves the whole pass.
    const auto raw = DecodeKsuid(got[i][0]);
    ASSERT_TRUE(raw.has_value()) << got[i][0];
    EXPECT_EQ((*raw)[0] << 24 | (*raw)[1] << 16 | (*raw)[2] << 8 | (*raw)[3], 300'000'000);
    EXPECT_EQ(got[i][1], "2023-11-14 22:13:20");
    EXPECT_EQ(got[i][2], "0");
    EXPECT_EQ(got[i][3], "3");
    EXPECT_EQ(got[i][4], channels[i].Name);
    EXPECT_EQ(got[i][6], cases[i].letters);
    // Every new row starts with uploaded set to false.
    EXPECT_EQ(got[i][7], "0");
    // The value is stored as a SQLite real, not as text.
    EXPECT_EQ(got[i][8], "real");
  }
  // Rows of one pass still get distinct ksuids.
  EXPECT_NE(got[0][0], got[1][0]);
  // The 32-bit value reads back exactly.
  auto back = s.SensorLogs({}, {}, 0);
  ASSERT_TRUE(back.has_value());
  // Because the value is stored as a real, each float converts back to the same float.
  for (std::size_t i = 0; i < back->size(); ++i) {
    EXPECT_EQ((*back)[i].SensorValue, channels[i].Value);
  }
}

TEST_F(StorageTest, ZoneOffsetAndLocationOfTheRows) {
  // Offsets go in as seconds and come out as minutes: 19800 s gives 330 and -12600 s gives -210. A
  // location that is not a 32-bit integer ("abc", empty or eleven nines) is stored as 0.
  const struct {
    std::chrono::seconds offset;
    std::string location;
    std::string wantOffset;
    std::string wantLocation;
  } cases[] = {
      {19800s, "12", "330", "12"},   {-12600s, "abc", "-210", "0"},
      {-90s, "", "-1", "0"},  // truncated toward zero
      {0s, "99999999999", "0", "0"}, {3600s, "-4", "60", "-4"},
  };
  Storage& s = open();
  for (const auto& c : cases) {
    // The local zone sets the offset of each new row.
    helpers::SetLocalZone(helpers::Zone::Fixed("X", c.offset));
    cfg_.Set(tpconfig::keys::kLogLocation, c.location);
    ASSERT_FALSE(s.LogSensorData(kT0, pass(1)));
    // This reads back only the row the current case just wrote.
    const auto row =
        rows("select timezoneOffset, locationID from sensorlog order by id desc limit 1");
    EXPECT_EQ(row.at(0), (std::vector<std::string>{c.wantOffset, c.wantLocation}))
        << c.offset.count();
  }
}

TEST_F(StorageTest, AChannelWithoutAKsuidIsLeftOutAndReported) {
  int calls = 0;
  const auto noEntropy = helpers::Error::New("no entropy");
  // The random source fails on its second call only, so the pass's second channel, O3, gets no
  // ksuid. Filling with the call count keeps the other ksuids distinct.
  Storage& s = open([&](std::span<std::uint8_t> out) {
    if (++calls == 2) {
      return noEntropy;
    }
    std::fill(out.begin(), out.end(), static_cast<std::uint8_t>(calls));
    return helpers::Error{};
  });
  const auto err = s.LogSensorData(kT0, pass(6));
  // The wrapped error names the sensor and the pass time in local RFC 3339 form, which is UTC
  // here.
  EXPECT_EQ(err.Message(), "generating ksuid for sensor O3 @ 2023-11-14T22:13:20Z: no entropy");
  EXPECT_TRUE(helpers::Is(err, noEntropy));
  // The other five channels are still written, in their order.
  EXPECT_EQ(rows("select sensorName from sensorlog order by id"),
            (std::vector<std::vector<std::string>>{{"NO2"}, {"CO"}, {"PM2.5"}, {"PM10"}, {"VOC"}}));
}

// --- Settings ------------------------------------------------------------------------------

TEST_F(StorageTest, SettingsRoundTripAnyText) {
  Storage& s = open();
  // Quotes, SQL text, an empty value, multibyte UTF-8 and a NUL inside the value must all survive
  // the round trip.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"dLogTag", "Fence"},
      {"dAlarm-O'Brien's NO2", "it's \"quoted\""},
      {"key \"with\" 'quotes'", "'; DROP TABLE settings; --"},
      {"empty", ""},
      {"unicode", "µg/m³ – ✓"},
      {"nul", std::string("a\0b", 3)},
  };
  for (const auto& [key, value] : cases) {
    ASSERT_FALSE(s.SetSettingsValue(key, value)) << key;
  }
  for (const auto& [key, value] : cases) {
    auto got = s.SettingsValue(key);
    ASSERT_TRUE(got.has_value()) << key << ": " << got.error().Message();
    EXPECT_EQ(*got, value) << key;
  }
  // The table holds one row per distinct key.
  EXPECT_EQ(count("settings"), static_cast<int>(cases.size()));
  ASSERT_FALSE(s.SetSettingsValue("dLogTag", "Gate"));  // replaced, not added
  EXPECT_EQ(s.SettingsValue("dLogTag").value_or("?"), "Gate");
  EXPECT_EQ(count("settings"), static_cast<int>(cases.size()));
  EXPECT_TRUE(
      logged("level=info msg=halStorage, save setting: \"dLogTag\" val \"Gate\" successful"));

  // Clearing the sink limits the error-log count to the read of the missing key.
  sink_.Clear();
  const auto missing = s.SettingsValue("absent");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "scanning row: sql: no rows in result set");
  EXPECT_TRUE(helpers::Is(missing.error(), ErrNoRows));
  // An absent key is returned as ErrNoRows and is not logged as an error.
  EXPECT_EQ(loggedCount("level=error"), 0);
}

TEST_F(StorageTest, AFailedSettingWriteIsLoggedWithKeyAndValue) {
  Storage& s = open();
  // The trigger aborts every insert into settings, so the write fails inside SQLite.
  exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'refused'); "
      "END;");
  // The failure is wrapped twice, first by the transaction and then by SetSettingsValue.
  EXPECT_EQ(s.SetSettingsValue("k", "v").Message(),
            "saving setting to DB: executing transaction: refused");
  EXPECT_TRUE(
      logged("level=error msg=halStorage, Failed to save setting to DB: \"k\" to \"v\" executing "
             "transaction: refused"));
}

TEST_F(StorageTest, TheConfigurationReadsAndWritesThroughTheStore) {
  // The override points the configuration's database file into the test folder.
  std::ofstream(dir_ / "zovoverride.json")
      << R"({"Database": {"DBFileLocation": ")" << dbPath() << R"("}})";
  auto cfg = config::Config::New({.logger = log_,
                                  .supportDir = dir_.string(),
                                  .overridePath = (dir_ / "zovoverride.json").string(),
                                  .clock = clock_});
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  // ConfigerFor adapts the configuration to the interface that Storage takes.
  ConfigerFor<config::Config> bound(**cfg);
  Storage s(log_, bound, {.clock = clock_, .random = countingRandom()});
  ASSERT_FALSE(s.Init());
  EXPECT_TRUE(fs::exists(dbPath()));

  // A setting written through the configuration can be read straight from this store.
  ASSERT_FALSE((*cfg)->SetUserConfigStr(tpconfig::keys::kLogLocation, "7"));
  EXPECT_EQ(s.SettingsValue(tpconfig::keys::kLogLocation).value_or("?"), "7");
  // The location is read through the configuration, which asks this store.
  ASSERT_FALSE(s.LogSensorData(kT0, pass(2)));
  // Both rows of the pass carry location 7.
  EXPECT_EQ(one("select group_concat(locationID) from sensorlog"), "7,7");
  // The store is closed, and the configuration's store is then reset to null, since s, declared
  // after cfg, is destroyed before it.
  ASSERT_FALSE(s.Close());
  (*cfg)->RegisterHalStorage(nullptr);
}

// The settings contract the configuration relies on, held by this store and by the
// in-memory stand-in alike.
class SettingsContractTest : public StorageTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter picks the store: true opens the SQLite store and false uses the in-memory one,
  // and both must behave alike.
  tpconfig::HalStorageForConfiger& store() {
    if (GetParam()) {
      return open();
    }
    return memory_;
  }
  testsupport::MemoryStore memory_;
};

TEST_P(SettingsContractTest, StoresAnyTextUnderAnyKey) {
  auto& s = store();
  // DatabaseOk returns an error when there is a problem, so false means the store is usable.
  EXPECT_FALSE(s.DatabaseOk());
  const std::pair<std::string, std::string> cases[] = {
      {"dLogTag", "Fence"}, {"dAlarm-O'Brien's NO2", "it's \"quoted\""}, {"", ""}};
  for (const auto& [key, value] : cases) {
    // Each key, the empty one included, is absent until it is written.
    EXPECT_FALSE(s.SettingsValue(key).has_value()) << key;
    ASSERT_FALSE(s.SetSettingsValue(key, value)) << key;
    EXPECT_EQ(s.SettingsValue(key).value_or("?"), value) << key;
  }
  ASSERT_FALSE(s.SetSettingsValue("dLogTag", "Gate"));
  EXPECT_EQ(s.SettingsValue("dLogTag").value_or("?"), "Gate");
  EXPECT_EQ(s.SettingsValue("dAlarm-O'Brien's NO2").value_or("?"), "it's \"quoted\"");
  // Purging activity rows must leave settings alone.
  s.PurgeOldActivityLogs();
  EXPECT_EQ(s.SettingsValue("dLogTag").value_or("?"), "Gate");
}

// The two instances are named after the store each one tests.
INSTANTIATE_TEST_SUITE_P(Stores, SettingsContractTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SQLite" : "Memory"; });

// --- Activity ------------------------------------------------------------------------------

TEST_F(StorageTest, ActivityRowsNameTheirKind) {
  // A fixed zone of +7200 s gives every activity row an offset of 120 minutes.
  helpers::SetLocalZone(helpers::Zone::Fixed("X", 7200s));
  Storage& s = open();
  // An out-of-range type is stored with its number, 99, and the name "?".
  const struct {
    DBActivityType type;
    std::string name;
  } cases[] = {
      {DBActivityType::PowerUp, "PowerUp"},
      {DBActivityType::Scrn, "Scrn"},
      {DBActivityType::ClearDBTable, "ClearDBTable"},
      {static_cast<DBActivityType>(99), "?"},
  };
  std::vector<DBActivityLogRecord> want;
  for (const auto& c : cases) {
    ASSERT_FALSE(s.LogUserActivity("user's", c.type, "data \"" + c.name + "\""));
    // Expected rows take the clock's current time, and advancing it one second per row keeps each
    // time distinct and the order known.
    want.push_back({.Utctime = clock_.Now(),
                    .TimezoneOffset = 120,
                    .UserID = "user's",
                    .ActivityID = static_cast<int>(c.type),
                    .Activity = c.name,
                    .Data = "data \"" + c.name + "\""});
    clock_.Advance(1s);
  }
  // These are the raw columns of the first row: time text, offset 120, and PowerUp as activity id
  // 0 with its name.
  EXPECT_EQ(
      rows("select utctime, timezoneOffset, activityID, activity from activity limit 1"),
      (std::vector<std::vector<std::string>>{{"2023-11-14 22:13:20", "120", "0", "PowerUp"}}));
  auto got = s.ActivityLogs({}, {}, 0);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, want);

  // With zero hold weeks the call succeeds but adds no row.
  cfg_.db.DBActivityHoldWeeks = 0;  // activity logging off
  EXPECT_FALSE(s.LogUserActivity("u", DBActivityType::Shutdown, ""));
  EXPECT_EQ(count("activity"), static_cast<int>(std::size(cases)));
}

TEST_F(StorageTest, OldActivityRowsArePurged) {
  Storage& s = open();
  // Now is 200 weeks past kT0, and the two middle cases sit one second apart, on either side of a
  // 104-week hold.
  const helpers::Time now = kT0 + std::chrono::weeks{200};
  const struct {
    helpers::Time at;
    std::string data;
    bool kept;
  } cases[] = {
      {now - std::chrono::weeks{105}, "105 weeks", false},
      {now - std::chrono::weeks{104} - 1s, "just over", false},
      {now - std::chrono::weeks{104}, "at the limit", true},
      {now - std::chrono::weeks{1}, "last week", true},
  };
  for (const auto& c : cases) {
    clock_.SetWall(c.at);
    ASSERT_FALSE(s.LogUserActivity("", DBActivityType::Scrn, c.data));
  }
  clock_.SetWall(now);
  // A hold of zero disables purging, so all four rows stay.
  cfg_.db.DBActivityHoldWeeks = 0;  // off: nothing is purged
  s.PurgeOldActivityLogs();
  EXPECT_EQ(count("activity"), 4);

  // Rows older than 104 weeks are removed, but the row exactly 104 weeks old is kept.
  cfg_.db.DBActivityHoldWeeks = 104;
  s.PurgeOldActivityLogs();
  std::vector<std::vector<std::string>> want;
  for (const auto& c : cases) {
    if (c.kept) want.push_back({c.data});
  }
  EXPECT_EQ(rows("select data from activity order by rowid"), want);
}

// --- Clearing ------------------------------------------------------------------------------

TEST_F(StorageTest, ClearKinds) {
  // Each kind empties only its own table. ClearAll empties all four and then logs its activity row
  // into the new table. The unknown kind 7 clears nothing and returns its error, yet still gets an
  // activity row.
  const struct {
    ClearDataType kind;
    std::map<std::string, int> counts;  // rows left, besides the clear's activity row
    std::string error;
  } cases[] = {
      {ClearDataType::ClearAll,
       {{"sensorlog", 0}, {"activity", 0}, {"settings", 0}, {"batterylog", 0}},
       ""},
      {ClearDataType::ClearSensorLog,
       {{"sensorlog", 0}, {"activity", 1}, {"settings", 1}, {"batterylog", 1}},
       ""},
      {ClearDataType::ClearActivityLog,
       {{"sensorlog", 6}, {"activity", 0}, {"settings", 1}, {"batterylog", 1}},
       ""},
      {ClearDataType::ClearSettings,
       {{"sensorlog", 6}, {"activity", 1}, {"settings", 0}, {"batterylog", 1}},
       ""},
      {ClearDataType::ClearBattery,
       {{"sensorlog", 6}, {"activity", 1}, {"settings", 1}, {"batterylog", 0}},
       ""},
      {static_cast<ClearDataType>(7),
       {{"sensorlog", 6}, {"activity", 1}, {"settings", 1}, {"batterylog", 1}},
       "invalid ClearDB data type"},
  };
  for (const auto& c : cases) {
    const std::string name(tphalStorage::String(c.kind));
    SCOPED_TRACE(name);
    // Each case starts from an empty folder and a fresh store.
    emptyFolder();
    Storage& s = open();
    ASSERT_FALSE(s.LogSensorData(kT0, pass(6)));
    ASSERT_FALSE(s.LogUserActivity("", DBActivityType::PowerUp, ""));
    ASSERT_FALSE(s.SetSettingsValue("k", "v"));
    // batterylog gets its row through raw SQL.
    exec("INSERT INTO batterylog (utctime, batPerc) VALUES ('2023-11-14 22:13:20', 80)");
    sink_.Clear();

    const auto err = s.ClearData(c.kind);
    EXPECT_EQ(err.Message(), c.error);
    for (const auto& [table, n] : c.counts) {
      // activity holds one row more than its listed count, for the row the clear itself logs.
      EXPECT_EQ(count(table), n + (table == "activity" ? 1 : 0)) << table;
    }
    // That row holds activity id 6, ClearDBTable, and the kind's name as its data.
    EXPECT_EQ(rows("select activityID, activity, data from activity order by rowid desc limit 1"),
              (std::vector<std::vector<std::string>>{{"6", "ClearDBTable", name}}));
    // Dropping and re-creating the tables must leave the same schema.
    EXPECT_EQ(schema(), wantSchema());
    EXPECT_EQ(loggedCount("msg=User clearing DB data: " + name), 1);
    // The vacuum runs once per clear, for the invalid kind too.
    EXPECT_EQ(loggedCount("msg=Compressing the db:"), 1);
  }
  // A full clear restarts the row numbers.
  Storage& s = *store_;
  // store_ is the last store opened in the loop.
  ASSERT_FALSE(s.ClearData(ClearDataType::ClearAll));
  ASSERT_FALSE(s.LogSensorData(kT0, pass(1)));
  // Ids start again at 1 once the tables are re-created.
  EXPECT_EQ(one("select id from sensorlog"), "1");
}

TEST_F(StorageTest, AClearWithActivityLoggingOffRecordsNothing) {
  cfg_.db.DBActivityHoldWeeks = 0;
  Storage& s = open();
  ASSERT_FALSE(s.LogSensorData(kT0, pass(2)));
  // With activity logging off, a clear still empties its table but writes no activity row.
  EXPECT_FALSE(s.ClearData(ClearDataType::ClearSensorLog));
  EXPECT_EQ(count("sensorlog"), 0);
  EXPECT_EQ(count("activity"), 0);
  // The invalid kind's error comes back unchanged, because the activity step returns no error when
  // logging is off.
  EXPECT_EQ(s.ClearData(static_cast<ClearDataType>(7)), ErrInvalidClearType);
  EXPECT_EQ(count("activity"), 0);
}

}  // namespace
}  // namespace halStorage
