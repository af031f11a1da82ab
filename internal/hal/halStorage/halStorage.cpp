#include "internal/hal/halStorage/halStorage.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "internal/common/timeHelpers.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/text.hpp"

namespace halStorage {

const helpers::Error ErrDBLock = helpers::Error::New("DB is locked (longlock)");
const helpers::Error ErrNilDatabase = helpers::Error::New("nil database");
const helpers::Error ErrNoRows = helpers::Error::New("sql: no rows in result set");
const helpers::Error ErrInvalidClearType = helpers::Error::New("invalid ClearDB data type");
const helpers::Error ErrReadCancelled = helpers::Error::New("context canceled");

namespace {

using tphalStorage::ClearDataType;
using tphalStorage::DBActivityLogRecord;
using tphalStorage::DBActivityType;
using tphalStorage::DBSensorLogRecord;

constexpr std::string_view kTxStart = "****************TX START****************";
constexpr std::string_view kTxEnd = "****************TX END****************";

constexpr std::string_view kInsertSensorLog =
    "INSERT INTO sensorlog (ksuid, utctime, timezoneOffset, locationID, sensorName, "
    "sensorValue, sensorStatus, uploaded) VALUES (?,?,?,?,?,?,?,?)";
constexpr std::string_view kInsertActivity =
    "INSERT INTO activity (utctime, timezoneOffset, userID, activityID, activity, data) "
    "VALUES (?,?,?,?,?,?)";
constexpr std::string_view kSetSetting =
    "INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)";
constexpr std::string_view kGetSetting = "SELECT value FROM settings WHERE key=?";
constexpr std::string_view kPurgeActivity = "DELETE FROM activity WHERE utctime < ?";

constexpr std::string_view kSensorColumns =
    "ksuid, utctime, timezoneOffset, locationID, sensorName, sensorValue, sensorStatus, "
    "uploaded, id";
constexpr std::string_view kSensorColumnsNoKsuid =
    "utctime, timezoneOffset, locationID, sensorName, sensorValue, sensorStatus, uploaded, id";
constexpr std::string_view kActivityColumns =
    "utctime, timezoneOffset, userID, activityID, activity, data";

// Room for this many records at most in one read.
constexpr int kReadCap = kMaxSensorLogRows + 10;
// Conversion failures kept for the log; the rest are only counted.
constexpr std::size_t kSkipErrorsKept = 10;

// Runs a function when the scope ends, whatever the way out.
template <typename F>
class Finally {
 public:
  explicit Finally(F f) : f_(std::move(f)) {}
  ~Finally() { f_(); }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  F f_;
};

bool contains(const helpers::Error& err, std::string_view text) {
  return err && err.Message().find(text) != std::string::npos;
}

// Another connection or process holds the database: the statement may be run again.
bool isBusy(const helpers::Error& err) {
  return contains(err, "is locked") ||
         contains(err, "cannot start a transaction within a transaction");
}

bool isNoSuchTable(const helpers::Error& err) {
  return contains(err, "no such table");
}

std::string dbTime(helpers::Time t) {
  return helpers::FormatTime(t, helpers::kDateTime, helpers::Zone::UTC());
}

// --- Column conversions --------------------------------------------------------------------

// Reads "2006-01-02 15:04:05" (or with a 'T') without allocating.
bool parseDateTimeFast(std::string_view s, helpers::Time& out) {
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || (s[10] != ' ' && s[10] != 'T') ||
      s[13] != ':' || s[16] != ':') {
    return false;
  }
  auto num = [&](std::size_t pos, std::size_t len, int& v) {
    v = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
      if (s[i] < '0' || s[i] > '9') {
        return false;
      }
      v = v * 10 + (s[i] - '0');
    }
    return true;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
      !num(17, 2, sec)) {
    return false;
  }
  const std::chrono::year_month_day ymd{std::chrono::year{y},
                                        std::chrono::month{static_cast<unsigned>(mo)},
                                        std::chrono::day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 59) {
    return false;
  }
  out = helpers::Time{std::chrono::sys_days{ymd}} + std::chrono::hours{h} +
        std::chrono::minutes{mi} + std::chrono::seconds{sec};
  return true;
}

// The other time texts SQLite drivers write into DATETIME columns.
constexpr std::string_view kTimeLayouts[] = {
    "2006-01-02 15:04:05.999999999-07:00",
    "2006-01-02T15:04:05.999999999-07:00",
    "2006-01-02 15:04:05.999999999",
    "2006-01-02T15:04:05.999999999",
    "2006-01-02 15:04",
    "2006-01-02T15:04",
    "2006-01-02",
};

helpers::Error timeColumn(const Statement& s, int col, helpers::Time& out) {
  switch (s.Type(col)) {
    case ColumnType::Text: {
      const std::string_view text = s.Text(col);
      if (parseDateTimeFast(text, out)) {
        return {};
      }
      for (const auto layout : kTimeLayouts) {
        if (auto t = helpers::ParseTime(layout, text, helpers::Zone::UTC())) {
          out = *t;
          return {};
        }
      }
      return helpers::Errorf("cannot read {} as a time", helpers::Quote(text));
    }
    case ColumnType::Integer:  // Unix seconds
      out = helpers::Time{std::chrono::seconds{s.Int64(col)}};
      return {};
    case ColumnType::Null:
      return helpers::Error::New("NULL is not a time");
    default:
      return helpers::Error::New("not a time");
  }
}

helpers::Error intColumn(const Statement& s, int col, int& out) {
  std::int64_t v = 0;
  switch (s.Type(col)) {
    case ColumnType::Integer:
      v = s.Int64(col);
      break;
    case ColumnType::Float: {
      const double d = s.Double(col);
      if (d != static_cast<double>(static_cast<std::int64_t>(d))) {
        return helpers::Errorf("{} is not an integer", helpers::FormatFloat(d));
      }
      v = static_cast<std::int64_t>(d);
      break;
    }
    case ColumnType::Text: {
      auto parsed = helpers::ParseInt(s.Text(col), 10, 64);
      if (!parsed) {
        return parsed.error();
      }
      v = *parsed;
      break;
    }
    case ColumnType::Null:
      return helpers::Error::New("NULL is not an integer");
    default:
      return helpers::Error::New("not an integer");
  }
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    return helpers::Errorf("{} is out of range", v);
  }
  out = static_cast<int>(v);
  return {};
}

helpers::Error floatColumn(const Statement& s, int col, float& out) {
  switch (s.Type(col)) {
    case ColumnType::Float:
      out = static_cast<float>(s.Double(col));
      return {};
    case ColumnType::Integer:
      out = static_cast<float>(s.Int64(col));
      return {};
    case ColumnType::Text: {
      auto parsed = helpers::ParseFloat32(s.Text(col));
      if (!parsed) {
        return parsed.error();
      }
      out = *parsed;
      return {};
    }
    case ColumnType::Null:
      return helpers::Error::New("NULL is not a number");
    default:
      return helpers::Error::New("not a number");
  }
}

helpers::Error textColumn(const Statement& s, int col, std::string& out) {
  switch (s.Type(col)) {
    case ColumnType::Text:
    case ColumnType::Blob:
      out.assign(s.Text(col));
      return {};
    case ColumnType::Integer:
      out = helpers::TextOf(s.Int64(col));
      return {};
    case ColumnType::Float:
      out = helpers::FormatFloat(s.Double(col));
      return {};
    default:
      return helpers::Error::New("NULL is not a text");
  }
}

helpers::Error boolColumn(const Statement& s, int col, bool& out) {
  switch (s.Type(col)) {
    case ColumnType::Integer: {
      const std::int64_t v = s.Int64(col);
      if (v != 0 && v != 1) {
        return helpers::Errorf("{} is not a boolean", v);
      }
      out = v == 1;
      return {};
    }
    case ColumnType::Text: {
      const std::string_view t = s.Text(col);
      for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
        if (t == yes) {
          out = true;
          return {};
        }
      }
      for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
        if (t == no) {
          out = false;
          return {};
        }
      }
      return helpers::Errorf("{} is not a boolean", helpers::Quote(t));
    }
    case ColumnType::Null:
      return helpers::Error::New("NULL is not a boolean");
    default:
      return helpers::Error::New("not a boolean");
  }
}

helpers::Error columnError(std::string_view table, const Statement& s, int idCol,
                           std::string_view column, const helpers::Error& err) {
  return helpers::Wrapf(err, "{} row {}: column {}", table, s.Text(idCol), column);
}

// Fills r from a sensor-log row (columns as BuildSensorLogSQL selects them).
helpers::Error convertSensorRow(const Statement& s, bool withKsuid, DBSensorLogRecord& r) {
  int c = 0;
  const int idCol = withKsuid ? 8 : 7;
  auto check = [&](std::string_view column, helpers::Error err) {
    return err ? columnError("sensorlog", s, idCol, column, err) : helpers::Error{};
  };
  helpers::Error err;
  if (withKsuid) {
    if ((err = check("ksuid", textColumn(s, c++, r.Ksuid)))) return err;
  } else {
    r.Ksuid.clear();
  }
  if ((err = check("utctime", timeColumn(s, c++, r.Utctime)))) return err;
  if ((err = check("timezoneOffset", intColumn(s, c++, r.TimezoneOffset)))) return err;
  if ((err = check("locationID", intColumn(s, c++, r.LocationID)))) return err;
  if ((err = check("sensorName", textColumn(s, c++, r.SensorName)))) return err;
  if ((err = check("sensorValue", floatColumn(s, c++, r.SensorValue)))) return err;
  if ((err = check("sensorStatus", textColumn(s, c++, r.SensorStatus)))) return err;
  if ((err = check("uploaded", boolColumn(s, c++, r.Uploaded)))) return err;
  return check("id", intColumn(s, c++, r.ID));
}

helpers::Error convertActivityRow(const Statement& s, DBActivityLogRecord& r) {
  auto check = [&](std::string_view column, helpers::Error err) {
    return helpers::Wrapf(err, "activity row {}: column {}", s.Text(6), column);
  };
  helpers::Error err;
  if ((err = check("utctime", timeColumn(s, 0, r.Utctime)))) return err;
  if ((err = check("timezoneOffset", intColumn(s, 1, r.TimezoneOffset)))) return err;
  if ((err = check("userID", textColumn(s, 2, r.UserID)))) return err;
  if ((err = check("activityID", intColumn(s, 3, r.ActivityID)))) return err;
  if ((err = check("activity", textColumn(s, 4, r.Activity)))) return err;
  return check("data", textColumn(s, 5, r.Data));
}

// A range read of a table: the interval clause, the order (by time, then insertion) and the
// limit as parameters.
SensorLogSQL buildRangeSQL(std::string_view table, std::string_view columns, std::string_view id,
                           helpers::Time from, helpers::Time to, int maxRows) {
  SensorLogSQL out;
  std::string where;
  if (!helpers::IsZero(from) || !helpers::IsZero(to)) {
    where = " WHERE";
    if (!helpers::IsZero(from)) {
      where += " (utctime >= ?)";
      out.countArgs.emplace_back(dbTime(from));
    }
    if (!helpers::IsZero(from) && !helpers::IsZero(to)) {
      where += " AND";
    }
    if (!helpers::IsZero(to)) {
      where += " (utctime <= ?)";
      out.countArgs.emplace_back(dbTime(to));
    }
  }
  const int n = ClampMaxRows(maxRows);
  const std::string_view dir = n > 0 ? "asc" : "desc";
  // The row's key follows the columns: it orders rows of the same second by insertion and
  // names a row that cannot be read.
  std::string inner =
      fmt::format("select {}, {} as rowkey from {}{} order by utctime {}, {} {} limit ?", columns,
                  id, table, where, dir, id, dir);
  if (n < 0) {
    out.sql = fmt::format("select * from ({}) order by utctime asc, rowkey asc", inner);
  } else {
    out.sql = std::move(inner);
  }
  out.args = out.countArgs;
  out.args.emplace_back(std::int64_t{std::abs(n)});
  out.countSql = fmt::format("select count(*) from {}{}", table, where);
  return out;
}

std::string describeRange(helpers::Time from, helpers::Time to) {
  if (helpers::IsZero(from) && helpers::IsZero(to)) {
    return "all";
  }
  if (helpers::IsZero(from)) {
    return "all before " + dbTime(to);
  }
  if (helpers::IsZero(to)) {
    return "all after " + dbTime(from);
  }
  return dbTime(from) + " to " + dbTime(to);
}

// Opens the writing connection. Readers see a snapshot while writes go on (the journal
// mode the database ends up in is put in `mode`); every commit reaches the disk.
helpers::Result<Connection> openWriter(const std::string& uri, int busyTimeoutMs,
                                       std::string& mode) {
  auto conn = Connection::Open(uri, {.readOnly = false, .busyTimeoutMs = busyTimeoutMs});
  if (!conn) {
    return helpers::Fail(conn.error());
  }
  {
    auto stmt = conn->Prepare("PRAGMA journal_mode=WAL");
    if (!stmt) {
      return helpers::Fail(stmt.error());
    }
    auto row = stmt->Step();
    if (!row) {
      return helpers::Fail(row.error());
    }
    if (*row) {
      mode = std::string(stmt->Text(0));
    }
  }
  if (auto err = conn->Exec("PRAGMA synchronous=FULL")) {
    return helpers::Fail(err);
  }
  return conn;
}

}  // namespace

int ClampMaxRows(int maxRows) {
  if (maxRows > kMaxSensorLogRows) {
    return kMaxSensorLogRows;
  }
  if (maxRows == 0 || maxRows < -kMaxSensorLogRows) {
    return -kMaxSensorLogRows;
  }
  return maxRows;
}

SensorLogSQL BuildSensorLogSQL(helpers::Time from, helpers::Time to, int maxRows, bool withKsuid) {
  return buildRangeSQL("sensorlog", withKsuid ? kSensorColumns : kSensorColumnsNoKsuid, "id", from,
                       to, maxRows);
}

// --- Life cycle ----------------------------------------------------------------------------

Storage::Storage(dbg::Logger& logger, configer& config, StorageOptions options)
    : logger_(logger),
      config_(config),
      clock_(options.clock),
      random_(std::move(options.random)),
      busyTimeoutMs_(static_cast<int>(options.busyTimeout.count())) {
  config_.RegisterHalStorage(this);
}

std::unique_ptr<Storage> Storage::New(dbg::Logger& logger, configer& config,
                                      StorageOptions options) {
  return std::make_unique<Storage>(logger, config, std::move(options));
}

Storage::~Storage() {
  (void)Close();
}

helpers::Error Storage::Init() {
  const std::string path = platform::DevicePath(config_.DatabaseSettings().DBFileLocation);
  logger_.Info("halStorage, Initialising database:", path);
  {
    std::lock_guard lock(mutex_);
    helpers::Error err;
    if (writer_.IsOpen()) {
      err = helpers::Error::New("database already open");
    } else if (path.empty()) {
      err = helpers::Error::New("no database file configured");
    }
    const std::string uri = FileURI(path);
    std::string mode;
    Connection conn;
    if (!err) {
      if (auto opened = openWriter(uri, busyTimeoutMs_, mode)) {
        conn = std::move(*opened);
      } else {
        err = opened.error();
      }
    }
    if (err) {
      logger_.Error("halStorage, error opening the db:", err);
      return helpers::Wrapf(err, "opening the db");
    }
    wal_ = mode == "wal";
    if (!wal_) {
      logger_.Warning("halStorage, write-ahead log not available, journal mode:", mode);
    }
    writer_ = std::move(conn);
    uri_ = uri;
    closing_ = false;
    open_ = true;
  }

  for (const TableDef& table : kTables) {
    const std::string name(table.name);
    if (name != "settings") {
      logger_.Info("halStorage, checking " + name + " table exists");
    }
    const helpers::Error err = execute(std::string(table.create), {});
    if (name == "activity") {
      if (err) {
        logger_.Error("halStorage, opening activity table:", err);
      }
    } else if (name == "sensorlog") {
      if (err) {
        logger_.Error("halStorage, opening sensorlog table:", err);
      } else {
        logger_.Info("halStorage, sensorlog table exists");
      }
    } else if (err) {
      logger_.Error("halStorage, error creating " +
                        std::string(name == "settings" ? "setting" : name) + " table:",
                    err);
      return helpers::Wrapf(err, "creating {} table", name == "settings" ? "setting" : name);
    }
  }
  return {};
}

helpers::Error Storage::Close() {
  closing_ = true;
  cancelRead_ = true;
  std::lock_guard readLock(readMut_);  // a running export read has stopped
  std::lock_guard lock(mutex_);
  open_ = false;
  uri_.clear();
  if (!writer_.IsOpen()) {
    return {};
  }
  if (auto err = writer_.Close()) {
    logger_.Error("halStorage, closing the db:", err);
    return helpers::Wrapf(err, "closing the db");
  }
  return {};
}

helpers::Error Storage::DatabaseOk(bool logIt) {
  if (open_) {
    return {};
  }
  if (logIt) {
    logger_.Error("halStorage, database not open:", ErrNilDatabase);
  }
  return ErrNilDatabase;
}

std::string Storage::stats() const {
  return fmt::format("{{Open:{} WAL:{} Commits:{} Rollbacks:{} Exports:{} ExportRunning:{}}}",
                     open_.load(), wal_.load(), commits_.load(), rollbacks_.load(), exports_.load(),
                     longlockFlag_.load());
}

int Storage::offsetMinutes() const {
  return common::CurrentTimeZoneOffset(clock_) / 60;  // truncated toward zero
}

// --- Write transactions --------------------------------------------------------------------

helpers::Error Storage::execute(std::string sql, std::vector<Value> args) {
  if (auto err = DatabaseOk(true)) {
    return err;
  }
  logger_.Trace("execSQL:", sql, args);
  std::vector<query> queries;
  queries.push_back(query{std::move(sql), std::move(args)});
  return runMultipleQueryTransaction(queries);
}

helpers::Error Storage::runMultipleQueryTransaction(std::vector<query>& queries) {
  if (auto err = DatabaseOk(true)) {
    return err;
  }
  logger_.Trace("Locking DB");
  std::lock_guard lock(mutex_);
  Finally unlocked([this] { logger_.Trace("Unlocking DB"); });
  return runTransactionLocked(queries);
}

helpers::Error Storage::runQuery(const query& q) {
  auto stmt = writer_.Cached(q.sql);
  if (!stmt) {
    logger_.Error("preparing statement:", stmt.error());
    return stmt.error();
  }
  StatementReset reset(**stmt);
  helpers::Error err = (*stmt)->BindAll(q.args);
  if (!err) {
    err = (*stmt)->Run();
  }
  if (err) {
    logger_.Error("executing query:", q.sql, "args:", q.args, ":", err);
  }
  return err;
}

helpers::Error Storage::createTablesLocked() {
  for (const TableDef& table : kTables) {
    if (auto err = runQuery(query{std::string(table.create), {}})) {
      return err;
    }
  }
  return {};
}

helpers::Error Storage::runTransactionLocked(std::vector<query>& queries) {
  if (!writer_.IsOpen()) {
    return ErrNilDatabase;
  }
  logger_.Trace("DB Stats: " + stats());
  logger_.Trace(kTxStart);
  Finally txEnd([this] { logger_.Trace(kTxEnd); });

  if (writer_.InTransaction()) {
    // Left over from a failed roll-back: nothing of it was committed.
    logger_.Warning("halStorage, rolling back an unfinished transaction");
    (void)runQuery(query{"ROLLBACK", {}});
  }
  if (auto err = runQuery(query{"BEGIN IMMEDIATE", {}})) {
    return helpers::Wrapf(err, "starting transaction");
  }

  // Every run of a query, first or repeated, counts against the budget; a missing table
  // is re-created once per transaction and its query run once more outside the budget.
  std::size_t budget = queries.size();
  std::size_t runs = 0;
  std::size_t done = 0;
  bool recreated = false;
  helpers::Error lastErr;
  while (done < queries.size() && runs < budget) {
    ++runs;
    const query& q = queries[done];
    helpers::Error err = runQuery(q);
    if (!err) {
      ++done;
      continue;
    }
    lastErr = q.context.empty() ? err : helpers::Wrap(err, q.context);
    if (isBusy(err)) {
      continue;
    }
    if (isNoSuchTable(err) && !recreated) {
      recreated = true;
      logger_.Warning("halStorage, re-creating the missing tables after:", err);
      if (auto createErr = createTablesLocked()) {
        lastErr = createErr;
        break;
      }
      ++budget;
      continue;
    }
    break;
  }

  if (done == queries.size()) {
    if (auto err = runQuery(query{"COMMIT", {}})) {
      if (writer_.InTransaction()) {
        (void)runQuery(query{"ROLLBACK", {}});
      }
      ++rollbacks_;
      return helpers::Wrapf(err, "transaction commit error");
    }
    ++commits_;
    if (logger_.Enabled(dbg::Severity::Trace)) {
      std::vector<std::string> statements;
      statements.reserve(queries.size());
      for (const query& q : queries) {
        statements.push_back(q.sql);
      }
      logger_.Trace("transaction committed:", statements);
    }
    return {};
  }

  ++rollbacks_;
  if (auto err = runQuery(query{"ROLLBACK", {}})) {
    logger_.Error("rolling back transaction:", err);
    return helpers::Wrapf(err, "transaction rollback error");
  }
  return helpers::Wrapf(lastErr, "executing transaction");
}

// --- Settings ------------------------------------------------------------------------------

helpers::Result<std::string> Storage::SettingsValue(const std::string& key) {
  if (auto err = DatabaseOk(true)) {
    return helpers::Fail(err);
  }
  auto failed = [&](const helpers::Error& err) {
    logger_.Error("halStorage, scanning row:", err);
    return helpers::Fail(helpers::Wrapf(err, "scanning row"));
  };
  std::lock_guard lock(mutex_);
  if (!writer_.IsOpen()) {
    return helpers::Fail(ErrNilDatabase);
  }
  auto stmt = writer_.Cached(std::string(kGetSetting));
  if (!stmt) {
    return failed(stmt.error());
  }
  StatementReset reset(**stmt);
  const Value args[] = {Value(key)};
  if (auto err = (*stmt)->BindAll(args)) {
    return failed(err);
  }
  auto row = (*stmt)->Step();
  if (!row) {
    return failed(row.error());
  }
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
  if (channels.empty()) {
    return {};
  }
  logger_.Debug("halStorage, logging sensor data: Records =", channels.size());
  if (auto err = DatabaseOk(true)) {
    return err;
  }

  // Read before the transaction: the configuration may ask this store for the setting.
  int location = 0;
  if (auto parsed = helpers::ParseInt(config_.UserConfigStr("dLogLocation"), 10, 32)) {
    location = static_cast<int>(*parsed);
  }
  const int offset = offsetMinutes();
  const std::string rowTime = dbTime(t);

  std::vector<query> queries;
  queries.reserve(channels.size());
  std::vector<helpers::Error> ksuidErrs;
  for (const tpsensor::Channel& ch : channels) {
    auto id = NewKsuid(t, random_);
    if (!id) {
      ksuidErrs.push_back(helpers::Wrapf(id.error(), "generating ksuid for sensor {} @ {}", ch.Name,
                                         helpers::FormatLocal(t, helpers::kRFC3339)));
      continue;
    }
    queries.push_back(
        query{std::string(kInsertSensorLog),
              {Value(std::move(*id)), Value(rowTime), Value(offset), Value(location),
               Value(ch.Name), Value(ch.Value), Value(ch.Status.String()), Value(false)}});
  }
  if (!queries.empty()) {
    if (auto err = runMultipleQueryTransaction(queries)) {
      return helpers::Wrapf(err, "saving sensor data to DB");
    }
  }
  return helpers::Join(ksuidErrs);
}

helpers::Error Storage::LogUserActivity(const std::string& userID, DBActivityType activity,
                                        const std::string& data) {
  logger_.Trace("DB Stats: " + stats());
  if (config_.DatabaseSettings().DBActivityHoldWeeks <= 0) {
    return {};
  }
  auto err =
      execute(std::string(kInsertActivity), {Value(dbTime(clock_.Now())), Value(offsetMinutes()),
                                             Value(userID), Value(static_cast<int>(activity)),
                                             Value(tphalStorage::String(activity)), Value(data)});
  if (err) {
    logger_.Error("halStorage, error saving user activity to DB:", err);
  }
  return err;
}

void Storage::PurgeOldActivityLogs() {
  const int weeks = config_.DatabaseSettings().DBActivityHoldWeeks;
  if (weeks <= 0 || DatabaseOk(true)) {
    return;
  }
  const std::string cutoff = dbTime(clock_.Now() - std::chrono::weeks{weeks});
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
  if (auto err = runTransactionLocked(queries)) {
    logger_.Error("halStorage, error dropping and re-creating the tables:", err);
    return err;
  }
  for (const TableDef& table : kTables) {
    logger_.Warning("halStorage, dropped table", table.name);
  }
  return {};
}

helpers::Error Storage::clearLocked(ClearDataType kind) {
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
    clearErr = clearLocked(kind);
    logger_.Info("Compressing the db:", uri_);
    vacuumErr = runQuery(query{"VACUUM", {}});
  }
  if (vacuumErr) {
    logger_.Error("halStorage, vacuuming the db:", vacuumErr);
    return helpers::Wrapf(vacuumErr, "vacuuming the db");
  }
  if (kind == ClearDataType::ClearAll && clearErr) {
    logger_.Error("halStorage, not logging activity because of err:", clearErr);
    return clearErr;
  }
  logger_.Info("logging user activity after clearing DB data");
  if (auto err = LogUserActivity("", DBActivityType::ClearDBTable,
                                 std::string(tphalStorage::String(kind)))) {
    return helpers::Wrapf(err, "error logging user activity after clearing DB data");
  }
  return clearErr;
}

// --- Reading -------------------------------------------------------------------------------

bool Storage::readCancelled(const std::stop_token& stop) const {
  return stop.stop_requested() || cancelRead_.load(std::memory_order_relaxed) ||
         closing_.load(std::memory_order_relaxed);
}

void Storage::CancelSensorLogRead() {
  cancelRead_ = true;
}

helpers::Result<std::vector<DBSensorLogRecord>> Storage::SensorLogs(helpers::Time from,
                                                                    helpers::Time to, int maxRows,
                                                                    std::stop_token stop) {
  auto read = ReadSensorLogs(
      SensorLogQuery{.From = from, .To = to, .MaxRows = maxRows, .Stop = std::move(stop)});
  if (!read) {
    return helpers::Fail(read.error());
  }
  return std::move(read->Records);
}

helpers::Result<SensorLogRead> Storage::ReadSensorLogs(const SensorLogQuery& q) {
  SensorLogRead out;
  auto stats = readSensorLog(
      q, [&](std::size_t n) { out.Records.reserve(n); },
      [&](DBSensorLogRecord& row) {
        out.Records.push_back(std::move(row));
        return true;
      });
  if (!stats) {
    return helpers::Fail(stats.error());
  }
  out.Stats = std::move(*stats);
  return out;
}

helpers::Result<SensorLogStats> Storage::ForEachSensorLog(const SensorLogQuery& q,
                                                          const SensorLogVisitor& fn) {
  return readSensorLog(q, {}, fn);
}

helpers::Result<SensorLogStats> Storage::readSensorLog(
    const SensorLogQuery& q, const std::function<void(std::size_t)>& reserve,
    const SensorLogVisitor& fn) {
  logger_.Info("Retrieving sensor log records from DB, timeRange:", describeRange(q.From, q.To),
               "maxRows", q.MaxRows);
  if (auto err = DatabaseOk(true)) {
    return helpers::Fail(err);
  }
  int unlocked = 0;
  if (!longlockFlag_.compare_exchange_strong(unlocked, 1)) {
    logger_.Debug("halStorage, refused while an export reads the sensor log: sensorLogQuery");
    return helpers::Fail(ErrDBLock);
  }
  logger_.Trace("set LongLock flag");
  cancelRead_ = false;
  Finally clearFlag([this] {
    longlockFlag_ = 0;
    logger_.Trace("clear LongLock flag");
  });

  std::lock_guard readLock(readMut_);
  std::string uri;
  {
    // Waits for a clear that is running; later clears see the flag and are refused.
    std::lock_guard lock(mutex_);
    uri = uri_;
  }
  if (uri.empty() || closing_) {
    (void)DatabaseOk(true);
    return helpers::Fail(ErrNilDatabase);
  }
  ++exports_;
  logger_.Trace("DB Stats: " + stats());

  auto selectFailed = [&](const helpers::Error& err) {
    const helpers::Error wrapped = helpers::Wrapf(err, "querying the db");
    logger_.Error("Error selecting data from sensorlog DB:", wrapped);
    return helpers::Fail(wrapped);
  };

  const int maxRows = ClampMaxRows(q.MaxRows);
  SensorLogSQL sql = BuildSensorLogSQL(q.From, q.To, maxRows, q.WithKsuid);

  auto opened = Connection::Open(uri, {.readOnly = true, .busyTimeoutMs = busyTimeoutMs_});
  if (!opened) {
    return selectFailed(opened.error());
  }
  Connection reader = std::move(*opened);
  // One read transaction: the count and the rows come from the same snapshot.
  if (auto err = reader.Exec("BEGIN")) {
    return selectFailed(err);
  }
  // A busy database is tried again at once, for as long as it is busy and the read wanted.
  auto stepWithRetries = [&](Statement& stmt) -> helpers::Result<bool> {
    for (;;) {
      auto row = stmt.Step();
      if (row || !isBusy(row.error()) || readCancelled(q.Stop)) {
        return row;
      }
      logger_.Warning("db is busy, retrying query:", row.error());
      stmt.Reset();
    }
  };
  auto count = reader.Prepare(sql.countSql);
  if (!count) {
    return selectFailed(count.error());
  }
  if (auto err = count->BindAll(sql.countArgs)) {
    return selectFailed(err);
  }
  std::int64_t inRange = 0;
  if (auto row = stepWithRetries(*count); !row) {
    return selectFailed(row.error());
  } else if (*row) {
    inRange = count->Int64(0);
  }
  if (maxRows < 0 && inRange <= -maxRows) {
    // The newest rows are all the rows: one ascending sort gives them in the same order.
    sql = BuildSensorLogSQL(q.From, q.To, -maxRows, q.WithKsuid);
  }
  logger_.Trace("readOnlyQuery:", sql.sql, "args", sql.args);
  auto rows = reader.Prepare(sql.sql);
  if (!rows) {
    return selectFailed(rows.error());
  }
  if (auto err = rows->BindAll(sql.args)) {
    return selectFailed(err);
  }
  auto first = stepWithRetries(*rows);
  if (!first) {
    return selectFailed(first.error());
  }

  logger_.Debug("Parsing SensorLog database...");
  if (reserve) {
    reserve(static_cast<std::size_t>(
        std::min<std::int64_t>({inRange, std::abs(maxRows), std::int64_t{kReadCap}})));
  }
  SensorLogStats stats;
  std::vector<helpers::Error> skipErrs;
  helpers::Error stepErr;
  bool cancelled = false;
  DBSensorLogRecord record;
  for (bool more = *first; more;) {
    if (readCancelled(q.Stop)) {
      cancelled = true;
      break;
    }
    if (stats.Rows + stats.Skipped >= kReadCap) {
      break;
    }
    if (auto err = convertSensorRow(*rows, q.WithKsuid, record)) {
      ++stats.Skipped;
      if (skipErrs.size() < kSkipErrorsKept) {
        skipErrs.push_back(err);
      }
    } else {
      ++stats.Rows;
      if (fn && !fn(record)) {
        break;
      }
    }
    auto next = rows->Step();
    if (!next) {
      stepErr = next.error();
      break;
    }
    more = *next;
  }
  stats.SkipErrors = helpers::Join(skipErrs);

  if (stepErr) {
    std::vector<helpers::Error> all = skipErrs;
    all.push_back(stepErr);
    return helpers::Fail(
        helpers::Wrapf(helpers::Join(all), "error reading rows from sensorlog DB"));
  }
  if (cancelled) {
    return helpers::Fail(helpers::Wrapf(ErrReadCancelled, "error reading rows from sensorlog DB"));
  }

  // Ending the read: its failures are reported with the skipped rows, the rows stand.
  std::vector<helpers::Error> closeErrs;
  *count = Statement();  // finalised before the connection closes
  *rows = Statement();
  if (auto err = reader.Exec("COMMIT")) {
    closeErrs.push_back(err);
  }
  if (auto err = reader.Close()) {
    closeErrs.push_back(err);
  }
  const std::string retrieved =
      "Retrieved " + helpers::TextOf(stats.Rows) + " records from sensor log.";
  if (stats.Skipped == 0 && closeErrs.empty()) {
    logger_.Trace(retrieved + " OK");
  } else {
    std::vector<helpers::Error> all = skipErrs;
    all.insert(all.end(), closeErrs.begin(), closeErrs.end());
    logger_.Warning(retrieved + " Error while reading: " + helpers::Join(all).Message(),
                    "(skipped rows:", stats.Skipped, ")");
  }
  logger_.Info("Retrieved", stats.Rows, "sensor log records ok");
  return stats;
}

helpers::Result<std::vector<DBActivityLogRecord>> Storage::ActivityLogs(helpers::Time from,
                                                                        helpers::Time to,
                                                                        int maxRows) {
  if (auto err = DatabaseOk(true)) {
    return helpers::Fail(err);
  }
  const SensorLogSQL sql = buildRangeSQL("activity", kActivityColumns, "rowid", from, to, maxRows);
  std::vector<DBActivityLogRecord> out;
  std::vector<helpers::Error> skipErrs;
  int skipped = 0;
  {
    std::lock_guard lock(mutex_);
    if (!writer_.IsOpen()) {
      return helpers::Fail(ErrNilDatabase);
    }
    auto stmt = writer_.Cached(sql.sql);
    if (!stmt) {
      return helpers::Fail(helpers::Wrapf(stmt.error(), "querying the db"));
    }
    StatementReset reset(**stmt);
    if (auto err = (*stmt)->BindAll(sql.args)) {
      return helpers::Fail(helpers::Wrapf(err, "querying the db"));
    }
    DBActivityLogRecord record;
    for (;;) {
      auto row = (*stmt)->Step();
      if (!row) {
        return helpers::Fail(helpers::Wrapf(row.error(), "error reading rows from activity DB"));
      }
      if (!*row) {
        break;
      }
      if (auto err = convertActivityRow(**stmt, record)) {
        ++skipped;
        if (skipErrs.size() < kSkipErrorsKept) {
          skipErrs.push_back(err);
        }
        continue;
      }
      out.push_back(record);
    }
  }
  if (skipped > 0) {
    logger_.Warning("halStorage, activity rows left out:", skipped, helpers::Join(skipErrs));
  }
  return out;
}

}  // namespace halStorage
