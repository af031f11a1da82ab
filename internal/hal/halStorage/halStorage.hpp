// The monitor's persistent store: one SQLite database file holding the user settings, the
// sensor log written at the logging interval, the activity log and a battery-log table
// that is created and cleared but never written.
//
// Two connections share the file, which is kept in write-ahead-log mode (synchronous=FULL):
//  - the write connection, used under one mutex by every write transaction, the settings
//    reads, the activity reads and the vacuum;
//  - a read-only connection opened for each export read of the sensor log. It reads one
//    snapshot of the file, so logging passes, settings and activity rows written while an
//    export runs all land and never wait for it.
// The long lock remains for what must not overlap an export: a second export read, and a
// clear of the database (refused with ErrDBLock while an export runs).
//
// Every key, value and time bound reaches SQLite as a bound parameter.
//
// Keeping the file usable:
//  - An Init that could not open the file (a full disk, another program holding it) leaves
//    the store closed; Reopen tries again. The first failure of such a run is logged, the
//    later ones are not, and the recovery is. Likewise the operations refused while the
//    store is closed log "database not open" once for the whole closed run.
//  - Before every write transaction the path is looked up again (stat: device and inode).
//    When it no longer names the open file (removed, renamed or replaced while the program
//    runs), the error is logged, the old file is kept whole where it went and the store
//    opens the path afresh: a new database with its tables, so later writes are not lost.
//  - SQLite failures carry their result code (sqlite.hpp): a busy or locked database is told
//    apart by that code, never by the message.
//
// Threads: every public operation may be called from any thread. mutex_ guards the write
// connection, the path and the open/closed state (see the members); only the logger is
// called with it held. readMut_ is held by the running export read, its visitor included,
// so that Close waits for the read to stop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/hal/halStorage/ksuid.hpp"
#include "internal/hal/halStorage/sqlite.hpp"
#include "internal/hal/halStorage/tphalStorage/tphalStorage.hpp"
#include "internal/platform/clock.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace halStorage {

// What the store reads from the configuration, and where it registers itself as the
// user-settings store.
class configer {
 public:
  virtual ~configer() = default;
  virtual tpconfig::DatabaseConfig DatabaseSettings() const = 0;
  virtual void RegisterHalStorage(tpconfig::HalStorageForConfiger* store) = 0;
  virtual std::string UserConfigStr(const std::string& key) = 0;
};

// Binds any provider with those three methods (the configuration) to configer.
template <typename C>
class ConfigerFor final : public configer {
 public:
  explicit ConfigerFor(C& c) : c_(c) {}
  tpconfig::DatabaseConfig DatabaseSettings() const override { return c_.DatabaseSettings(); }
  void RegisterHalStorage(tpconfig::HalStorageForConfiger* store) override {
    c_.RegisterHalStorage(store);
  }
  std::string UserConfigStr(const std::string& key) override { return c_.UserConfigStr(key); }

 private:
  C& c_;
};

// "DB is locked (longlock)": refused because an export is reading the sensor log.
extern const helpers::Error ErrDBLock;
// "nil database": the database is not open.
extern const helpers::Error ErrNilDatabase;
// "sql: no rows in result set": a setting that is not stored.
extern const helpers::Error ErrNoRows;
// "invalid ClearDB data type".
extern const helpers::Error ErrInvalidClearType;
// "context canceled": an export read stopped by its caller or by Close.
extern const helpers::Error ErrReadCancelled;

// The most sensor-log rows one read returns.
inline constexpr int kMaxSensorLogRows = 500000;

// The tables, in creation order, with the statements that create them.
struct TableDef {
  std::string_view name;
  std::string_view create;
};
inline constexpr TableDef kTables[] = {
    {"activity",
     "CREATE TABLE IF NOT EXISTS activity (utctime DATETIME NOT NULL, timezoneOffset INTEGER, "
     "userID TEXT, activityID INTEGER, activity TEXT, data TEXT)"},
    {"sensorlog",
     "CREATE TABLE IF NOT EXISTS sensorlog (ksuid TEXT NOT NULL, utctime DATETIME NOT NULL, "
     "timezoneOffset INTEGER, locationID INTEGER, sensorName TEXT, sensorValue FLOAT, "
     "sensorStatus TEXT, uploaded BOOL, id INTEGER PRIMARY KEY AUTOINCREMENT)"},
    {"settings",
     "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL UNIQUE, value TEXT)"},
    {"batterylog",
     "CREATE TABLE IF NOT EXISTS batterylog (utctime DATETIME NOT NULL, timezoneOffset INTEGER, "
     "cpuTemp0 TEXT, cpuTemp1 TEXT, batV FLOAT, batA FLOAT, batPerc INTEGER, batTimeLeft TEXT, "
     "batTemp TEXT)"},
};

// One statement of a write transaction. A failure of the statement is wrapped with
// `context` when it is set ("dropping table activity error: ...").
struct query {
  std::string sql;
  std::vector<Value> args;
  std::string context{};
};

// A sensor-log read.
struct SensorLogQuery {
  helpers::Time From{};  // zero: no lower bound (inclusive)
  helpers::Time To{};    // zero: no upper bound (inclusive)
  // > 0: the oldest MaxRows rows; < 0: the newest -MaxRows rows; either way returned oldest
  // first. 0 and values beyond kMaxSensorLogRows mean kMaxSensorLogRows (newest / oldest).
  int MaxRows = 0;
  // Fill DBSensorLogRecord::Ksuid. Off by default: no export uses it, and leaving it empty
  // saves a heap block of every record.
  bool WithKsuid = false;
  // Stops the read between two rows (the read then fails with ErrReadCancelled).
  std::stop_token Stop{};
};

// What a sensor-log read saw besides the rows it delivered.
struct SensorLogStats {
  int Rows = 0;     // rows delivered
  int Skipped = 0;  // rows that could not be converted and were left out
  // The conversion failures of the first skipped rows, joined (none when none was skipped).
  helpers::Error SkipErrors{};
};

// The rows of a sensor-log read, oldest first, with its statistics.
struct SensorLogRead {
  std::vector<tphalStorage::DBSensorLogRecord> Records;
  SensorLogStats Stats;
};

struct StorageOptions {
  // Wall time of the activity rows and of the activity purge.
  const platform::Clock& clock = platform::DefaultClock();
  // The random bytes of the KSUIDs; null: the kernel's (getrandom).
  RandomSource random{};
  // How long a database locked by another process is waited for before a statement
  // fails with "database is locked" (Is ErrBusy).
  std::chrono::milliseconds busyTimeout{2000};
};

class Storage final : public tpconfig::HalStorageForConfiger {
 public:
  // Builds the store and registers it with the configuration as the user-settings store.
  // Opens nothing.
  Storage(dbg::Logger& logger, configer& config, StorageOptions options = {});
  static std::unique_ptr<Storage> New(dbg::Logger& logger, configer& config,
                                      StorageOptions options = {});
  ~Storage() override;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // Opens the database named by the configuration's Database.DBFileLocation (an absolute
  // path is taken under the device root) and creates the missing tables. Errors:
  // "opening the db: ...", "creating setting table: ...", "creating batterylog table: ...";
  // failures on the activity and sensorlog tables are only logged. When the file cannot be
  // opened the store stays closed and remembers the path for Reopen.
  helpers::Error Init();
  // Opens the database again when Init (or a reopening after the file went away) left it
  // closed: the file at the remembered path, with its missing tables created. Nothing when it
  // is open. Logs the first failure of a closed run at ERROR and the recovery at INFO.
  // Errors: ErrNilDatabase when Init has not run or Close has; otherwise an error that Is
  // ErrNilDatabase and wraps the cause ("nil database; opening the db: disk I/O error").
  // Runs the file system and SQLite: call it at a logging pass, not at every loop pass.
  helpers::Error Reopen();
  // Stops a running export read, waits for it, and closes the database.
  helpers::Error Close();

  // No error when the database is open; otherwise ErrNilDatabase, logged at ERROR when
  // logIt and not yet logged since the store was last open (or built).
  helpers::Error DatabaseOk(bool logIt);
  helpers::Error DatabaseOk() override { return DatabaseOk(true); }

  // The stored value of a setting. Errors: "scanning row: sql: no rows in result set"
  // (Is ErrNoRows; not logged) for a key that is not stored, "scanning row: ..." for a
  // failed read, ErrNilDatabase.
  helpers::Result<std::string> SettingsValue(const std::string& key) override;
  // Stores (or replaces) a setting. Error: "saving setting to DB: ...".
  helpers::Error SetSettingsValue(const std::string& key, const std::string& value) override;
  // Deletes the activity rows older than Database.DBActivityHoldWeeks weeks (nothing when
  // that is 0 or less). Failures are logged.
  void PurgeOldActivityLogs() override;

  // Writes one sensor-log row per channel, all in one transaction, each with a new KSUID
  // made from t. An empty list writes nothing. A channel whose KSUID cannot be made is
  // left out and reported ("generating ksuid for sensor NO2 @ <t>: ...") after the others
  // are written. Error of the transaction: "saving sensor data to DB: ...".
  helpers::Error LogSensorData(helpers::Time t, const std::vector<tpsensor::Channel>& channels);

  // Writes one activity row stamped with the current time (nothing when
  // Database.DBActivityHoldWeeks is 0 or less).
  helpers::Error LogUserActivity(const std::string& userID, tphalStorage::DBActivityType activity,
                                 const std::string& data);

  // Empties part of the database, compacts the file and records a ClearDBTable activity
  // row naming the kind. ClearAll drops and re-creates the four tables in one transaction.
  // Refused with ErrDBLock while an export reads the sensor log. An unknown kind still
  // compacts and records, and returns ErrInvalidClearType.
  helpers::Error ClearData(tphalStorage::ClearDataType kind);

  // The sensor-log rows between from and to (zero: unbounded), oldest first, at most
  // |maxRows| of them (see SensorLogQuery::MaxRows). Ksuid is left empty (ReadSensorLogs
  // fills it on request). Rows that cannot be converted are left out, counted and logged.
  // Only one read runs at a time: a second fails at once with ErrDBLock.
  helpers::Result<std::vector<tphalStorage::DBSensorLogRecord>> SensorLogs(
      helpers::Time from, helpers::Time to, int maxRows, std::stop_token stop = {});
  // The same with every option and the statistics.
  helpers::Result<SensorLogRead> ReadSensorLogs(const SensorLogQuery& q);
  // The same rows handed one at a time to fn, without keeping them: the record passed is
  // reused for the next row (fn may move from it). fn returns false to end the read early
  // (not an error).
  using SensorLogVisitor = std::function<bool(tphalStorage::DBSensorLogRecord& row)>;
  helpers::Result<SensorLogStats> ForEachSensorLog(const SensorLogQuery& q,
                                                   const SensorLogVisitor& fn);
  // Stops the running export read, if any, at its next row.
  void CancelSensorLogRead();
  // True while an export reads the sensor log.
  bool LongLocked() const { return longlockFlag_.load() != 0; }

  // The activity rows between from and to (zero: unbounded), oldest first, with the same
  // row limit as SensorLogs. Rows that cannot be converted are left out and logged.
  helpers::Result<std::vector<tphalStorage::DBActivityLogRecord>> ActivityLogs(helpers::Time from,
                                                                               helpers::Time to,
                                                                               int maxRows);

 private:
  // The device and inode of the open database file, as its path named them at opening.
  struct FileIdentity {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
  };

  // Life cycle and the connection (halStorage.cpp); all with mutex_ held.
  helpers::Error openWriterLocked();
  helpers::Error reopenLocked();
  helpers::Error checkFileLocked();
  void retireWriterLocked();
  void closeWriterLocked();
  // Sets open_ (with mutex_ held); opening re-arms the closed-store notice.
  void setOpenLocked(bool open);

  // Write transactions (transactions.cpp).
  helpers::Error execute(std::string sql, std::vector<Value> args);
  helpers::Error runMultipleQueryTransaction(std::vector<query>& queries);
  helpers::Error runTransactionLocked(std::vector<query>& queries);
  helpers::Error runQuery(const query& q);
  helpers::Error createTablesLocked();
  bool tablesMissingLocked();
  // Rows (rows.cpp).
  helpers::Error clearAll();
  helpers::Error clearLocked(tphalStorage::ClearDataType kind);
  // Range reads (logReads.cpp).
  helpers::Result<SensorLogStats> readSensorLog(const SensorLogQuery& q,
                                                const std::function<void(std::size_t)>& reserve,
                                                const SensorLogVisitor& fn);
  bool readCancelled(const std::stop_token& stop) const;
  std::string stats() const;
  int offsetMinutes() const;

  dbg::Logger& logger_;
  configer& config_;
  const platform::Clock& clock_;
  RandomSource random_;
  int busyTimeoutMs_;

  std::mutex mutex_;      // the write connection, the path; every transaction
  Connection writer_;     // guarded by mutex_
  std::string uri_;       // guarded by mutex_; the database's URI while it is open
  std::string path_;      // guarded by mutex_; the file Init was given (kept while closed)
  bool initRan_ = false;  // guarded by mutex_; path_ is set: Reopen may open it
  bool openFailureLogged_ = false;  // guarded by mutex_; this closed run's failure is logged
  FileIdentity fileId_;             // guarded by mutex_; the file writer_ has open
  std::mutex readMut_;              // held by the running export read (Close waits for it)
  // Guards closedNoticeLogged_ and every write of open_, so that a notice is never lost to
  // an opening in between. Taken after mutex_, never before; only the logger is called
  // with it held. Kept apart from mutex_ so that a refused call never waits for an opening.
  std::mutex noticeMut_;
  bool closedNoticeLogged_ = false;  // guarded by noticeMut_; "database not open" is logged

  std::atomic<bool> open_{false};
  std::atomic<int> longlockFlag_{0};  // 1 while an export reads the sensor log
  std::atomic<bool> cancelRead_{false};
  std::atomic<bool> closing_{false};
  std::atomic<bool> wal_{false};
  // Connection statistics for the trace lines.
  std::atomic<std::uint64_t> commits_{0};
  std::atomic<std::uint64_t> rollbacks_{0};
  std::atomic<std::uint64_t> exports_{0};
};

// The statement and arguments of a sensor-log read: the interval clause, the order and the
// limit; the ksuid column is selected only when asked for. Exposed for tests.
struct SensorLogSQL {
  std::string sql;
  std::vector<Value> args;
  std::string countSql;  // the number of rows in the interval, with the same arguments less
                         // the limit
  std::vector<Value> countArgs;
};
SensorLogSQL BuildSensorLogSQL(helpers::Time from, helpers::Time to, int maxRows, bool withKsuid);

// The row limit a maxRows argument means: 1..500000 (oldest first) or -500000..-1 (newest).
int ClampMaxRows(int maxRows);

}  // namespace halStorage
