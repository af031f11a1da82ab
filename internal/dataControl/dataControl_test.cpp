// The main-loop pass: logging schedule, sensor-error lines, export messages.
#include "internal/dataControl/dataControl.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/dataControl/testDoubles.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace dataControl {

namespace keys = tpconfig::keys;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::at;
using testing::channel;
using testing::Gate;
using testing::Rig;
using testing::status;

// Builds a sensor snapshot holding only the given channels; Err and every other field keep their
// defaults, so the snapshot reports no sensor error until a test sets one.
tpsensor::SensorReadData snapshotOf(std::vector<tpsensor::Channel> channels) {
  tpsensor::SensorReadData s;
  s.Data = std::move(channels);
  return s;
}

// --- Logging passes ------------------------------------------------------------------------

// One main-loop pass at a wall time.
struct Step {
  helpers::Time now;
  // When true the step first pushes a fresh concentration, stamped 300 ms before the step's wall
  // time; a pass without one must never write rows.
  bool newConcentration = true;
  // When true the snapshot carries ErrSensorNotConnected for this pass; otherwise Err is cleared,
  // so each step sets the error state afresh.
  bool headError = false;
  std::optional<helpers::Time> logged{};  // the stamp of the rows written, if any
};

// One table row: the log interval and logging switch exactly as the config text holds them, the
// rig's starting wall time, and the passes run in order.
struct ScheduleCase {
  const char* name;
  std::string logFreq;
  std::string loggingOn;
  helpers::Time start;
  std::vector<Step> steps;
};

class LoggingSchedule : public ::testing::TestWithParam<ScheduleCase> {};

// The first Update only reads the settings. Each step then sets the wall clock, optionally feeds a
// concentration, sets the head error and runs one pass. The storage fake's pass count must grow by
// exactly one on a step with a stamp and stay put on every other.
TEST_P(LoggingSchedule, WritesRowsAtTheBoundaries) {
  const ScheduleCase& c = GetParam();
  Rig rig(c.start);
  rig.config.Set(keys::kLogFreq, c.logFreq);
  rig.config.Set(keys::kLoggingOn, c.loggingOn);
  rig.sensor.Set(snapshotOf({channel("NO2", 9), channel("O3", 9)}));
  rig.dc->Update();  // reads the settings; no concentration yet

  // The number of writes expected so far; the storage fake keeps every earlier pass, so each check
  // compares against this running total.
  std::size_t passes = 0;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    rig.clock.SetWall(s.now);
    if (s.newConcentration) {
      // The stamp trails the wall time, so the concentration is always older than the pass that
      // reads it.
      rig.sensor.NewConcentration(s.now - 300ms);
    }
    {
      // The snapshot is shared with the fake's reader, so its error is changed under the fake's
      // own mutex.
      std::lock_guard lock(rig.sensor.m_);
      rig.sensor.snapshot.Err = s.headError ? tpsensor::ErrSensorNotConnected : helpers::Error{};
    }
    rig.dc->Update();
    const auto got = rig.storage.Passes();
    if (s.logged) {
      // ASSERT rather than EXPECT, so a missing pass ends the test before got.back() reads an
      // empty vector.
      ASSERT_EQ(got.size(), passes + 1) << c.name << " step " << i;
      EXPECT_EQ(got.back().t, *s.logged) << c.name << " step " << i;
      ++passes;
    } else {
      EXPECT_EQ(got.size(), passes) << c.name << " step " << i;
    }
  }
}

// quarterHours: 10:15:00 itself writes nothing, 10:15:00.5 has no new data, and 10:15:01 writes a
// row stamped 10:15:00; 10:20 is in the same period; at 11:02, with 10:45 skipped, one row is
// stamped 11:00. zeroInterval writes on every new concentration at its own time. clockSetBack:
// after the 11:15 row, 10:15:30 and 10:29:59 write nothing and 10:30:01 writes 10:30:00. In
// loggingOff the lower-case switch keeps logging off. In headErrorAtABoundary the erroring pass
// writes nothing and 10:02:01 writes 10:02:00.
INSTANTIATE_TEST_SUITE_P(Cases, LoggingSchedule,
                         ::testing::Values(
                             ScheduleCase{
                                 "quarterHours",
                                 "15 min",
                                 "On",
                                 at(10, 1, 0),
                                 {
                                     {at(10, 14, 59)},
                                     {at(10, 15, 0)},                              // not after it
                                     {at(10, 15, 0) + 500ms, false},               // no new data
                                     {at(10, 15, 1), true, false, at(10, 15, 0)},  // first after
                                     {at(10, 20, 0)},  // once per period
                                     {at(10, 31, 0), true, false, at(10, 30, 0)},
                                     {at(11, 2, 0), true, false, at(11, 0, 0)},  // periods skipped
                                 }},
                             ScheduleCase{"zeroInterval",
                                          "0 min",
                                          "On",
                                          at(10, 0, 0),
                                          {
                                              {at(10, 0, 1), true, false, at(10, 0, 1)},
                                              {at(10, 0, 2), true, false, at(10, 0, 2)},
                                              {at(10, 0, 2) + 10ms, false},
                                              {at(10, 0, 3), true, false, at(10, 0, 3)},
                                          }},
                             ScheduleCase{"clockSetBack",
                                          "15 min",
                                          "On",
                                          at(11, 0, 0),
                                          {
                                              {at(11, 15, 1), true, false, at(11, 15, 0)},
                                              {at(10, 15, 30)},  // an hour back: nothing
                                              {at(10, 29, 59)},
                                              {at(10, 30, 1), true, false, at(10, 30, 0)},
                                          }},
                             ScheduleCase{"loggingOff",
                                          "1 min",
                                          "on",  // only "On" switches logging on
                                          at(10, 0, 0),
                                          {{at(10, 1, 1)}, {at(10, 2, 1)}}},
                             ScheduleCase{"headErrorAtABoundary",
                                          "1 min",
                                          "On",
                                          at(10, 0, 0),
                                          {
                                              {at(10, 1, 1), true, true},
                                              {at(10, 2, 1), true, false, at(10, 2, 0)},
                                          }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Logging, RowsAreTheOneMinuteMeansAndCombinedStatus) {
  Rig rig(at(10, 14, 0));
  rig.config.Set(keys::kLogFreq, "15 min");
  rig.config.Set(keys::kLoggingOn, "On");
  // Sixty samples since 10:00 with mean 0.05 and status "aw"; the min and max must not reach the
  // row.
  rig.stats.stats["NO2"] = sensorStats::ChannelStats{
      .FirstSampTime = at(10, 0, 0),
      .Stats = {
          .SampleCount = 60, .Average = 0.05f, .Max = 0.07f, .Min = 0.01f, .Status = status("aw")}};
  // "O3" has had no sample in the window: 0 and no flag.
  rig.sensor.Set(snapshotOf({channel("NO2", 0.9f, status("f")), channel("O3", 7, status("s"))}));
  rig.dc->Update();
  // At 10:15:02, with a concentration from 10:15:01, this is the first pass after the 10:15
  // boundary, so the row is stamped 10:15:00.
  rig.clock.SetWall(at(10, 15, 2));
  rig.sensor.NewConcentration(at(10, 15, 1));
  rig.dc->Update();

  const auto passes = rig.storage.Passes();
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].t, at(10, 15, 0));
  ASSERT_EQ(passes[0].channels.size(), 2u);
  tpsensor::Channel wantNO2 = channel("NO2", 0.05f, status("aw"));
  // O3's snapshot value and status are dropped, not merged, when it has no statistics.
  tpsensor::Channel wantO3 = channel("O3", 0, {});
  EXPECT_EQ(passes[0].channels[0], wantNO2);  // the rest of the channel is copied
  EXPECT_EQ(passes[0].channels[1], wantO3);
  // Every window asked of the stats fake is one minute, even though rows are written every 15
  // minutes; with no request recorded the loop checks nothing.
  for (const auto d : rig.stats.intervals) {
    EXPECT_EQ(d, 60s);
  }
}

// A run of head errors gives one error line at its start and one "Sensor Restored" line at its
// end. With errors true, true, true, false, false, true, the lines come at passes 0 and 5 (two
// errors) and at pass 3 (one restore). Logging is off, so no rows are written.
TEST(Logging, SensorErrorRunIsLoggedOnceAndItsEndOnce) {
  Rig rig(at(10, 0, 0));
  rig.config.Set(keys::kLogFreq, "1 min");
  rig.config.Set(keys::kLoggingOn, "Off");  // the lines come without logging too
  rig.sensor.Set(snapshotOf({channel("NO2", 1)}));
  rig.dc->Update();
  const bool errors[] = {true, true, true, false, false, true};
  for (int i = 0; i < 6; ++i) {
    // Each pass runs one second after the minute and carries a concentration stamped on that
    // minute.
    rig.clock.SetWall(at(10, i + 1, 1));
    rig.sensor.NewConcentration(at(10, i + 1, 0));
    {
      std::lock_guard lock(rig.sensor.m_);
      rig.sensor.snapshot.Err = errors[i] ? tpsensor::ErrSensorNotConnected : helpers::Error{};
    }
    rig.dc->Update();
  }
  EXPECT_EQ(rig.Count("error", "DataControl: Sensor error: Sensor not connected"), 2);
  EXPECT_EQ(rig.Count("info", "DataControl: Sensor Restored"), 1);
  EXPECT_TRUE(rig.storage.Passes().empty());
}

// Changing the interval takes effect at the next pass. At 10:01 under 15 minutes the next boundary
// would be 10:15. After the change to one minute, the 10:02:01 pass writes a row stamped 10:02:00,
// and switching logging off stops the 10:03 row.
TEST(Logging, AChangedIntervalMovesTheNextBoundary) {
  Rig rig(at(10, 1, 0));
  rig.config.Set(keys::kLogFreq, "15 min");
  rig.config.Set(keys::kLoggingOn, "On");
  rig.sensor.Set(snapshotOf({channel("NO2", 1)}));
  rig.dc->Update();

  rig.clock.SetWall(at(10, 1, 10));
  rig.config.Change(keys::kLogFreq, "1 min");  // next boundary 10:02
  rig.clock.SetWall(at(10, 2, 1));
  rig.sensor.NewConcentration(at(10, 2, 0));
  rig.dc->Update();
  ASSERT_EQ(rig.storage.Passes().size(), 1u);
  EXPECT_EQ(rig.storage.Passes()[0].t, at(10, 2, 0));

  rig.config.Change(keys::kLoggingOn, "Off");
  rig.clock.SetWall(at(10, 3, 1));
  rig.sensor.NewConcentration(at(10, 3, 0));
  rig.dc->Update();
  EXPECT_EQ(rig.storage.Passes().size(), 1u);
}

// A failed write costs only its own boundary. The 10:01 write fails and gives one error line.
// After the error clears, 10:02:01 writes a row stamped 10:02:00. The fake counts the failed
// attempt as a pass too, so the good row is the second entry.
TEST(Logging, AFailedWriteIsLoggedAndTheNextBoundaryWrites) {
  Rig rig(at(10, 0, 30));
  rig.config.Set(keys::kLoggingOn, "On");  // "dLogFreq" unset: one minute
  rig.sensor.Set(snapshotOf({channel("NO2", 1)}));
  rig.dc->Update();
  rig.storage.logErr = helpers::Error::New("saving sensor data to DB: disk I/O error");
  rig.clock.SetWall(at(10, 1, 1));
  rig.sensor.NewConcentration(at(10, 1, 0));
  rig.dc->Update();
  EXPECT_EQ(rig.Count("error", "data control failed to log data, saving sensor data"), 1);
  rig.storage.logErr = {};
  rig.clock.SetWall(at(10, 2, 1));
  rig.sensor.NewConcentration(at(10, 2, 0));
  rig.dc->Update();
  ASSERT_EQ(rig.storage.Passes().size(), 2u);
  EXPECT_EQ(rig.storage.Passes()[1].t, at(10, 2, 0));
}

// A database that could not be opened at start (a full disk): only the logging schedule
// runs. Each logging pass asks the store to open again and loses its rows while that fails,
// with nothing logged here; the pass that opens it writes its rows and the rest resumes.
TEST(Update, WhileTheDatabaseIsClosedLoggingPassesOpenItAgain) {
  // Start at 10:00:30 with the store closed; every reopen fails until reopenErr is cleared.
  Rig rig(at(10, 0, 30));
  rig.config.Set(keys::kLoggingOn, "On");
  rig.config.Set(keys::kLogFreq, "15 min");  // read once the database is open
  rig.config.Set(keys::kAnalogChannel, "NO2");
  rig.sensor.Set(snapshotOf({channel("NO2", 1)}));
  rig.storage.open = false;
  rig.storage.reopenErr = helpers::Error::New("nil database; opening the db: disk I/O error");
  // The empty format is refused at once with a failure message; it stays queued, undrained, while
  // the database is closed, and shows up at 283.
  rig.dc->ExportData("", "day", {});  // a message waiting in the queue

  // Until then the schedule runs on the default minute.
  const struct {
    helpers::Time now;
    bool newConcentration;
    int reopens;
  } closed[] = {
      {at(10, 0, 40), true, 1},  // the first concentration: a boundary from zero
      {at(10, 0, 50), true, 1},  // no boundary
      {at(10, 1, 1), false, 1},  // no new concentration
      {at(10, 1, 2), true, 2},   // the 10:01 boundary
      {at(10, 1, 30), true, 2}, {at(10, 3, 5), true, 3},  // boundaries skipped: one attempt
      {at(10, 3, 5), false, 3},                           // later loop passes
  };
  // Only a pass with a new concentration past a boundary asks the store to reopen. The 10:00:40
  // pass counts as a boundary because nothing has been logged. 10:01:02 passes 10:01. At 10:03:05
  // the skipped 10:02 and 10:03 boundaries cost a single attempt.
  for (const auto& c : closed) {
    rig.clock.SetWall(c.now);
    if (c.newConcentration) {
      rig.sensor.NewConcentration(c.now - 100ms);
    }
    rig.dc->Update();
    // The reopen count is read under the fake's mutex, as the fake guards it.
    std::lock_guard lock(rig.storage.m_);
    EXPECT_EQ(rig.storage.reopens, c.reopens)
        << helpers::FormatTime(c.now, "15:04:05", helpers::Zone::UTC());
  }
  // While closed, a pass writes no rows, drives no analogue output, drains no export message and
  // logs no error line.
  EXPECT_TRUE(rig.storage.Passes().empty());
  EXPECT_TRUE(rig.dac.Writes().empty());
  EXPECT_TRUE(rig.actions.Events().empty());
  EXPECT_EQ(rig.Count("error", ""), 0);

  // Space returns: the next logging pass opens the database and writes its rows, stamped
  // with its boundary under the stored interval; the rest of the pass runs again.
  {
    std::lock_guard lock(rig.storage.m_);
    rig.storage.reopenErr = {};
  }
  rig.clock.SetWall(at(10, 4, 1));
  rig.sensor.NewConcentration(at(10, 4, 0));
  rig.dc->Update();
  ASSERT_EQ(rig.storage.Passes().size(), 1u);
  // The reopening pass at 10:04:01 floors to 10:00:00 under the 15-minute interval now read from
  // the store, not to the default minute's 10:04:00.
  EXPECT_EQ(rig.storage.Passes()[0].t, at(10, 0, 0));
  EXPECT_EQ(rig.dac.Writes().size(), 1u);
  // The single message queued at 241, drained now; the empty format leaves two spaces between
  // "failure" and "day".
  EXPECT_EQ(rig.actions.Events(), std::vector<std::string>{"failure  day Unhandled format"});
  // And the stored interval holds from now on.
  for (const auto t : {at(10, 14, 59), at(10, 15, 1)}) {
    rig.clock.SetWall(t);
    rig.sensor.NewConcentration(t);
    rig.dc->Update();
  }
  ASSERT_EQ(rig.storage.Passes().size(), 2u);
  EXPECT_EQ(rig.storage.Passes()[1].t, at(10, 15, 0));

  // Closed again later (the file went away and could not be opened): the next boundary tries.
  rig.storage.open = false;
  rig.clock.SetWall(at(10, 20, 0));
  rig.sensor.NewConcentration(at(10, 20, 0));
  rig.dc->Update();
  rig.clock.SetWall(at(10, 30, 1));
  rig.sensor.NewConcentration(at(10, 30, 1));
  rig.dc->Update();
  ASSERT_EQ(rig.storage.Passes().size(), 3u);
  EXPECT_EQ(rig.storage.Passes()[2].t, at(10, 30, 0));
  std::lock_guard lock(rig.storage.m_);
  EXPECT_EQ(rig.storage.reopens, 5);
}

// --- Exports -------------------------------------------------------------------------------

tphalStorage::DBSensorLogRecord row(int id, std::string name, float value) {
  // Row ids double as minutes: row n is stamped 09:n:00.
  tphalStorage::DBSensorLogRecord r;
  r.ID = id;
  r.Utctime = at(9, id, 0);
  r.SensorName = std::move(name);
  r.SensorValue = value;
  return r;
}

// Creates the file, or overwrites it, with one byte so it exists and is not empty.
void touch(const fs::path& p) {
  std::ofstream(p) << "x";
}

// A writer that reads every row and writes a file named after the serial.
struct FakeWriter {
  explicit FakeWriter(std::string ext) : extension(std::move(ext)) {}

  // Appended to the file name the writer reports, and checked by the cleanup.
  std::string extension;
  // Guards contexts and rowIDs, which the export thread fills while the test thread reads them.
  std::mutex m;
  std::vector<exportFileContext> contexts;
  std::vector<int> rowIDs;
  // When set, returned as the write's error after every row has been read, and no file is made.
  helpers::Error fail;
  std::function<void()> whileWriting;  // between the rows and the result

  // The closure captures this, so the writer must outlive every export that uses it. It records
  // the context, visits every row, runs the hook, then reports the path. A read error wins over
  // fail, wrapped with the extension, and only a clean run creates the file.
  exportWriter fn() {
    return [this](const exportFileContext& ctx, const exportRowSource& rows) {
      {
        std::lock_guard lock(m);
        contexts.push_back(ctx);
      }
      helpers::Error err = rows([&](const tphalStorage::DBSensorLogRecord& r) {
        std::lock_guard lock(m);
        rowIDs.push_back(r.ID);
        return true;
      });
      if (whileWriting) {
        whileWriting();
      }
      // For example folder/prefix_KB123_new.csv; the path is returned even on failure, though no
      // file exists then.
      const std::string path = ctx.folder + "/Kestle_" + ctx.serial + "_new" + extension;
      if (err) {
        return exportFileResult{path, helpers::Wrap(err, "writing " + extension)};
      }
      if (fail) {
        return exportFileResult{path, fail};
      }
      touch(path);
      return exportFileResult{path, {}};
    };
  }
};

class Export : public ::testing::Test {
 protected:
  // rig_ is given csv_.fn() and cloud_.fn(); both writers are declared earlier, so they are built
  // before rig_ starts its export thread.
  Export() : rig_(at(10, 0, 0), csv_.fn(), cloud_.fn()) {
    // Exports land in the temporary folder; the folder is seeded with an earlier CSV export, an
    // earlier cloud export and two names no cleanup should match.
    rig_.config.upgrade.MassStorageDir = dir_.string();
    // Three decimal places for NO2, checked to reach the writer's context.
    rig_.config.sensor.Specs["NO2"].DecPlaces = 3;
    rig_.storage.rows = {row(1, "NO2", 0.1f), row(2, "O3", 0.2f), row(3, "NO2", 0.3f)};
    for (const char* name : {"Kestle_OLD_20240101-0000.csv", "Kestle_X_20240102-0000.sync",
                             "other.csv", "Kestle_.txt"}) {
      touch(dir_ / name);
    }
  }

  // The names now in the export folder, compared as a set so listing order does not matter.
  std::set<std::string> files() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      out.insert(e.path().filename().string());
    }
    return out;
  }

  // Declared first, so the folder exists before dir_ is taken from it and is removed only after
  // rig_ is gone.
  testsupport::TempDir tmp_{"dataControl"};
  const fs::path dir_{tmp_.Path()};
  FakeWriter csv_{".csv"};
  FakeWriter cloud_{".sync"};
  Rig rig_;  // last: its export thread uses the writers
};

// A CSV export streams rows 1 to 3 to the CSV writer only, with the folder, serial, clock time,
// specs and logger in its context. It queries from 09:00, reports three records, and replaces the
// earlier CSV export. The cloud export and the two non-matching files stay.
TEST_F(Export, CSVStreamsTheRowsAndReplacesTheEarlierCSVExports) {
  rig_.dc->ExportData("CSV", "Last Day", at(9, 0, 0));
  EXPECT_EQ(rig_.PumpEvents(2),
            (std::vector<std::string>{"start CSV Last Day", "success CSV Last Day 3"}));
  EXPECT_EQ(csv_.rowIDs, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(cloud_.contexts.empty());
  ASSERT_EQ(csv_.contexts.size(), 1u);
  EXPECT_EQ(csv_.contexts[0].folder, dir_.string());
  EXPECT_EQ(csv_.contexts[0].serial, "KB123");
  EXPECT_EQ(csv_.contexts[0].now, at(10, 0, 0));
  EXPECT_EQ(csv_.contexts[0].specs.at("NO2").DecPlaces, 3);
  EXPECT_EQ(csv_.contexts[0].logger, &rig_.logger);
  ASSERT_EQ(rig_.storage.queries.size(), 1u);
  EXPECT_EQ(rig_.storage.queries[0].From, at(9, 0, 0));
  EXPECT_EQ(rig_.storage.queries[0].MaxRows, -500000);  // the newest rows, oldest first
  EXPECT_EQ(files(), (std::set<std::string>{"Kestle_KB123_new.csv", "Kestle_X_20240102-0000.sync",
                                            "other.csv", "Kestle_.txt"}));
  EXPECT_EQ(rig_.Count("info", "export to CSV success: 3 records"), 1);
  // The export thread has finished, so no later step races with it.
  EXPECT_TRUE(rig_.WaitIdle());
}

// A cloud export from the zero time removes only the earlier .sync export; the earlier CSV stays.
TEST_F(Export, CloudReplacesOnlyTheCloudExports) {
  rig_.dc->ExportData("Cloud", "All", helpers::kZeroTime);
  EXPECT_EQ(rig_.PumpEvents(2),
            (std::vector<std::string>{"start Cloud All", "success Cloud All 3"}));
  EXPECT_TRUE(csv_.contexts.empty());
  EXPECT_EQ(files(), (std::set<std::string>{"Kestle_KB123_new.sync", "Kestle_OLD_20240101-0000.csv",
                                            "other.csv", "Kestle_.txt"}));
}

TEST_F(Export, FailuresComeBackAsMessagesAndLeaveTheEarlierExports) {
  const auto before = files();
  // The length argument keeps the NUL and the "/x" after it; a plain literal would stop at the
  // NUL.
  const std::string nulFolder = helpers::Quote(dir_.string() + std::string("\0/x", 3));
  const struct {
    const char* name;
    std::string format;
    std::function<void()> arrange;
    std::vector<std::string> want;
    std::string logged;
  } cases[] = {
      {"lower-case format",
       "csv",
       [] {},
       {"start csv Week", "failure csv Week unhandled export format?"},
       "error exporting logs csv Week unhandled export format?"},
      {"empty format", "", [] {}, {"failure  Week Unhandled format"}, "format  not handled!?"},
      {"store error",
       "CSV",
       [&] { rig_.storage.readErr = helpers::Error::New("querying the db: disk I/O error"); },
       {"start CSV Week", "failure CSV Week querying the db: disk I/O error"},
       "error exporting logs: querying the db: disk I/O error"},
      {"writer error",
       "CSV",
       [&] {
         rig_.storage.readErr = {};
         csv_.fail = helpers::Error::New("writing the CSV file: no space left on device");
       },
       {"start CSV Week", "failure CSV Week writing the CSV file: no space left on device"},
       "error exporting logs CSV Week writing the CSV file: no space left on device"},
      // Cut at the NUL, the folder would be the stick's own, and its exports replaced.
      {"export folder holding a NUL byte",
       "CSV",
       [&] {
         csv_.fail = {};
         rig_.config.upgrade.MassStorageDir = dir_.string() + std::string("\0/x", 3);
       },
       {"start CSV Week", "failure CSV Week export folder " + nulFolder + ": holds a NUL byte"},
       "error exporting logs export folder " + nulFolder + ": holds a NUL byte"},
  };
  // PumpEvents returns every event so far, so each case waits for its own count on top of seen and
  // compares only the tail.
  std::size_t seen = 0;
  for (const auto& c : cases) {
    c.arrange();
    rig_.dc->ExportData(c.format, "Week", helpers::kZeroTime);
    const auto events = rig_.PumpEvents(seen + c.want.size());
    ASSERT_TRUE(rig_.WaitIdle()) << c.name;
    ASSERT_EQ(events.size(), seen + c.want.size()) << c.name;
    EXPECT_EQ(std::vector<std::string>(events.begin() + seen, events.end()), c.want) << c.name;
    seen = events.size();
    EXPECT_EQ(rig_.Count(c.format.empty() ? "warning" : "error", c.logged), 1) << c.name;
    // A failed export deletes nothing, and the fake writes a file only on success.
    EXPECT_EQ(files(), before) << c.name;  // nothing removed, nothing half-written
  }
  // After every failure the guard is cleared, so a later export could start.
  EXPECT_FALSE(rig_.dc->Exporting());
}

// An empty log still writes a file and reports success with zero records.
TEST_F(Export, AnEmptyLogStillWritesAFile) {
  rig_.storage.rows.clear();
  rig_.dc->ExportData("CSV", "Today", at(0, 0, 0));
  EXPECT_EQ(rig_.PumpEvents(2),
            (std::vector<std::string>{"start CSV Today", "success CSV Today 0"}));
  EXPECT_TRUE(files().contains("Kestle_KB123_new.csv"));
}

// The CSV writer is held inside its write by two gates. A cloud request made meanwhile is refused
// with a failure message and no start, and is logged once as a warning. It leaves the guard set.
// After release the CSV export succeeds, and the next request runs normally.
TEST_F(Export, OnlyOneExportRunsAtATime) {
  Gate writing;
  Gate release;
  csv_.whileWriting = [&] {
    writing.Open();
    release.Wait();
  };
  rig_.dc->ExportData("CSV", "Week", helpers::kZeroTime);
  ASSERT_TRUE(writing.Wait());
  EXPECT_TRUE(rig_.dc->Exporting());
  rig_.dc->ExportData("Cloud", "Day", helpers::kZeroTime);
  EXPECT_EQ(rig_.PumpEvents(2),
            (std::vector<std::string>{"start CSV Week", "failure Cloud Day Export In Progress"}));
  EXPECT_TRUE(rig_.dc->Exporting());  // the refusal leaves the running export's mark
  EXPECT_TRUE(cloud_.contexts.empty());
  EXPECT_EQ(rig_.Count("warning", "already exporting data, not starting this export attempt"), 1);

  release.Open();
  // Three events in all: the CSV start, the refusal and the CSV success.
  EXPECT_EQ(rig_.PumpEvents(3).back(), "success CSV Week 3");
  ASSERT_TRUE(rig_.WaitIdle());

  // The next request starts a new export.
  csv_.whileWriting = {};
  rig_.dc->ExportData("Cloud", "Day", helpers::kZeroTime);
  // Five events: the three above plus the cloud start and success.
  EXPECT_EQ(rig_.PumpEvents(5).back(), "success Cloud Day 3");
}

// Close stops an export blocked in the store's read and joins it. The blocked read ends only
// through the query's stop token, because the predicate never holds. Nothing is replaced and no
// new file appears. A request after Close starts no thread and leaves the guard clear, so the
// writer still has only one context.
TEST_F(Export, CloseStopsARunningExportAndNoneStartsAfterIt) {
  Gate reading;
  rig_.storage.beforeRows = [&](const halStorage::SensorLogQuery& q) {
    reading.Open();
    // The store's read ends when its stop token fires.
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // The wait returns only once q.Stop is requested, which Close does.
    cv.wait(lock, q.Stop, [] { return false; });
  };
  rig_.dc->ExportData("CSV", "Week", helpers::kZeroTime);
  ASSERT_TRUE(reading.Wait());
  EXPECT_EQ(rig_.dc->Close(), helpers::Error{});
  EXPECT_FALSE(rig_.dc->Exporting());
  EXPECT_TRUE(files().contains("Kestle_OLD_20240101-0000.csv"));  // nothing replaced
  EXPECT_FALSE(files().contains("Kestle_KB123_new.csv"));

  rig_.dc->ExportData("CSV", "Week", helpers::kZeroTime);
  EXPECT_FALSE(rig_.dc->Exporting());
  EXPECT_EQ(csv_.contexts.size(), 1u);
}

TEST(CleanOutOldExportFiles, RemovesTheMatchingFilesAndLeftTemporariesButTheKeptOne) {
  const testsupport::TempDir tmp("dataControl");
  const fs::path dir = tmp.Path();
  // Removed: the two other CSV exports and the cut CSV temporary with its leading dot. Kept: the
  // named file, the cloud export, the lower-case prefix (matching is case-sensitive), the
  // temporary without a leading dot, the cut cloud temporary and a directory named like an export.
  for (const char* name :
       {"Kestle_A.csv", "Kestle_B.csv", "Kestle_keep.csv", "Kestle_A.sync", "kestle_lower.csv",
        "Kestle_A.csv.tmp", ".Kestle_cut.csv.tmp", ".Kestle_cut.sync.tmp"}) {
    touch(dir / name);
  }
  fs::create_directory(dir / "Kestle_dir.csv");
  testsupport::MemorySink sink;
  testsupport::FakeClock clock;
  logging::Logger logger(sink.sink(), clock);
  cleanOutOldExportFiles(logger, dir.string(), ".csv", (dir / "Kestle_keep.csv").string());
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) {
    left.insert(e.path().filename().string());
  }
  EXPECT_EQ(left,
            (std::set<std::string>{"Kestle_keep.csv", "Kestle_A.sync", "kestle_lower.csv",
                                   "Kestle_A.csv.tmp", "Kestle_dir.csv", ".Kestle_cut.sync.tmp"}));
  // A missing folder matches nothing.
  cleanOutOldExportFiles(logger, (dir / "missing").string(), ".csv");
  // Neither call logged anything: no removal failed and the missing folder was skipped silently.
  EXPECT_TRUE(sink.Lines().empty());
}

}  // namespace
}  // namespace dataControl
