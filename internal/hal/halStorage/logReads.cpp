// The range reads: the sensor log read for an export (on a read-only connection of its own,
// under the long lock) and the activity log read (on the write connection).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/hal/halStorage/columns.hpp"
#include "internal/hal/halStorage/finally.hpp"
#include "internal/hal/halStorage/halStorage.hpp"
#include "internal/hal/halStorage/sqlite.hpp"
#include "vorrel/helpers/text.hpp"

namespace halStorage {

namespace {

using tphalStorage::DBActivityLogRecord;
using tphalStorage::DBSensorLogRecord;

// The sensor-log columns a read selects: the row's own, then its id.
const std::string kSensorColumns = fmt::format("ksuid, {}, id", kSensorLogColumns);
const std::string kSensorColumnsNoKsuid = fmt::format("{}, id", kSensorLogColumns);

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

// What a read of the store needs of the storage: where it logs, how long a busy database is
// waited for, and whether the read is still wanted.
struct ReadContext {
  dbg::Logger& logger;
  int busyTimeoutMs = 0;
  std::function<bool()> cancelled;
};

// One step of a read. A busy database is tried again at once, for as long as it is busy and
// the read wanted.
helpers::Result<bool> stepRetryingBusy(Statement& stmt, const ReadContext& ctx) {
  for (;;) {
    auto row = stmt.Step();
    if (row || !IsBusy(row.error()) || ctx.cancelled()) {
      return row;
    }
    ctx.logger.Warning("db is busy, retrying query:", row.error());
    stmt.Reset();
  }
}

// A statement of a read, prepared with its arguments bound and stepped to its first row.
struct SteppedQuery {
  Statement stmt;
  bool row = false;  // the first row is there
};

helpers::Result<SteppedQuery> startQuery(Connection& conn, const std::string& sql,
                                         const std::vector<Value>& args, const ReadContext& ctx) {
  auto stmt = conn.Prepare(sql);
  if (!stmt) {
    return helpers::Fail(stmt.error());
  }
  if (auto err = stmt->BindAll(args)) {
    return helpers::Fail(err);
  }
  auto row = stepRetryingBusy(*stmt, ctx);
  if (!row) {
    return helpers::Fail(row.error());
  }
  return SteppedQuery{.stmt = std::move(*stmt), .row = *row};
}

// The outcome of decoding the rows of a sensor-log read.
struct DecodedRows {
  SensorLogStats stats;
  std::vector<helpers::Error> skipErrs;  // the first conversion failures
  helpers::Error stepErr;                // the step that ended the rows early
  bool cancelled = false;
};

// Converts the rows from the current one on and hands each to fn, until the rows end, fn
// declines, the read is no longer wanted or the read cap is reached. A row that cannot be
// converted is counted and left out.
DecodedRows decodeSensorRows(SteppedQuery& rows, bool withKsuid,
                             const Storage::SensorLogVisitor& fn, const ReadContext& ctx) {
  DecodedRows out;
  DBSensorLogRecord record;
  for (bool more = rows.row; more;) {
    if (ctx.cancelled()) {
      out.cancelled = true;
      break;
    }
    if (out.stats.Rows + out.stats.Skipped >= kReadCap) {
      break;
    }
    if (auto err = convertSensorRow(rows.stmt, withKsuid, record)) {
      ++out.stats.Skipped;
      if (out.skipErrs.size() < kSkipErrorsKept) {
        out.skipErrs.push_back(err);
      }
    } else {
      ++out.stats.Rows;
      if (fn && !fn(record)) {
        break;
      }
    }
    auto next = rows.stmt.Step();
    if (!next) {
      out.stepErr = next.error();
      break;
    }
    more = *next;
  }
  out.stats.SkipErrors = helpers::Join(out.skipErrs);
  return out;
}

// Ends a read: the statements finalised before the connection closes, the read transaction
// committed and the connection closed. The failures of these steps.
std::vector<helpers::Error> endRead(Connection& reader, Statement& count, Statement& rows) {
  std::vector<helpers::Error> errs;
  count = Statement();
  rows = Statement();
  if (auto err = reader.Exec("COMMIT")) {
    errs.push_back(err);
  }
  if (auto err = reader.Close()) {
    errs.push_back(err);
  }
  return errs;
}

// The end-of-read log lines: the rows retrieved, and the skipped rows and ending failures.
void logRetrieved(dbg::Logger& logger, const DecodedRows& decoded,
                  const std::vector<helpers::Error>& closeErrs) {
  const SensorLogStats& stats = decoded.stats;
  const std::string retrieved =
      "Retrieved " + helpers::TextOf(stats.Rows) + " records from sensor log.";
  if (stats.Skipped == 0 && closeErrs.empty()) {
    logger.Trace(retrieved + " OK");
  } else {
    std::vector<helpers::Error> all = decoded.skipErrs;
    all.insert(all.end(), closeErrs.begin(), closeErrs.end());
    logger.Warning(retrieved + " Error while reading: " + helpers::Join(all).Message(),
                   "(skipped rows:", stats.Skipped, ")");
  }
  logger.Info("Retrieved", stats.Rows, "sensor log records ok");
}

// The read itself, on a read-only connection of its own to uri, in one read transaction: the
// count and the rows come from the same snapshot.
helpers::Result<SensorLogStats> querySensorLog(const ReadContext& ctx, const std::string& uri,
                                               const SensorLogQuery& q,
                                               const std::function<void(std::size_t)>& reserve,
                                               const Storage::SensorLogVisitor& fn) {
  auto selectFailed = [&](const helpers::Error& err) {
    const helpers::Error wrapped = helpers::Wrapf(err, "querying the db");
    ctx.logger.Error("Error selecting data from sensorlog DB:", wrapped);
    return helpers::Fail(wrapped);
  };

  const int maxRows = ClampMaxRows(q.MaxRows);
  SensorLogSQL sql = BuildSensorLogSQL(q.From, q.To, maxRows, q.WithKsuid);

  auto opened = Connection::Open(uri, {.readOnly = true, .busyTimeoutMs = ctx.busyTimeoutMs});
  if (!opened) {
    return selectFailed(opened.error());
  }
  Connection reader = std::move(*opened);
  if (auto err = reader.Exec("BEGIN")) {
    return selectFailed(err);
  }
  auto count = startQuery(reader, sql.countSql, sql.countArgs, ctx);
  if (!count) {
    return selectFailed(count.error());
  }
  const std::int64_t inRange = count->row ? count->stmt.Int64(0) : 0;
  if (maxRows < 0 && inRange <= -maxRows) {
    // The newest rows are all the rows: one ascending sort gives them in the same order.
    sql = BuildSensorLogSQL(q.From, q.To, -maxRows, q.WithKsuid);
  }
  ctx.logger.Trace("readOnlyQuery:", sql.sql, "args", sql.args);
  auto rows = startQuery(reader, sql.sql, sql.args, ctx);
  if (!rows) {
    return selectFailed(rows.error());
  }

  ctx.logger.Debug("Parsing SensorLog database...");
  if (reserve) {
    reserve(static_cast<std::size_t>(
        std::min<std::int64_t>({inRange, std::abs(maxRows), std::int64_t{kReadCap}})));
  }
  DecodedRows decoded = decodeSensorRows(*rows, q.WithKsuid, fn, ctx);
  if (decoded.stepErr) {
    std::vector<helpers::Error> all = decoded.skipErrs;
    all.push_back(decoded.stepErr);
    return helpers::Fail(
        helpers::Wrapf(helpers::Join(all), "error reading rows from sensorlog DB"));
  }
  if (decoded.cancelled) {
    return helpers::Fail(helpers::Wrapf(ErrReadCancelled, "error reading rows from sensorlog DB"));
  }

  // Its failures are reported with the skipped rows; the rows stand.
  const std::vector<helpers::Error> closeErrs = endRead(reader, count->stmt, rows->stmt);
  logRetrieved(ctx.logger, decoded, closeErrs);
  return std::move(decoded.stats);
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

  const ReadContext ctx{.logger = logger_,
                        .busyTimeoutMs = busyTimeoutMs_,
                        .cancelled = [this, &q] { return readCancelled(q.Stop); }};
  return querySensorLog(ctx, uri, q, reserve, fn);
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
