// The range reads: the sensor log read for an export (on a read-only connection of its own,
// under the long lock) and the activity log read (on the write connection).
#include <algorithm>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "internal/hal/halStorage/columns.hpp"
#include "internal/hal/halStorage/finally.hpp"
#include "internal/hal/halStorage/halStorage.hpp"
#include "vorrel/helpers/text.hpp"

namespace halStorage {

namespace {

using tphalStorage::DBActivityLogRecord;
using tphalStorage::DBSensorLogRecord;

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
      if (row || !IsBusy(row.error()) || readCancelled(q.Stop)) {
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
