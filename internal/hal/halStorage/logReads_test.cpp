// The range reads of the sensor log: order, bounds, row limits, unreadable rows, long exports.
#include "internal/hal/halStorage/halStorage.hpp"

#include <atomic>
#include <cstdint>
#include <future>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/hal/halStorage/storageTestFixture.hpp"

namespace halStorage {
namespace {

using namespace halStorage::testing;
using tphalStorage::ClearDataType;
using tphalStorage::DBActivityType;
using tphalStorage::DBSensorLogRecord;

// --- Sensor log reads ----------------------------------------------------------------------

TEST_F(SensorLogReadTest, OrderRangeAndRowLimit) {
  // A default-constructed time leaves that end of the range open; the SQL cases further down show
  // such a bound adds no WHERE term.
  const helpers::Time none{};
  // The fixture holds eight rows, sensors A and B at kT0 and at 10, 20 and 30 seconds after it,
  // keyed as the offset in seconds followed by the sensor name. A positive maxRows keeps the
  // oldest rows and a negative one the newest. Zero, or any size past the clamp, returns all
  // eight. For -3 the inner query takes 30B, 30A and 20B newest first, and the outer query
  // re-sorts them to 20B, 30A, 30B.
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
    // Clearing the log sink first makes the log checks below match only this case's lines.
    sink_.Clear();
    auto got = store_->SensorLogs(c.from, c.to, c.maxRows);
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(keys(*got), c.want);
    // The start message names the range and row limit, and the end message the number of rows
    // returned, which is want's size.
    EXPECT_TRUE(
        logged("level=info msg=Retrieving sensor log records from DB, timeRange: " + c.range));
    EXPECT_TRUE(logged("level=info msg=Retrieved " + std::to_string(c.want.size()) +
                       " sensor log records ok"));
  }
}

TEST_F(SensorLogReadTest, RecordsCarryEveryColumn) {
  // The plain read leaves Ksuid empty. The fuller read below fills it when WithKsuid is set and
  // also reports row statistics.
  auto plain = store_->SensorLogs({}, {}, 1);
  ASSERT_TRUE(plain.has_value());
  ASSERT_EQ(plain->size(), 1u);
  // The id and ksuid are generated at insert, so the expected record takes them from the table
  // rather than from constants.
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

  // MaxRows 1 picks the same oldest row, 0A, as the plain read above.
  auto full = store_->ReadSensorLogs({.MaxRows = 1, .WithKsuid = true});
  ASSERT_TRUE(full.has_value());
  DBSensorLogRecord withKsuid = want;
  withKsuid.Ksuid = raw.at(0)[1];
  EXPECT_EQ(full->Records, std::vector<DBSensorLogRecord>{withKsuid});
  // Rows counts records returned and Skipped counts rows that could not be converted, so one good
  // row gives 1 and 0.
  EXPECT_EQ(full->Stats.Rows, 1);
  EXPECT_EQ(full->Stats.Skipped, 0);
}

TEST_F(SensorLogReadTest, UnreadableRowsAreSkippedAndCounted) {
  // Five rows each break one column: an unparsable time, a NULL value, a text offset, an uploaded
  // flag of 7, and a NULL name. The sixth stores its columns in other SQLite forms (text numbers,
  // a real location, a time with a fraction and a zone suffix, and 'true') and must still convert.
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
  // Rows counts only the rows returned: the fixture's eight plus other-forms, with the five bad
  // rows counted apart.
  EXPECT_EQ(read->Stats.Rows, 9);
  // other-forms comes last because the SQL orders by the stored utctime text, which for it begins
  // with a later day. It still parses to an instant 800 seconds before kT0, plus half a second.
  EXPECT_EQ(keys(read->Records),
            (Keys{"0A", "0B", "10A", "10B", "20A", "20B", "30A", "30B", "-799other-forms"}));
  const DBSensorLogRecord& other = read->Records.back();
  EXPECT_EQ(other.Utctime, kT0 - 800s + 500ms);
  EXPECT_EQ(other.TimezoneOffset, 60);
  EXPECT_EQ(other.LocationID, 2);
  EXPECT_EQ(other.SensorValue, 2.25f);
  EXPECT_TRUE(other.Uploaded);
  // The reasons for all skipped rows are joined into one error. The checks look for one part per
  // bad row, some of them only by column name.
  const std::string skipped = read->Stats.SkipErrors.Message();
  for (const char* part : {"column utctime: cannot read \"garbage\" as a time",
                           "column sensorValue: NULL is not a number", "column timezoneOffset",
                           "column uploaded: 7 is not a boolean", "column sensorName"}) {
    EXPECT_NE(skipped.find(part), std::string::npos) << part << " in " << skipped;
  }
  // The warning is written once for the whole read, not once per skipped row.
  EXPECT_EQ(
      loggedCount("level=warning msg=Retrieved 9 records from sensor log. Error while reading:"),
      1);

  auto plain = store_->SensorLogs({}, {}, 0);  // the plain read gives the good rows, no error
  ASSERT_TRUE(plain.has_value());
  // These are the nine rows the fuller read returned.
  EXPECT_EQ(plain->size(), 9u);
}

TEST(SensorLogSQLTest, BoundsAndLimitAreParameters) {
  const helpers::Time from = kT0;
  const helpers::Time to = kT0 + 1h;
  // A positive limit needs only one ascending query. A zero or negative limit selects newest first
  // under the limit, then re-sorts the result ascending by time and rowkey, so the last rows come
  // back in time order. Both 600000 and 0 bind 500000, and -7 binds 7.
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
    // countArgs hold the same bound values without the trailing limit.
    EXPECT_EQ(got.countArgs, std::vector<Value>(c.args.begin(), c.args.end() - 1));
  }
  // ClampMaxRows caps the magnitude at 500000 and keeps the sign. Zero becomes -500000, the newest
  // 500000 rows, which the SQL case with maxRows 0 shows as a descending limit.
  EXPECT_EQ(ClampMaxRows(500001), 500000);
  EXPECT_EQ(ClampMaxRows(500000), 500000);
  EXPECT_EQ(ClampMaxRows(-500000), -500000);
  EXPECT_EQ(ClampMaxRows(-500001), -500000);
  EXPECT_EQ(ClampMaxRows(0), -500000);
  EXPECT_EQ(ClampMaxRows(-1), -1);
}

// --- The long read -------------------------------------------------------------------------

TEST_F(SensorLogReadTest, WritesDuringAnExportAllLand) {
  // The exporter pauses inside its first visit while holding the long lock, and meanwhile this
  // thread writes and reads.
  Storage& s = *store_;
  std::promise<void> started;
  std::promise<void> resume;
  auto resumed = resume.get_future().share();
  int seen = 0;
  std::thread exporter([&] {
    auto stats = s.ForEachSensorLog({}, [&](DBSensorLogRecord&) {
      // Only the first visit signals and blocks; later rows pass straight through.
      if (seen++ == 0) {
        started.set_value();
        resumed.wait();
      }
      return true;
    });
    EXPECT_TRUE(stats.has_value());
    EXPECT_EQ(stats.value_or(SensorLogStats{}).Rows, 8);  // the snapshot it started with
  });
  // Waiting here ensures the export has begun reading and has set its long lock before the checks
  // below.
  started.get_future().wait();
  EXPECT_TRUE(s.LongLocked());

  // Writes of sensor rows, settings and activity all succeed during the export. This pass of six
  // lies outside the export's snapshot.
  EXPECT_FALSE(s.LogSensorData(kT0 + 60s, pass(6)));
  EXPECT_FALSE(s.SetSettingsValue("dLogTag", "during export"));
  EXPECT_EQ(s.SettingsValue("dLogTag").value_or("?"), "during export");
  EXPECT_FALSE(s.LogUserActivity("", DBActivityType::Scrn, "during export"));
  s.PurgeOldActivityLogs();
  // What must not overlap the export is refused at once.
  EXPECT_EQ(s.SensorLogs({}, {}, 0).error(), ErrDBLock);
  EXPECT_EQ(s.ClearData(ClearDataType::ClearSensorLog), ErrDBLock);
  // The refusal's message names the long lock.
  EXPECT_EQ(s.SensorLogs({}, {}, 0).error().Message(), "DB is locked (longlock)");

  resume.set_value();
  exporter.join();
  // seen is 8, not 14, because the export read only the rows present when it started.
  EXPECT_EQ(seen, 8);
  EXPECT_FALSE(s.LongLocked());
  // The count is the eight fixture rows plus the pass of six.
  EXPECT_EQ(count("sensorlog"), 14);
  EXPECT_EQ(count("activity"), 1);
  auto after = s.SensorLogs({}, {}, 0);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->size(), 14u);
  // Once the export has ended, the clear refused above goes through.
  EXPECT_FALSE(s.ClearData(ClearDataType::ClearSensorLog));
}

TEST_F(SensorLogReadTest, ExportsSeeWholePassesWhileLoggingGoesOn) {
  Storage& s = *store_;
  // The fixture's eight rows are cleared first, so a count that is not a multiple of six can only
  // come from a read seeing part of a pass.
  ASSERT_FALSE(s.ClearData(ClearDataType::ClearSensorLog));
  std::atomic<bool> done{false};
  std::atomic<int> exports{0};
  std::thread exporter([&] {
    // The exporter reads the whole log over and over until the writer loop ends.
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
    // Each call writes its six rows in one transaction.
    EXPECT_FALSE(s.LogSensorData(kT0 + std::chrono::seconds{i}, pass(6))) << i;
    // Halfway through, the writer waits for a finished export so that at least one read overlaps
    // the writes.
    if (i == 30) {
      while (exports == 0) std::this_thread::yield();  // at least one export overlapped
    }
  }
  done = true;
  exporter.join();
  // The total is sixty passes of six rows.
  EXPECT_EQ(count("sensorlog"), 360);
}

TEST_F(SensorLogReadTest, AnExportCanBeStoppedBetweenRows) {
  Storage& s = *store_;
  std::stop_source stop;
  int seen = 0;
  // The token is checked between rows, so a stop requested during the third visit ends the read
  // before a fourth.
  auto stopped = s.ForEachSensorLog({.Stop = stop.get_token()}, [&](DBSensorLogRecord&) {
    if (++seen == 3) stop.request_stop();
    return true;
  });
  ASSERT_FALSE(stopped.has_value());
  EXPECT_TRUE(helpers::Is(stopped.error(), ErrReadCancelled));
  // The cancelled read ends with an ErrReadCancelled error carrying this message, and the long
  // lock is released on that path too.
  EXPECT_EQ(stopped.error().Message(), "error reading rows from sensorlog DB: context canceled");
  EXPECT_EQ(seen, 3);
  EXPECT_FALSE(s.LongLocked());

  seen = 0;
  auto cancelled = s.ForEachSensorLog({}, [&](DBSensorLogRecord&) {
    // Calling CancelSensorLogRead from inside a visit cancels the running read the same way.
    if (++seen == 2) s.CancelSensorLogRead();
    return true;
  });
  EXPECT_TRUE(helpers::Is(cancelled.error(), ErrReadCancelled));

  // The visitor may end the read itself: not an error. A later read starts afresh.
  seen = 0;
  // Returning false ends the read after that row. The fifth visit returns false, and Rows counts
  // the five rows visited.
  auto early = s.ForEachSensorLog({}, [&](DBSensorLogRecord&) { return ++seen < 5; });
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(early->Rows, 5);
  // Cancellations leave no state behind: a full read afterwards still returns all eight rows.
  EXPECT_EQ(s.SensorLogs({}, {}, 0).value_or(std::vector<DBSensorLogRecord>{}).size(), 8u);
}

}  // namespace
}  // namespace halStorage
