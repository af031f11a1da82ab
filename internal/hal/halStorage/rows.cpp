// The rows the store writes and the settings it reads: settings, sensor-log passes, activity
// rows, and the clearing of tables.
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/hal/halStorage/columns.hpp"
#include "internal/hal/halStorage/finally.hpp"
#include "internal/hal/halStorage/halStorage.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/saturating.hpp"
#include "vorrel/helpers/text.hpp"

namespace halStorage {

namespace keys = tpconfig::keys;

namespace {

using tphalStorage::ClearDataType;
using tphalStorage::DBActivityType;

// The ksuid plus the seven listed columns fill the eight placeholders, and LogSensorData binds its
// values in this order.
const std::string kInsertSensorLog =
    fmt::format("INSERT INTO sensorlog (ksuid, {}) VALUES (?,?,?,?,?,?,?,?)", kSensorLogColumns);
// LogUserActivity binds the six placeholders in the column order of kActivityColumns.
const std::string kInsertActivity =
    fmt::format("INSERT INTO activity ({}) VALUES (?,?,?,?,?,?)", kActivityColumns);
// Writing an existing key replaces its row, so the table keeps one row per key.
constexpr std::string_view kSetSetting =
    "INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)";
constexpr std::string_view kGetSetting = "SELECT value FROM settings WHERE key=?";
// The cutoff is bound as time text and compared as stored. Strict less-than keeps a row written
// exactly at the cutoff.
constexpr std::string_view kPurgeActivity = "DELETE FROM activity WHERE utctime < ?";

}  // namespace

// --- Settings ------------------------------------------------------------------------------

helpers::Result<std::string> Storage::SettingsValue(const std::string& key) {
  if (auto err = DatabaseOk(true)) {
    return helpers::Fail(err);
  }
  // Failures from the statement, the bind, the step or the column are logged and wrapped with
  // "scanning row". A missing key takes another path and is not logged.
  auto failed = [&](const helpers::Error& err) {
    logger_.Error("halStorage, scanning row:", err);
    return helpers::Fail(helpers::Wrapf(err, "scanning row"));
  };
  // The statement cache belongs to the writer connection, so the lookup runs under the same mutex
  // as the writes.
  std::lock_guard lock(mutex_);
  if (!writer_.IsOpen()) {
    return helpers::Fail(ErrNilDatabase);
  }
  auto stmt = writer_.Cached(std::string(kGetSetting));
  if (!stmt) {
    return failed(stmt.error());
  }
  // This resets the cached statement on every return below, so the next call can bind it again.
  StatementReset reset(**stmt);
  const Value args[] = {Value(key)};
  if (auto err = (*stmt)->BindAll(args)) {
    return failed(err);
  }
  auto row = (*stmt)->Step();
  if (!row) {
    return failed(row.error());
  }
  // Step returned no row, meaning the key is absent. The message becomes "scanning row: sql: no
  // rows in result set", and ErrNoRows stays matchable with Is.
  if (!*row) {
    return helpers::Fail(helpers::Wrapf(ErrNoRows, "scanning row"));
  }
  std::string value;
  if (auto err = textColumn(**stmt, 0, value)) {
    return failed(err);
  }
  return value;
}

helpers::Error Storage::SetSettingsValue(const std::string& key, const std::string& value) {
  if (auto err = DatabaseOk(true)) {
    return err;
  }
  // Key and value are bound, so quotes, SQL text, an empty string or an embedded NUL are stored as
  // given.
  if (auto err = execute(std::string(kSetSetting), {Value(key), Value(value)})) {
    logger_.Error(
        fmt::format("halStorage, Failed to save setting to DB: \"{}\" to \"{}\"", key, value), err);
    return helpers::Wrapf(err, "saving setting to DB");
  }
  logger_.Info(fmt::format("halStorage, save setting: \"{}\" val \"{}\" successful", key, value));
  return {};
}

// --- Logs ----------------------------------------------------------------------------------

helpers::Error Storage::LogSensorData(helpers::Time t,
                                      const std::vector<tpsensor::Channel>& channels) {
  // An empty pass returns at once, before the database is checked.
  if (channels.empty()) {
    return {};
  }
  logger_.Debug("halStorage, logging sensor data: Records =", channels.size());
  if (auto err = DatabaseOk(true)) {
    return err;
  }

  // Read before the transaction: the configuration may ask this store for the setting.
  int location = 0;
  // A location that is not a base-10 number fitting in 32 bits stays 0. For example, "abc", "" and
  // "99999999999" all give 0, while "-4" gives -4.
  if (auto parsed = helpers::ParseInt(config_.UserConfigStr(keys::kLogLocation), 10, 32)) {
    location = static_cast<int>(*parsed);
  }
  // This is the zone offset in whole minutes; a zone of -90 seconds gives -1, truncated toward
  // zero.
  const int offset = offsetMinutes();
  // One time text serves every row of the pass, so all of its rows share utctime.
  const std::string rowTime = dbTime(t);

  std::vector<query> queries;
  queries.reserve(channels.size());
  std::vector<helpers::Error> ksuidErrs;
  for (const tpsensor::Channel& ch : channels) {
    // A channel whose ksuid fails is left out and its error kept; the other channels are still
    // written.
    auto id = NewKsuid(t, random_);
    if (!id) {
      ksuidErrs.push_back(helpers::Wrapf(id.error(), "generating ksuid for sensor {} @ {}", ch.Name,
                                         helpers::FormatLocal(t, helpers::kRFC3339)));
      continue;
    }
    queries.push_back(
        query{kInsertSensorLog,
              {Value(std::move(*id)), Value(rowTime), Value(offset), Value(location),
               Value(ch.Name), Value(ch.Value), Value(ch.Status.String()), Value(false)}});
  }
  // If every ksuid failed, no transaction runs.
  if (!queries.empty()) {
    // All rows of a pass go in one transaction, so a concurrent read sees either all of a pass or
    // none of it.
    if (auto err = runMultipleQueryTransaction(queries)) {
      return helpers::Wrapf(err, "saving sensor data to DB");
    }
  }
  // With no ksuid errors the join is empty. Otherwise each joined error stays matchable through
  // the result, as the tests check with Is.
  return helpers::Join(ksuidErrs);
}

helpers::Error Storage::LogUserActivity(const std::string& userID, DBActivityType activity,
                                        const std::string& data) {
  logger_.Trace("DB Stats: " + stats());
  // A hold of zero or fewer weeks turns activity logging off. The call then returns no error and
  // writes nothing, and this check comes even before the database check.
  if (config_.DatabaseSettings().DBActivityHoldWeeks <= 0) {
    return {};
  }
  if (auto err = DatabaseOk(true)) {
    return err;  // a closed store is told once, not at every row refused
  }
  // Both the numeric activity id and its name are stored; an unknown type is stored with whatever
  // String returns for it.
  auto err = execute(kInsertActivity, {Value(dbTime(clock_.Now())), Value(offsetMinutes()),
                                       Value(userID), Value(static_cast<int>(activity)),
                                       Value(tphalStorage::String(activity)), Value(data)});
  if (err) {
    logger_.Error("halStorage, error saving user activity to DB:", err);
  }
  return err;
}

void Storage::PurgeOldActivityLogs() {
  const int weeks = config_.DatabaseSettings().DBActivityHoldWeeks;
  // With logging off there is no purge. If DatabaseOk returns an error, the purge is skipped
  // without a message.
  if (weeks <= 0 || DatabaseOk(true)) {
    return;
  }
  // SaturatingSub keeps a large week count from wrapping the time. For example, with now at kT0
  // plus 200 weeks and a hold of 104, rows before now minus 104 weeks are deleted.
  const std::string cutoff =
      dbTime(helpers::SaturatingSub(clock_.Now(), std::chrono::weeks{weeks}));
  logger_.Info("halStorage, deleting activity rows older than", cutoff);
  if (auto err = execute(std::string(kPurgeActivity), {Value(cutoff)})) {
    logger_.Error("halStorage, purging old activity rows:", err);
  }
}

// --- Clearing ------------------------------------------------------------------------------

helpers::Error Storage::clearAll() {
  // The four tables are dropped and re-created in one transaction: all or nothing.
  std::vector<query> queries;
  for (const TableDef& table : kTables) {
    logger_.Warning("trying to drop table", table.name);
    queries.push_back(query{fmt::format("DROP TABLE IF EXISTS {}", table.name),
                            {},
                            fmt::format("dropping table {} error", table.name)});
    queries.push_back(
        query{std::string(table.create), {}, fmt::format("creating table {} table", table.name)});
  }
  // The caller holds mutex_, hence the Locked variant. On failure none of the drops or creates is
  // kept.
  if (auto err = runTransactionLocked(queries)) {
    logger_.Error("halStorage, error dropping and re-creating the tables:", err);
    return err;
  }
  // Each table is reported only once the transaction has committed.
  for (const TableDef& table : kTables) {
    logger_.Warning("halStorage, dropped table", table.name);
  }
  return {};
}

helpers::Error Storage::clearLocked(ClearDataType kind) {
  // The table name comes only from this switch, never from the caller, before it is formatted into
  // the DELETE.
  std::string_view table;
  switch (kind) {
    case ClearDataType::ClearAll:
      return clearAll();
    case ClearDataType::ClearSensorLog:
      table = "sensorlog";
      break;
    case ClearDataType::ClearActivityLog:
      table = "activity";
      break;
    case ClearDataType::ClearSettings:
      table = "settings";
      break;
    case ClearDataType::ClearBattery:
      table = "batterylog";
      break;
    default:
      // An unknown kind runs no SQL, yet ClearData still vacuums and logs the activity row before
      // returning this error.
      return ErrInvalidClearType;
  }
  std::vector<query> queries;
  queries.push_back(query{fmt::format("DELETE FROM {}", table), {}});
  logger_.Trace("execSQL:", queries.front().sql, queries.front().args);
  return runTransactionLocked(queries);
}

helpers::Error Storage::ClearData(ClearDataType kind) {
  logger_.Info("User clearing DB data:", tphalStorage::String(kind));
  if (auto err = DatabaseOk(true)) {
    return err;
  }
  // The clear is refused at once while an export holds the long lock, without waiting on the
  // mutex.
  if (LongLocked()) {
    logger_.Debug("halStorage, refused while an export reads the sensor log: ClearData");
    return ErrDBLock;
  }
  helpers::Error clearErr;
  helpers::Error vacuumErr;
  {
    logger_.Trace("Locking DB");
    std::lock_guard lock(mutex_);
    Finally unlocked([this] { logger_.Trace("Unlocking DB"); });
    // An export sets its flag and then passes through this mutex before it reads: checked
    // again here, a clear and an export never overlap.
    if (LongLocked()) {
      logger_.Debug("halStorage, refused while an export reads the sensor log: ClearData");
      return ErrDBLock;
    }
    if (!writer_.IsOpen()) {
      return ErrNilDatabase;
    }
    // The clear's error is kept so that VACUUM still runs after a failed clear, still inside the
    // lock.
    clearErr = clearLocked(kind);
    logger_.Info("Compressing the db:", uri_);
    vacuumErr = runQuery(query{"VACUUM", {}});
  }
  // A vacuum failure takes precedence over the clear's own error.
  if (vacuumErr) {
    logger_.Error("halStorage, vacuuming the db:", vacuumErr);
    return helpers::Wrapf(vacuumErr, "vacuuming the db");
  }
  // Only a failed full clear skips the activity row. Every other kind, an invalid one included,
  // still logs it and then returns clearErr.
  if (kind == ClearDataType::ClearAll && clearErr) {
    logger_.Error("halStorage, not logging activity because of err:", clearErr);
    return clearErr;
  }
  logger_.Info("logging user activity after clearing DB data");
  // This runs after the lock scope ends; after a full clear the row lands in the freshly created
  // activity table.
  if (auto err = LogUserActivity("", DBActivityType::ClearDBTable,
                                 std::string(tphalStorage::String(kind)))) {
    return helpers::Wrapf(err, "error logging user activity after clearing DB data");
  }
  return clearErr;
}

}  // namespace halStorage
