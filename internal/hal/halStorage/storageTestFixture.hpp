// The StorageTest fixture and the helpers the store's test files share.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/hal/halStorage/halStorage.hpp"
#include "internal/logging/logging.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace halStorage::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const helpers::Time kT0{std::chrono::seconds{1'700'000'000}};  // 2023-11-14 22:13:20 UTC

// The configuration the store reads: what a test sets, under a lock of its own (the store
// reads it from any thread).
class FakeConfig final : public configer {
 public:
  tpconfig::DatabaseConfig DatabaseSettings() const override {
    std::lock_guard lock(m_);
    return db;
  }
  void RegisterHalStorage(tpconfig::HalStorageForConfiger* store) override {
    std::lock_guard lock(m_);
    registered = store;
  }
  std::string UserConfigStr(const std::string& key) override {
    std::lock_guard lock(m_);
    const auto it = user.find(key);
    return it != user.end() ? it->second : std::string();
  }
  void Set(const std::string& key, const std::string& value) {
    std::lock_guard lock(m_);
    user[key] = value;
  }

  mutable std::mutex m_;
  tpconfig::DatabaseConfig db;
  std::map<std::string, std::string> user;
  tpconfig::HalStorageForConfiger* registered = nullptr;
};

// Deterministic, distinct random bytes.
inline RandomSource countingRandom() {
  auto counter = std::make_shared<std::atomic<std::uint64_t>>(0);
  return [counter](std::span<std::uint8_t> out) {
    std::uint64_t n = ++*counter;
    for (auto& b : out) {
      b = static_cast<std::uint8_t>(n);
      n >>= 8;
    }
    return helpers::Error{};
  };
}

inline tpsensor::Channel channel(std::string name, float value,
                                 sensorhead::SensorStatus status = {}) {
  tpsensor::Channel ch;
  ch.Name = std::move(name);
  ch.Value = value;
  ch.Status = status;
  return ch;
}

inline std::vector<tpsensor::Channel> pass(int n, float value = 1.5f) {
  static const char* kNames[] = {"NO2", "O3", "CO", "PM2.5", "PM10", "VOC", "SO2", "H2S"};
  std::vector<tpsensor::Channel> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(channel(kNames[i % 8], value + static_cast<float>(i)));
  }
  return out;
}

// The CREATE statement as SQLite keeps it in its schema.
inline std::string stored(std::string_view create) {
  std::string s(create);
  s.erase(s.find("IF NOT EXISTS "), std::string_view("IF NOT EXISTS ").size());
  return s;
}

// Restores the application's local zone.
class LocalZoneGuard {
 public:
  LocalZoneGuard() : saved_(helpers::LocalZone()) {}
  ~LocalZoneGuard() { helpers::SetLocalZone(saved_); }

 private:
  helpers::Zone saved_;
};

// A store on a database file in a folder of its own, with a fake configuration, clock and
// log; SQL run on a connection of its own shows what the file holds.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    helpers::SetLocalZone(helpers::Zone::UTC());
    cfg_.db.DBFileLocation = dbPath();
    cfg_.db.DBActivityHoldWeeks = 104;
    cfg_.Set(tpconfig::keys::kLogLocation, "3");
    log_.SetLevel(logging::LogLevel::TRACE);
  }
  // The store closes before its folder goes.
  void TearDown() override { store_.reset(); }

  // Closes the store and empties its folder, for the next case of a table to start from no
  // database.
  void emptyFolder() {
    store_.reset();
    for (const auto& entry : fs::directory_iterator(dir_)) {
      fs::remove_all(entry.path());
    }
  }

  std::string dbPath() const { return (dir_ / "lumbra.sl3").string(); }

  Storage& make(RandomSource random = countingRandom()) {
    store_ = Storage::New(log_, cfg_,
                          {.clock = clock_, .random = std::move(random), .busyTimeout = 2000ms});
    return *store_;
  }
  Storage& open(RandomSource random = countingRandom()) {
    Storage& s = make(std::move(random));
    EXPECT_FALSE(s.Init());
    return s;
  }

  // Runs SQL on a connection of its own and returns every row, NULL as "<NULL>".
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* stmt = nullptr;
    std::vector<std::vector<std::string>> out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    } else {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
          row.push_back(text == nullptr ? "<NULL>"
                                        : std::string(text, sqlite3_column_bytes(stmt, i)));
        }
        out.push_back(std::move(row));
      }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
  }
  std::string one(const std::string& sql) {
    auto r = rows(sql);
    return r.empty() || r[0].empty() ? "<none>" : r[0][0];
  }
  int count(const std::string& table) { return std::stoi(one("select count(*) from " + table)); }
  void exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db, 2000);
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK)
        << sql << ": " << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(db);
  }

  bool logged(std::string_view message) const {
    for (const auto& m : sink_.Messages()) {
      if (m == message) {
        return true;
      }
    }
    return false;
  }
  int loggedCount(std::string_view part) const {
    int n = 0;
    for (const auto& m : sink_.Messages()) {
      n += m.find(part) != std::string::npos ? 1 : 0;
    }
    return n;
  }

  // The table definitions as they are in the file.
  std::vector<std::vector<std::string>> schema() {
    return rows(
        "select name, sql from sqlite_master where type='table' and name not like 'sqlite_%' "
        "order by rowid");
  }
  std::vector<std::vector<std::string>> wantSchema() const {
    std::vector<std::vector<std::string>> want;
    for (const auto& t : kTables) {
      want.push_back({std::string(t.name), stored(t.create)});
    }
    return want;
  }

  const testsupport::DeviceRootGuard noDeviceRoot_{std::nullopt};
  LocalZoneGuard zoneGuard_;
  testsupport::TempDir tmp_{"halStorage_test"};
  const fs::path dir_{tmp_.Path()};
  FakeConfig cfg_;
  testsupport::FakeClock clock_{kT0};
  testsupport::MemorySink sink_;
  logging::Logger log_{sink_.sink(), clock_};
  std::unique_ptr<Storage> store_;
};

// An open store holding eight sensor-log rows to read back.
class SensorLogReadTest : public StorageTest {
 protected:
  // Passes of two channels, written out of time order.
  void SetUp() override {
    StorageTest::SetUp();
    Storage& s = open();
    for (const int sec : {30, 0, 10, 20}) {
      ASSERT_FALSE(s.LogSensorData(
          kT0 + std::chrono::seconds{sec},
          {channel("A", static_cast<float>(sec)), channel("B", static_cast<float>(sec) + 0.5f)}));
    }
  }
  // "<seconds after kT0><channel>" of each record.
  static std::vector<std::string> keys(
      const std::vector<tphalStorage::DBSensorLogRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) {
      out.push_back(std::to_string(
                        std::chrono::duration_cast<std::chrono::seconds>(r.Utctime - kT0).count()) +
                    r.SensorName);
    }
    return out;
  }
  using Keys = std::vector<std::string>;
};

}  // namespace halStorage::testing
