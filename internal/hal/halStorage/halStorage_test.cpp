// The store's life cycle and connection health: opening, a full disk, a moved file, busy, closing.
#include "internal/hal/halStorage/halStorage.hpp"

#include <sqlite3.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "internal/hal/halStorage/storageTestFixture.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace halStorage {
namespace {

using namespace halStorage::testing;
using tphalStorage::ClearDataType;
using tphalStorage::DBActivityType;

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
      // Cut at the NUL, the text would name the existing folder's file "x.sl3".
      {(dir_ / "x.sl3").string() + std::string("\0.old", 5),
       "opening the db: open " +
           helpers::Quote((dir_ / "x.sl3").string() + std::string("\0.old", 5)) +
           ": holds a NUL byte"},
  };
  for (const auto& c : cases) {
    cfg_.db.DBFileLocation = c.location;
    Storage& s = make();
    EXPECT_EQ(s.Init().Message(), c.error) << c.location;
    EXPECT_EQ(s.DatabaseOk(false), ErrNilDatabase);
    EXPECT_EQ(s.SettingsValue("k").error(), ErrNilDatabase);
    EXPECT_EQ(s.LogUserActivity("", DBActivityType::PowerUp, ""), ErrNilDatabase);
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.sl3"));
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

// --- A full disk ---------------------------------------------------------------------------

// A disk that fills up: the writes fail with an error, the program goes on, and the rows
// already stored are all still there. The child process gets a file-size limit (the
// signal it would raise is ignored, so writes past it fail with EFBIG).
TEST_F(StorageTest, AFullDiskFailsTheWritesAndKeepsWhatIsStored) {
  ASSERT_FALSE(open().LogSensorData(kT0, pass(6)));
  ASSERT_FALSE(store_->Close());
  store_.reset();
  const auto limit = static_cast<rlim_t>(fs::file_size(dbPath()) + 256 * 1024);
  // The child opens the store itself: a database connection must not cross a fork.
  const std::string report = testsupport::RunInChild([&] {
    std::string problems;
    auto want = [&](bool ok, std::string_view what) {
      if (!ok) problems.append(what).append("; ");
    };
    testsupport::LimitFileSize(limit);
    Storage& s = open();
    helpers::Error failed;
    int passes = 0;
    for (; passes < 10000 && !failed; ++passes) {
      failed = s.LogSensorData(kT0 + std::chrono::minutes(passes + 1), pass(6));
    }
    // A clear error, and the next write fails the same way; nothing crashes.
    want(failed && failed.Message().starts_with("saving sensor data to DB: "),
         "a clear error: " + failed.Message());
    want(static_cast<bool>(s.SetSettingsValue("dLogTag", std::string(300000, 'x'))),
         "the next write fails too");
    want(passes > 1, "passes were written before the disk filled");
    return problems;
  });
  EXPECT_EQ(report, "");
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
      if (!ok) problems.append(what).append("; ");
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
      for (int read = 0; read < 50; ++read) {
        want(!s.SettingsValue("dLogFreq"), "no setting while closed");
      }
    }
    want(loggedCount("level=error") == 2, "the opening and the closed store, once each");
    want(loggedCount("level=error msg=halStorage, database not open: nil database") == 1,
         "the closed store is told once");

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

// --- A file that left its path -------------------------------------------------------------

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

// A store that cannot open is asked many times a second (every settings read of the
// screens): it says so once for the whole closed run, whoever asks, and once more when it
// opens. Closed again later, it says so once again.
TEST_F(StorageTest, AClosedStoreSaysSoOncePerClosedRun) {
  const fs::path folder = dir_ / "user";
  cfg_.db.DBFileLocation = (folder / "lumbra.sl3").string();
  Storage& s = make();
  ASSERT_TRUE(s.Init());  // no folder: the file cannot be opened
  auto askMany = [&] {
    for (int i = 0; i < 100; ++i) {
      (void)s.DatabaseOk(true);
      (void)s.SettingsValue("dLogFreq");
      (void)s.SetSettingsValue("dLogFreq", "1 min");
      (void)s.LogUserActivity("", DBActivityType::Scrn, "Home");
      (void)s.LogSensorData(kT0, pass(2));
      (void)s.SensorLogs({}, {}, 0);
      (void)s.Reopen();
    }
  };
  const std::string notice = "level=error msg=halStorage, database not open: nil database";
  askMany();
  EXPECT_EQ(loggedCount(notice), 1);
  // Init's failure and the notice; the failed openings after Init are not logged again.
  EXPECT_EQ(loggedCount("level=error"), 2);

  fs::create_directories(folder);
  EXPECT_FALSE(s.Reopen());
  EXPECT_EQ(loggedCount("level=info msg=halStorage, database open again: "), 1);
  ASSERT_FALSE(s.SetSettingsValue("dLogFreq", "1 min"));
  ASSERT_EQ(s.SettingsValue("dLogFreq").value_or(""), "1 min");

  // The folder goes: the next write finds the file gone and cannot open it again.
  fs::remove_all(folder);
  EXPECT_TRUE(helpers::Is(s.LogSensorData(kT0, pass(2)), ErrNilDatabase));
  askMany();
  EXPECT_EQ(loggedCount(notice), 2);
  fs::create_directories(folder);
  EXPECT_FALSE(s.Reopen());
  EXPECT_EQ(loggedCount("level=info msg=halStorage, database open again: "), 2);
  EXPECT_EQ(loggedCount(notice), 2);
}

// --- Busy ----------------------------------------------------------------------------------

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

// --- Closing -------------------------------------------------------------------------------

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
