#include "internal/hal/halStorage/halStorage.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "internal/config/config.hpp"
#include "internal/config/memoryStore.hpp"
#include "internal/logging/logging.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace halStorage {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tphalStorage::ClearDataType;
using tphalStorage::DBActivityLogRecord;
using tphalStorage::DBActivityType;
using tphalStorage::DBSensorLogRecord;

const helpers::Time kT0{std::chrono::seconds{1'700'000'000}};  // 2023-11-14 22:13:20 UTC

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
RandomSource countingRandom() {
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

tpsensor::Channel channel(std::string name, float value, sensorhead::SensorStatus status = {}) {
  tpsensor::Channel ch;
  ch.Name = std::move(name);
  ch.Value = value;
  ch.Status = status;
  return ch;
}

std::vector<tpsensor::Channel> pass(int n, float value = 1.5f) {
  static const char* kNames[] = {"NO2", "O3", "CO", "PM2.5", "PM10", "VOC", "SO2", "H2S"};
  std::vector<tpsensor::Channel> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(channel(kNames[i % 8], value + static_cast<float>(i)));
  }
  return out;
}

// The CREATE statement as SQLite keeps it in its schema.
std::string stored(std::string_view create) {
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

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    helpers::SetLocalZone(helpers::Zone::UTC());
    cfg_.db.DBFileLocation = dbPath();
    cfg_.db.DBActivityHoldWeeks = 104;
    cfg_.Set("dLogLocation", "3");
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
  platform::FakeClock clock_{kT0};
  logging::MemorySink sink_;
  logging::Logger log_{sink_.sink(), clock_};
  std::unique_ptr<Storage> store_;
};

// --- SQLite result codes -------------------------------------------------------------------

TEST(ResultCodeTest, FailuresCarryTheirExtendedCodeWhichWrapsItsPrimaryCode) {
  EXPECT_EQ(ResultCodeError(SQLITE_BUSY), ErrBusy);  // one shared error per code
  EXPECT_EQ(ResultCodeError(SQLITE_IOERR_WRITE), ResultCodeError(SQLITE_IOERR_WRITE));
  const struct {
    int code;
    bool busy;
  } cases[] = {
      {SQLITE_BUSY, true},         {SQLITE_BUSY_SNAPSHOT, true},
      {SQLITE_LOCKED, true},       {SQLITE_LOCKED_SHAREDCACHE, true},
      {SQLITE_IOERR_WRITE, false}, {SQLITE_CONSTRAINT, false},
  };
  for (const auto& c : cases) {
    const helpers::Error err =
        helpers::Wrap(helpers::MakeError("database is locked", {ResultCodeError(c.code)}), "ctx");
    EXPECT_EQ(ResultCode(err), c.code);
    EXPECT_EQ(IsBusy(err), c.busy) << c.code;
    EXPECT_TRUE(helpers::Is(err, ResultCodeError(c.code & 0xff))) << c.code;
  }
  // A failure that did not come from SQLite carries no code, whatever its text.
  EXPECT_EQ(ResultCode(helpers::Error::New("database is locked")), SQLITE_OK);
  EXPECT_FALSE(IsBusy(helpers::Error::New("database is locked")));
  EXPECT_EQ(ResultCode(helpers::Error{}), SQLITE_OK);

  // SQLite's own failure: its message and its code.
  auto conn = Connection::Open("file::memory:", {});
  ASSERT_TRUE(conn.has_value());
  const helpers::Error err = conn->Exec("INSERT INTO missing VALUES (1)");
  EXPECT_EQ(err.Message(), "no such table: missing");
  EXPECT_EQ(ResultCode(err), SQLITE_ERROR);
}

// --- Opening -------------------------------------------------------------------------------

TEST_F(StorageTest, InitCreatesTheFourTablesWordForWord) {
  Storage& s = make();
  EXPECT_EQ(cfg_.registered, &s);  // registered at construction
  EXPECT_TRUE(s.DatabaseOk(false));
  EXPECT_FALSE(fs::exists(dbPath()));  // nothing opened before Init

  ASSERT_FALSE(s.Init());
  EXPECT_FALSE(s.DatabaseOk(true));
  EXPECT_EQ(schema(), wantSchema());
  EXPECT_EQ(one("select count(*) from sqlite_master where type='index' and sql is not null"), "0");
  EXPECT_EQ(one("PRAGMA journal_mode"), "wal");
  for (const char* line : {"level=info msg=halStorage, Initialising database:",
                           "level=info msg=halStorage, checking activity table exists",
                           "level=info msg=halStorage, checking sensorlog table exists",
                           "level=info msg=halStorage, sensorlog table exists",
                           "level=info msg=halStorage, checking batterylog table exists"}) {
    EXPECT_EQ(loggedCount(line), 1) << line;
  }

  // A second store on the same file finds the tables and the data.
  ASSERT_FALSE(s.SetSettingsValue("dLogTag", "Fence"));
  ASSERT_FALSE(s.Close());
  EXPECT_EQ(s.DatabaseOk(false), ErrNilDatabase);
  Storage& again = open();
  EXPECT_EQ(again.SettingsValue("dLogTag").value_or("?"), "Fence");
  EXPECT_EQ(schema(), wantSchema());
}

TEST_F(StorageTest, AFileThatIsNotADatabaseIsLeftAlone) {
  const std::string junk(4096, 'x');
  std::ofstream(dbPath()) << junk;
  Storage& s = make();
  const auto err = s.Init();
  EXPECT_EQ(err.Message(), "opening the db: file is not a database");
  EXPECT_TRUE(logged("level=error msg=halStorage, error opening the db: file is not a database"));
  EXPECT_EQ(s.DatabaseOk(false), ErrNilDatabase);
  EXPECT_EQ(s.SetSettingsValue("k", "v"), ErrNilDatabase);
  EXPECT_EQ(s.LogSensorData(kT0, pass(2)), ErrNilDatabase);

  std::ifstream in(dbPath());
  const std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, junk);
}

TEST_F(StorageTest, UnusableLocationsFailInit) {
  // A regular file where a directory should be: unusable even for root.
  std::ofstream(dir_ / "plain") << "x";
  const struct {
    std::string location;
    std::string error;
  } cases[] = {
      {(dir_ / "plain" / "lumbra.sl3").string(), "opening the db: unable to open database file"},
      {(dir_ / "missing" / "lumbra.sl3").string(), "opening the db: unable to open database file"},
      {"", "opening the db: no database file configured"},
  };
  for (const auto& c : cases) {
    cfg_.db.DBFileLocation = c.location;
    Storage& s = make();
    EXPECT_EQ(s.Init().Message(), c.error) << c.location;
    EXPECT_EQ(s.DatabaseOk(false), ErrNilDatabase);
    EXPECT_EQ(s.SettingsValue("k").error(), ErrNilDatabase);
    EXPECT_EQ(s.LogUserActivity("", DBActivityType::PowerUp, ""), ErrNilDatabase);
  }
}

TEST_F(StorageTest, ThePathIsTakenUnderTheDeviceRootAndNamesTheFileExactly) {
  const fs::path root = dir_ / "root";
  fs::create_directories(root / "mnt" / "user");
  cfg_.db.DBFileLocation = "/mnt/user/we?ird#na%20me.sl3";
  {
    const testsupport::DeviceRootGuard deviceRoot(root.string());
    open();
  }
  EXPECT_TRUE(fs::exists(root / "mnt" / "user" / "we?ird#na%20me.sl3"));
  EXPECT_TRUE(logged("level=info msg=halStorage, Initialising database: " +
                     (root / "mnt/user/we?ird#na%20me.sl3").string()));
}

TEST_F(StorageTest, EveryOperationNeedsAnOpenDatabase) {
  Storage& s = make();
  EXPECT_EQ(s.DatabaseOk(true), ErrNilDatabase);
  EXPECT_TRUE(logged("level=error msg=halStorage, database not open: nil database"));
  EXPECT_EQ(s.SettingsValue("k").error(), ErrNilDatabase);
  EXPECT_EQ(s.SetSettingsValue("k", "v"), ErrNilDatabase);
  EXPECT_EQ(s.LogSensorData(kT0, pass(1)), ErrNilDatabase);
  EXPECT_EQ(s.LogUserActivity("", DBActivityType::PowerUp, ""), ErrNilDatabase);
  EXPECT_EQ(s.ClearData(ClearDataType::ClearAll), ErrNilDatabase);
  EXPECT_EQ(s.SensorLogs({}, {}, 0).error(), ErrNilDatabase);
  EXPECT_EQ(s.ActivityLogs({}, {}, 0).error(), ErrNilDatabase);
  s.PurgeOldActivityLogs();
  EXPECT_FALSE(s.Close());
}

TEST_F(StorageTest, MissingTablesAreCreatedAgainByTheNextWrite) {
  Storage& s = open();
  ASSERT_FALSE(s.SetSettingsValue("a", "1"));  // its statement is prepared and kept
  exec("DROP TABLE settings; DROP TABLE activity;");

  ASSERT_FALSE(s.SetSettingsValue("b", "2"));
  EXPECT_EQ(s.SettingsValue("b").value_or("?"), "2");
  EXPECT_FALSE(s.SettingsValue("a").has_value());  // gone with its table
  ASSERT_FALSE(s.LogUserActivity("u", DBActivityType::Scrn, "Home"));
  EXPECT_EQ(count("activity"), 1);
  EXPECT_EQ(schema().size(), 4u);
  EXPECT_EQ(loggedCount("re-creating the missing tables after: no such table: settings"), 1);
}

// --- Sensor log writes ---------------------------------------------------------------------

TEST_F(StorageTest, AChannelRowHoldsItsValuesAndStatusLetters) {
  using S = sensorhead::SensorStatus;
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
    channels.push_back(
        channel("ch" + std::to_string(i), 0.1f * static_cast<float>(i), cases[i].status));
  }
  channels[1].Name = "O'Brien's NO2";
  Storage& s = open();
  const helpers::Time t = kT0 + 250ms;
  ASSERT_FALSE(s.LogSensorData(t, channels));

  const auto got = rows(
      "select ksuid, utctime, timezoneOffset, locationID, sensorName, sensorValue, sensorStatus, "
      "uploaded, typeof(sensorValue) from sensorlog order by id");
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const auto raw = DecodeKsuid(got[i][0]);
    ASSERT_TRUE(raw.has_value()) << got[i][0];
    EXPECT_EQ((*raw)[0] << 24 | (*raw)[1] << 16 | (*raw)[2] << 8 | (*raw)[3], 300'000'000);
    EXPECT_EQ(got[i][1], "2023-11-14 22:13:20");
    EXPECT_EQ(got[i][2], "0");
    EXPECT_EQ(got[i][3], "3");
    EXPECT_EQ(got[i][4], channels[i].Name);
    EXPECT_EQ(got[i][6], cases[i].letters);
    EXPECT_EQ(got[i][7], "0");
    EXPECT_EQ(got[i][8], "real");
  }
  EXPECT_NE(got[0][0], got[1][0]);
  // The 32-bit value reads back exactly.
  auto back = s.SensorLogs({}, {}, 0);
  ASSERT_TRUE(back.has_value());
  for (std::size_t i = 0; i < back->size(); ++i) {
    EXPECT_EQ((*back)[i].SensorValue, channels[i].Value);
  }
}

TEST_F(StorageTest, ZoneOffsetAndLocationOfTheRows) {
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
    helpers::SetLocalZone(helpers::Zone::Fixed("X", c.offset));
    cfg_.Set("dLogLocation", c.location);
    ASSERT_FALSE(s.LogSensorData(kT0, pass(1)));
    const auto row =
        rows("select timezoneOffset, locationID from sensorlog order by id desc limit 1");
    EXPECT_EQ(row.at(0), (std::vector<std::string>{c.wantOffset, c.wantLocation}))
        << c.offset.count();
  }
}

TEST_F(StorageTest, ALoggingPassIsOneTransaction) {
  Storage& s = open();
  sink_.Clear();
  ASSERT_FALSE(s.LogSensorData(kT0, {}));  // nothing to do
  EXPECT_EQ(loggedCount("TX START"), 0);
  ASSERT_FALSE(s.LogSensorData(kT0, pass(6)));
  EXPECT_EQ(count("sensorlog"), 6);
  EXPECT_EQ(loggedCount("TX START"), 1);
  EXPECT_EQ(loggedCount("TX END"), 1);
  EXPECT_EQ(loggedCount("transaction committed:"), 1);
  EXPECT_TRUE(logged("level=debug msg=halStorage, logging sensor data: Records = 6"));
}

// A disk that fills up: the writes fail with an error, the program goes on, and the rows
// already stored are all still there. The child process gets a file-size limit (the
// signal it would raise is ignored, so writes past it fail with EFBIG).
TEST_F(StorageTest, AFullDiskFailsTheWritesAndKeepsWhatIsStored) {
  ASSERT_FALSE(open().LogSensorData(kT0, pass(6)));
  ASSERT_FALSE(store_->Close());
  store_.reset();
  const auto limit = static_cast<rlim_t>(fs::file_size(dbPath()) + 256 * 1024);
  // The child opens the store itself: a database connection must not cross a fork.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    testsupport::LimitFileSize(limit);
    Storage& s = open();
    helpers::Error failed;
    int passes = 0;
    for (; passes < 10000 && !failed; ++passes) {
      failed = s.LogSensorData(kT0 + std::chrono::minutes(passes + 1), pass(6));
    }
    // A clear error, and the next write fails the same way; nothing crashes.
    const bool clear = failed && failed.Message().starts_with("saving sensor data to DB: ");
    const bool again = static_cast<bool>(s.SetSettingsValue("dLogTag", std::string(300000, 'x')));
    std::_Exit(clear && again && passes > 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Every committed pass is readable, the one from before the disk filled included.
  EXPECT_EQ(one("pragma integrity_check"), "ok");
  EXPECT_EQ(count("sensorlog") % 6, 0);
  EXPECT_GE(count("sensorlog"), 12);
  EXPECT_EQ(one("select count(*) from sensorlog where utctime = '" +
                helpers::FormatTime(kT0, helpers::kDateTime, helpers::Zone::UTC()) + "'"),
            "6");
}

// A disk full from the start: the switch to the write-ahead log fails, so Init leaves the
// store closed. Later logging passes try again, logging only the first failure; once space
// returns the next pass opens the file and its reading is stored.
TEST_F(StorageTest, AStoreThatCouldNotOpenOpensAtALaterLoggingPass) {
  ASSERT_FALSE(open().LogSensorData(kT0, pass(2)));  // the file of an earlier run
  ASSERT_FALSE(store_->Close());
  store_.reset();
  const std::string report = testsupport::RunInChild([&] {
    std::string problems;
    auto want = [&](bool ok, std::string_view what) {
      if (!ok) problems += std::string(what) + "; ";
    };
    testsupport::LimitFileSize(1024);  // no room for the write-ahead log's index

    Storage& s = make();
    const helpers::Error initErr = s.Init();
    want(initErr.Message() == "opening the db: disk I/O error", "Init: " + initErr.Message());
    want((ResultCode(initErr) & 0xff) == SQLITE_IOERR, "Init's error carries SQLITE_IOERR");
    for (int pass = 0; pass < 3; ++pass) {
      const helpers::Error err = s.Reopen();
      want(helpers::Is(err, ErrNilDatabase), "a full disk keeps the store closed");
      want(err.Message() == "nil database; opening the db: disk I/O error", err.Message());
      want(static_cast<bool>(s.DatabaseOk(false)), "still closed");
    }
    want(loggedCount("level=error") == 1, "one error line for the whole closed run");

    testsupport::LimitFileSize(RLIM_INFINITY);  // space returns
    want(!s.Reopen(), "the next pass opens the store");
    want(!s.DatabaseOk(false), "open");
    want(loggedCount("level=info msg=halStorage, database open again: " + dbPath()) == 1,
         "the recovery is logged");
    want(!s.LogSensorData(kT0 + 1min, pass(2)), "the pass's reading is stored");
    want(!s.Reopen(), "an open store stays as it is");
    want(!s.Close(), "closed cleanly");
    want(s.Reopen() == ErrNilDatabase, "nothing reopens a closed store");
    return problems;
  });
  EXPECT_EQ(report, "");
  EXPECT_EQ(schema(), wantSchema());
  EXPECT_EQ(count("sensorlog"), 4);
}

// The file removed, renamed or replaced while the store runs: the next write notices that
// the path names another file (or none), logs it, and opens the path afresh, so the rows
// land in the file the path names. A renamed file keeps every row written to it.
TEST_F(StorageTest, AFileThatLeftItsPathIsOpenedAfreshBeforeTheNextWrite) {
  const fs::path moved = dir_ / "moved.sl3";
  const struct {
    const char* name;
    std::function<void(const fs::path&)> change;
    int keptInMoved;  // rows readable in the moved file; -1: there is none
  } cases[] = {
      {"removed", [](const fs::path& db) { fs::remove(db); }, -1},
      {"renamed", [&](const fs::path& db) { fs::rename(db, moved); }, 2},
      {"replaced by an empty file",
       [&](const fs::path& db) {
         std::ofstream(moved.string() + ".new").close();
         fs::rename(moved.string() + ".new", db);
       },
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    emptyFolder();
    Storage& s = open();
    ASSERT_FALSE(s.LogSensorData(kT0, pass(2)));
    c.change(dbPath());
    sink_.Clear();

    ASSERT_FALSE(s.LogSensorData(kT0 + 1min, pass(3)));
    EXPECT_EQ(loggedCount("level=error msg=halStorage, the database file is gone from its path, "
                          "opening it again:"),
              1);
    EXPECT_EQ(loggedCount("level=info msg=halStorage, database open again:"), 1);
    EXPECT_EQ(schema(), wantSchema());
    EXPECT_EQ(count("sensorlog"), 3);
    EXPECT_EQ(one("PRAGMA journal_mode"), "wal");
    ASSERT_FALSE(s.SetSettingsValue("k", "v"));  // the same file from now on
    EXPECT_EQ(s.SettingsValue("k").value_or("?"), "v");
    EXPECT_EQ(loggedCount("gone from its path"), 1);
    auto read = s.SensorLogs({}, {}, 0);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), 3u);
    if (c.keptInMoved >= 0) {
      ASSERT_FALSE(s.Close());
      fs::rename(moved, dbPath());
      EXPECT_EQ(one("pragma integrity_check"), "ok");
      EXPECT_EQ(count("sensorlog"), c.keptInMoved);
    }
  }
}

// The file's folder gone: the store cannot open the path again, so it closes rather than
// write into a file nobody can reach; a later pass opens it once the folder is back.
TEST_F(StorageTest, AStoreWhoseFolderWentAwayClosesAndOpensWhenItIsBack) {
  Storage& s = open();
  ASSERT_FALSE(s.LogSensorData(kT0, pass(2)));
  fs::remove_all(dir_);
  sink_.Clear();

  const helpers::Error err = s.LogSensorData(kT0 + 1min, pass(2));
  EXPECT_TRUE(helpers::Is(err, ErrNilDatabase)) << err.Message();
  EXPECT_EQ(err.Message(),
            "saving sensor data to DB: nil database; opening the db: unable to open database file");
  EXPECT_EQ(s.DatabaseOk(false), ErrNilDatabase);
  EXPECT_TRUE(helpers::Is(s.Reopen(), ErrNilDatabase));
  EXPECT_EQ(loggedCount("level=error msg=halStorage, error opening the db:"), 1);

  fs::create_directories(dir_);
  EXPECT_FALSE(s.Reopen());
  ASSERT_FALSE(s.LogSensorData(kT0 + 2min, pass(2)));
  EXPECT_EQ(count("sensorlog"), 2);
}

TEST_F(StorageTest, AFailingRowRollsThePassBack) {
  Storage& s = open();
  exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON sensorlog WHEN NEW.sensorName = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  auto channels = pass(6);
  channels[3].Name = "bad";
  const auto err = s.LogSensorData(kT0, channels);
  EXPECT_EQ(err.Message(), "saving sensor data to DB: executing transaction: refused");
  EXPECT_EQ(count("sensorlog"), 0);
  EXPECT_EQ(loggedCount("executing query:"), 1);  // not a busy error: run once

  ASSERT_FALSE(s.LogSensorData(kT0, pass(6)));  // the connection is usable again
  EXPECT_EQ(count("sensorlog"), 6);
}

// A busy database is told by SQLite's result code: a refusal whose text merely reads like a
// lock is an ordinary failure, run once and not retried.
TEST_F(StorageTest, AnErrorThatOnlyReadsLikeALockIsRunOnce) {
  Storage& s = open();
  exec(
      "CREATE TRIGGER busy BEFORE INSERT ON sensorlog WHEN NEW.sensorName = 'busy' "
      "BEGIN SELECT RAISE(ABORT, 'sensorlog is locked'); END;");
  for (const std::size_t busyAt : {0u, 1u, 2u}) {
    sink_.Clear();
    auto channels = pass(3);
    channels[busyAt].Name = "busy";
    const auto err = s.LogSensorData(kT0, channels);
    EXPECT_EQ(err.Message(),
              "saving sensor data to DB: executing transaction: sensorlog is locked");
    EXPECT_FALSE(IsBusy(err));
    EXPECT_EQ(ResultCode(err), SQLITE_CONSTRAINT_TRIGGER);
    EXPECT_EQ(loggedCount("executing query:"), 1) << busyAt;
    EXPECT_EQ(count("sensorlog"), 0);
  }
}

// Another program's write transaction on the same file: the store's writes meet a real
// SQLITE_BUSY, fail with an error that says so by its code, and go through once it ends.
TEST_F(StorageTest, ADatabaseLockedByAnotherProgramFailsTheWrite) {
  store_ =
      Storage::New(log_, cfg_, {.clock = clock_, .random = countingRandom(), .busyTimeout = 20ms});
  ASSERT_FALSE(store_->Init());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dbPath().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(other, "INSERT INTO settings VALUES ('other', 'x')", nullptr, nullptr, nullptr),
      SQLITE_OK);

  const helpers::Error errs[] = {
      store_->SetSettingsValue("k", "v"),
      store_->LogSensorData(kT0, pass(2)),
      store_->LogUserActivity("", DBActivityType::Scrn, "Home"),
  };
  EXPECT_EQ(errs[0].Message(), "saving setting to DB: starting transaction: database is locked");
  for (const auto& err : errs) {
    EXPECT_TRUE(helpers::Is(err, ErrBusy)) << err.Message();
    EXPECT_TRUE(IsBusy(err));
    EXPECT_EQ(ResultCode(err), SQLITE_BUSY);
  }
  // Reads go on beside the other program's write lock.
  EXPECT_TRUE(helpers::Is(store_->SettingsValue("k").error(), ErrNoRows));
  EXPECT_TRUE(store_->SensorLogs({}, {}, 0).has_value());

  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_FALSE(store_->SetSettingsValue("k", "v"));
  EXPECT_FALSE(store_->LogSensorData(kT0, pass(2)));
  EXPECT_EQ(count("sensorlog"), 2);
  EXPECT_EQ(count("settings"), 2);
}

TEST_F(StorageTest, AChannelWithoutAKsuidIsLeftOutAndReported) {
  int calls = 0;
  const auto noEntropy = helpers::Error::New("no entropy");
  Storage& s = open([&](std::span<std::uint8_t> out) {
    if (++calls == 2) {
      return noEntropy;
    }
    std::fill(out.begin(), out.end(), static_cast<std::uint8_t>(calls));
    return helpers::Error{};
  });
  const auto err = s.LogSensorData(kT0, pass(6));
  EXPECT_EQ(err.Message(), "generating ksuid for sensor O3 @ 2023-11-14T22:13:20Z: no entropy");
  EXPECT_TRUE(helpers::Is(err, noEntropy));
  EXPECT_EQ(rows("select sensorName from sensorlog order by id"),
            (std::vector<std::vector<std::string>>{{"NO2"}, {"CO"}, {"PM2.5"}, {"PM10"}, {"VOC"}}));
}

// --- Settings ------------------------------------------------------------------------------

TEST_F(StorageTest, SettingsRoundTripAnyText) {
  Storage& s = open();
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
  EXPECT_EQ(count("settings"), static_cast<int>(cases.size()));
  ASSERT_FALSE(s.SetSettingsValue("dLogTag", "Gate"));  // replaced, not added
  EXPECT_EQ(s.SettingsValue("dLogTag").value_or("?"), "Gate");
  EXPECT_EQ(count("settings"), static_cast<int>(cases.size()));
  EXPECT_TRUE(
      logged("level=info msg=halStorage, save setting: \"dLogTag\" val \"Gate\" successful"));

  sink_.Clear();
  const auto missing = s.SettingsValue("absent");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "scanning row: sql: no rows in result set");
  EXPECT_TRUE(helpers::Is(missing.error(), ErrNoRows));
  EXPECT_EQ(loggedCount("level=error"), 0);
}

TEST_F(StorageTest, AFailedSettingWriteIsLoggedWithKeyAndValue) {
  Storage& s = open();
  exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'refused'); "
      "END;");
  EXPECT_EQ(s.SetSettingsValue("k", "v").Message(),
            "saving setting to DB: executing transaction: refused");
  EXPECT_TRUE(
      logged("level=error msg=halStorage, Failed to save setting to DB: \"k\" to \"v\" executing "
             "transaction: refused"));
}

TEST_F(StorageTest, TheConfigurationReadsAndWritesThroughTheStore) {
  std::ofstream(dir_ / "zovoverride.json")
      << R"({"Database": {"DBFileLocation": ")" << dbPath() << R"("}})";
  auto cfg = config::Config::New({.logger = log_,
                                  .supportDir = dir_.string(),
                                  .overridePath = (dir_ / "zovoverride.json").string(),
                                  .clock = clock_});
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  ConfigerFor<config::Config> bound(**cfg);
  Storage s(log_, bound, {.clock = clock_, .random = countingRandom()});
  ASSERT_FALSE(s.Init());
  EXPECT_TRUE(fs::exists(dbPath()));

  ASSERT_FALSE((*cfg)->SetUserConfigStr("dLogLocation", "7"));
  EXPECT_EQ(s.SettingsValue("dLogLocation").value_or("?"), "7");
  // The location is read through the configuration, which asks this store.
  ASSERT_FALSE(s.LogSensorData(kT0, pass(2)));
  EXPECT_EQ(one("select group_concat(locationID) from sensorlog"), "7,7");
  ASSERT_FALSE(s.Close());
  (*cfg)->RegisterHalStorage(nullptr);
}

// The settings contract the configuration relies on, held by this store and by the
// in-memory stand-in alike.
class SettingsContractTest : public StorageTest, public ::testing::WithParamInterface<bool> {
 protected:
  tpconfig::HalStorageForConfiger& store() {
    if (GetParam()) {
      return open();
    }
    return memory_;
  }
  config::MemoryStore memory_;
};

TEST_P(SettingsContractTest, StoresAnyTextUnderAnyKey) {
  auto& s = store();
  EXPECT_FALSE(s.DatabaseOk());
  const std::pair<std::string, std::string> cases[] = {
      {"dLogTag", "Fence"}, {"dAlarm-O'Brien's NO2", "it's \"quoted\""}, {"", ""}};
  for (const auto& [key, value] : cases) {
    EXPECT_FALSE(s.SettingsValue(key).has_value()) << key;
    ASSERT_FALSE(s.SetSettingsValue(key, value)) << key;
    EXPECT_EQ(s.SettingsValue(key).value_or("?"), value) << key;
  }
  ASSERT_FALSE(s.SetSettingsValue("dLogTag", "Gate"));
  EXPECT_EQ(s.SettingsValue("dLogTag").value_or("?"), "Gate");
  EXPECT_EQ(s.SettingsValue("dAlarm-O'Brien's NO2").value_or("?"), "it's \"quoted\"");
  s.PurgeOldActivityLogs();
  EXPECT_EQ(s.SettingsValue("dLogTag").value_or("?"), "Gate");
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsContractTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SQLite" : "Memory"; });

// --- Activity ------------------------------------------------------------------------------

TEST_F(StorageTest, ActivityRowsNameTheirKind) {
  helpers::SetLocalZone(helpers::Zone::Fixed("X", 7200s));
  Storage& s = open();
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
    want.push_back({.Utctime = clock_.Now(),
                    .TimezoneOffset = 120,
                    .UserID = "user's",
                    .ActivityID = static_cast<int>(c.type),
                    .Activity = c.name,
                    .Data = "data \"" + c.name + "\""});
    clock_.Advance(1s);
  }
  EXPECT_EQ(
      rows("select utctime, timezoneOffset, activityID, activity from activity limit 1"),
      (std::vector<std::vector<std::string>>{{"2023-11-14 22:13:20", "120", "0", "PowerUp"}}));
  auto got = s.ActivityLogs({}, {}, 0);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, want);

  cfg_.db.DBActivityHoldWeeks = 0;  // activity logging off
  EXPECT_FALSE(s.LogUserActivity("u", DBActivityType::Shutdown, ""));
  EXPECT_EQ(count("activity"), static_cast<int>(std::size(cases)));
}

TEST_F(StorageTest, OldActivityRowsArePurged) {
  Storage& s = open();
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
  cfg_.db.DBActivityHoldWeeks = 0;  // off: nothing is purged
  s.PurgeOldActivityLogs();
  EXPECT_EQ(count("activity"), 4);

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
    emptyFolder();
    Storage& s = open();
    ASSERT_FALSE(s.LogSensorData(kT0, pass(6)));
    ASSERT_FALSE(s.LogUserActivity("", DBActivityType::PowerUp, ""));
    ASSERT_FALSE(s.SetSettingsValue("k", "v"));
    exec("INSERT INTO batterylog (utctime, batPerc) VALUES ('2023-11-14 22:13:20', 80)");
    sink_.Clear();

    const auto err = s.ClearData(c.kind);
    EXPECT_EQ(err.Message(), c.error);
    for (const auto& [table, n] : c.counts) {
      EXPECT_EQ(count(table), n + (table == "activity" ? 1 : 0)) << table;
    }
    EXPECT_EQ(rows("select activityID, activity, data from activity order by rowid desc limit 1"),
              (std::vector<std::vector<std::string>>{{"6", "ClearDBTable", name}}));
    EXPECT_EQ(schema(), wantSchema());
    EXPECT_EQ(loggedCount("msg=User clearing DB data: " + name), 1);
    EXPECT_EQ(loggedCount("msg=Compressing the db:"), 1);
  }
  // A full clear restarts the row numbers.
  Storage& s = *store_;
  ASSERT_FALSE(s.ClearData(ClearDataType::ClearAll));
  ASSERT_FALSE(s.LogSensorData(kT0, pass(1)));
  EXPECT_EQ(one("select id from sensorlog"), "1");
}

TEST_F(StorageTest, AClearWithActivityLoggingOffRecordsNothing) {
  cfg_.db.DBActivityHoldWeeks = 0;
  Storage& s = open();
  ASSERT_FALSE(s.LogSensorData(kT0, pass(2)));
  EXPECT_FALSE(s.ClearData(ClearDataType::ClearSensorLog));
  EXPECT_EQ(count("sensorlog"), 0);
  EXPECT_EQ(count("activity"), 0);
  EXPECT_EQ(s.ClearData(static_cast<ClearDataType>(7)), ErrInvalidClearType);
  EXPECT_EQ(count("activity"), 0);
}

// --- Sensor log reads ----------------------------------------------------------------------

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
  static std::vector<std::string> keys(const std::vector<DBSensorLogRecord>& records) {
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

TEST_F(SensorLogReadTest, OrderRangeAndRowLimit) {
  const helpers::Time none{};
  const struct {
    helpers::Time from, to;
    int maxRows;
    Keys want;
    std::string range;
  } cases[] = {
      {none, none, 0, {"0A", "0B", "10A", "10B", "20A", "20B", "30A", "30B"}, "all maxRows 0"},
      {none,
       none,
       600000,
       {"0A", "0B", "10A", "10B", "20A", "20B", "30A", "30B"},
       "all maxRows 600000"},
      {none, none, 3, {"0A", "0B", "10A"}, "all maxRows 3"},
      {none, none, -3, {"20B", "30A", "30B"}, "all maxRows -3"},
      {none,
       none,
       -900000,
       {"0A", "0B", "10A", "10B", "20A", "20B", "30A", "30B"},
       "all maxRows -900000"},
      {kT0 + 10s,
       kT0 + 20s,
       0,
       {"10A", "10B", "20A", "20B"},
       "2023-11-14 22:13:30 to 2023-11-14 22:13:40 maxRows 0"},
      {kT0 + 20s, none, 0, {"20A", "20B", "30A", "30B"}, "all after 2023-11-14 22:13:40 maxRows 0"},
      {none, kT0 + 9s, 0, {"0A", "0B"}, "all before 2023-11-14 22:13:29 maxRows 0"},
      {kT0 + 40s, none, 0, {}, "all after 2023-11-14 22:14:00 maxRows 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    sink_.Clear();
    auto got = store_->SensorLogs(c.from, c.to, c.maxRows);
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(keys(*got), c.want);
    EXPECT_TRUE(
        logged("level=info msg=Retrieving sensor log records from DB, timeRange: " + c.range));
    EXPECT_TRUE(logged("level=info msg=Retrieved " + std::to_string(c.want.size()) +
                       " sensor log records ok"));
  }
}

TEST_F(SensorLogReadTest, RecordsCarryEveryColumn) {
  auto plain = store_->SensorLogs({}, {}, 1);
  ASSERT_TRUE(plain.has_value());
  ASSERT_EQ(plain->size(), 1u);
  const auto raw = rows(
      "select id, ksuid from sensorlog where utctime = '2023-11-14 22:13:20' and sensorName = 'A'");
  const DBSensorLogRecord want{.ID = std::stoi(raw.at(0)[0]),
                               .Utctime = kT0,
                               .TimezoneOffset = 0,
                               .LocationID = 3,
                               .SensorName = "A",
                               .SensorValue = 0,
                               .SensorStatus = "",
                               .Uploaded = false,
                               .Ksuid = ""};
  EXPECT_EQ(plain->front(), want);

  auto full = store_->ReadSensorLogs({.MaxRows = 1, .WithKsuid = true});
  ASSERT_TRUE(full.has_value());
  DBSensorLogRecord withKsuid = want;
  withKsuid.Ksuid = raw.at(0)[1];
  EXPECT_EQ(full->Records, std::vector<DBSensorLogRecord>{withKsuid});
  EXPECT_EQ(full->Stats.Rows, 1);
  EXPECT_EQ(full->Stats.Skipped, 0);
}

TEST_F(SensorLogReadTest, UnreadableRowsAreSkippedAndCounted) {
  exec(
      "INSERT INTO sensorlog (ksuid, utctime, timezoneOffset, locationID, sensorName, "
      "sensorValue, sensorStatus, uploaded) VALUES "
      "('k', 'garbage', 0, 1, 'bad-time', 1.0, '', 0),"
      "('k', '2023-11-14 22:13:25', 0, 1, 'null-value', NULL, '', 0),"
      "('k', '2023-11-14 22:13:25', 'x', 1, 'text-offset', 1.0, '', 0),"
      "('k', '2023-11-14 22:13:25', 0, 1, 'odd-flag', 1.0, '', 7),"
      "('k', '2023-11-14 22:13:25', 0, 1, NULL, 1.0, '', 0),"
      "('k', '2023-11-15 00:00:00.5+02:00', '60', 2.0, 'other-forms', '2.25', 's', 'true')");
  auto read = store_->ReadSensorLogs({});
  ASSERT_TRUE(read.has_value()) << read.error().Message();
  EXPECT_EQ(read->Stats.Skipped, 5);
  EXPECT_EQ(read->Stats.Rows, 9);
  EXPECT_EQ(keys(read->Records),
            (Keys{"0A", "0B", "10A", "10B", "20A", "20B", "30A", "30B", "-799other-forms"}));
  const DBSensorLogRecord& other = read->Records.back();
  EXPECT_EQ(other.Utctime, kT0 - 800s + 500ms);
  EXPECT_EQ(other.TimezoneOffset, 60);
  EXPECT_EQ(other.LocationID, 2);
  EXPECT_EQ(other.SensorValue, 2.25f);
  EXPECT_TRUE(other.Uploaded);
  const std::string skipped = read->Stats.SkipErrors.Message();
  for (const char* part : {"column utctime: cannot read \"garbage\" as a time",
                           "column sensorValue: NULL is not a number", "column timezoneOffset",
                           "column uploaded: 7 is not a boolean", "column sensorName"}) {
    EXPECT_NE(skipped.find(part), std::string::npos) << part << " in " << skipped;
  }
  EXPECT_EQ(
      loggedCount("level=warning msg=Retrieved 9 records from sensor log. Error while reading:"),
      1);

  auto plain = store_->SensorLogs({}, {}, 0);  // the plain read gives the good rows, no error
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->size(), 9u);
}

TEST(SensorLogSQLTest, BoundsAndLimitAreParameters) {
  const helpers::Time from = kT0;
  const helpers::Time to = kT0 + 1h;
  const struct {
    helpers::Time from, to;
    int maxRows;
    bool withKsuid;
    std::string sql;
    std::vector<Value> args;
  } cases[] = {
      {{},
       {},
       600000,
       false,
       "select utctime, timezoneOffset, locationID, sensorName, sensorValue, sensorStatus, "
       "uploaded, id, id as rowkey from sensorlog order by utctime asc, id asc limit ?",
       {Value(std::int64_t{500000})}},
      {from,
       to,
       0,
       true,
       "select * from (select ksuid, utctime, timezoneOffset, locationID, sensorName, "
       "sensorValue, sensorStatus, uploaded, id, id as rowkey from sensorlog WHERE (utctime >= ?) "
       "AND (utctime <= ?) order by utctime desc, id desc limit ?) order by utctime asc, rowkey "
       "asc",
       {Value("2023-11-14 22:13:20"), Value("2023-11-14 23:13:20"), Value(std::int64_t{500000})}},
      {{},
       to,
       -7,
       false,
       "select * from (select utctime, timezoneOffset, locationID, sensorName, sensorValue, "
       "sensorStatus, uploaded, id, id as rowkey from sensorlog WHERE (utctime <= ?) order by "
       "utctime desc, id desc limit ?) order by utctime asc, rowkey asc",
       {Value("2023-11-14 23:13:20"), Value(std::int64_t{7})}},
  };
  for (const auto& c : cases) {
    const auto got = BuildSensorLogSQL(c.from, c.to, c.maxRows, c.withKsuid);
    EXPECT_EQ(got.sql, c.sql);
    EXPECT_EQ(got.args, c.args);
    EXPECT_EQ(got.countArgs, std::vector<Value>(c.args.begin(), c.args.end() - 1));
  }
  EXPECT_EQ(ClampMaxRows(500001), 500000);
  EXPECT_EQ(ClampMaxRows(500000), 500000);
  EXPECT_EQ(ClampMaxRows(-500000), -500000);
  EXPECT_EQ(ClampMaxRows(-500001), -500000);
  EXPECT_EQ(ClampMaxRows(0), -500000);
  EXPECT_EQ(ClampMaxRows(-1), -1);
}

// --- The long read -------------------------------------------------------------------------

TEST_F(SensorLogReadTest, WritesDuringAnExportAllLand) {
  Storage& s = *store_;
  std::promise<void> started;
  std::promise<void> resume;
  auto resumed = resume.get_future().share();
  int seen = 0;
  std::thread exporter([&] {
    auto stats = s.ForEachSensorLog({}, [&](DBSensorLogRecord&) {
      if (seen++ == 0) {
        started.set_value();
        resumed.wait();
      }
      return true;
    });
    EXPECT_TRUE(stats.has_value());
    EXPECT_EQ(stats.value_or(SensorLogStats{}).Rows, 8);  // the snapshot it started with
  });
  started.get_future().wait();
  EXPECT_TRUE(s.LongLocked());

  EXPECT_FALSE(s.LogSensorData(kT0 + 60s, pass(6)));
  EXPECT_FALSE(s.SetSettingsValue("dLogTag", "during export"));
  EXPECT_EQ(s.SettingsValue("dLogTag").value_or("?"), "during export");
  EXPECT_FALSE(s.LogUserActivity("", DBActivityType::Scrn, "during export"));
  s.PurgeOldActivityLogs();
  // What must not overlap the export is refused at once.
  EXPECT_EQ(s.SensorLogs({}, {}, 0).error(), ErrDBLock);
  EXPECT_EQ(s.ClearData(ClearDataType::ClearSensorLog), ErrDBLock);
  EXPECT_EQ(s.SensorLogs({}, {}, 0).error().Message(), "DB is locked (longlock)");

  resume.set_value();
  exporter.join();
  EXPECT_EQ(seen, 8);
  EXPECT_FALSE(s.LongLocked());
  EXPECT_EQ(count("sensorlog"), 14);
  EXPECT_EQ(count("activity"), 1);
  auto after = s.SensorLogs({}, {}, 0);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->size(), 14u);
  EXPECT_FALSE(s.ClearData(ClearDataType::ClearSensorLog));
}

TEST_F(SensorLogReadTest, ExportsSeeWholePassesWhileLoggingGoesOn) {
  Storage& s = *store_;
  ASSERT_FALSE(s.ClearData(ClearDataType::ClearSensorLog));
  std::atomic<bool> done{false};
  std::atomic<int> exports{0};
  std::thread exporter([&] {
    while (!done) {
      auto rows = s.SensorLogs({}, {}, 0);
      ++exports;
      if (!rows) {
        ADD_FAILURE() << rows.error().Message();
        return;
      }
      EXPECT_EQ(rows->size() % 6, 0u) << "a part of a pass";
    }
  });
  for (int i = 0; i < 60; ++i) {
    EXPECT_FALSE(s.LogSensorData(kT0 + std::chrono::seconds{i}, pass(6))) << i;
    if (i == 30) {
      while (exports == 0) std::this_thread::yield();  // at least one export overlapped
    }
  }
  done = true;
  exporter.join();
  EXPECT_EQ(count("sensorlog"), 360);
}

TEST_F(SensorLogReadTest, AnExportCanBeStoppedBetweenRows) {
  Storage& s = *store_;
  std::stop_source stop;
  int seen = 0;
  auto stopped = s.ForEachSensorLog({.Stop = stop.get_token()}, [&](DBSensorLogRecord&) {
    if (++seen == 3) stop.request_stop();
    return true;
  });
  ASSERT_FALSE(stopped.has_value());
  EXPECT_TRUE(helpers::Is(stopped.error(), ErrReadCancelled));
  EXPECT_EQ(stopped.error().Message(), "error reading rows from sensorlog DB: context canceled");
  EXPECT_EQ(seen, 3);
  EXPECT_FALSE(s.LongLocked());

  seen = 0;
  auto cancelled = s.ForEachSensorLog({}, [&](DBSensorLogRecord&) {
    if (++seen == 2) s.CancelSensorLogRead();
    return true;
  });
  EXPECT_TRUE(helpers::Is(cancelled.error(), ErrReadCancelled));

  // The visitor may end the read itself: not an error. A later read starts afresh.
  seen = 0;
  auto early = s.ForEachSensorLog({}, [&](DBSensorLogRecord&) { return ++seen < 5; });
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(early->Rows, 5);
  EXPECT_EQ(s.SensorLogs({}, {}, 0).value_or(std::vector<DBSensorLogRecord>{}).size(), 8u);
}

TEST_F(SensorLogReadTest, CloseEndsTheStore) {
  Storage& s = *store_;
  ASSERT_FALSE(s.Close());
  EXPECT_EQ(s.SensorLogs({}, {}, 0).error(), ErrNilDatabase);
  EXPECT_EQ(s.SetSettingsValue("k", "v"), ErrNilDatabase);
  EXPECT_FALSE(s.Close());
  // Closed cleanly: the write-ahead log is folded into the file.
  EXPECT_FALSE(fs::exists(dbPath() + "-wal"));
  EXPECT_EQ(count("sensorlog"), 8);
}

}  // namespace
}  // namespace halStorage
