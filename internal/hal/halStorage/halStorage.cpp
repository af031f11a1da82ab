// The store's life cycle and the health of its write connection: opening (at Init and again
// later), noticing that the file went away from its path, and closing.
#include "internal/hal/halStorage/halStorage.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "internal/common/timeHelpers.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/osError.hpp"

namespace halStorage {

const helpers::Error ErrDBLock = helpers::Error::New("DB is locked (longlock)");
const helpers::Error ErrNilDatabase = helpers::Error::New("nil database");
const helpers::Error ErrNoRows = helpers::Error::New("sql: no rows in result set");
const helpers::Error ErrInvalidClearType = helpers::Error::New("invalid ClearDB data type");
const helpers::Error ErrReadCancelled = helpers::Error::New("context canceled");

namespace {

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
    } else if (helpers::Error nul = helpers::RefuseNul("open", path)) {
      err = nul;  // SQLite would open the file named by the text before the NUL
    } else {
      path_ = path;
      initRan_ = true;
      closing_ = false;
      err = openWriterLocked();
      openFailureLogged_ = static_cast<bool>(err);  // logged below: Reopen stays quiet
    }
    if (err) {
      logger_.Error("halStorage, error opening the db:", err);
      return helpers::Wrapf(err, "opening the db");
    }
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

helpers::Error Storage::Reopen() {
  std::lock_guard lock(mutex_);
  if (writer_.IsOpen()) {
    return {};
  }
  if (!initRan_ || closing_) {
    return ErrNilDatabase;
  }
  return reopenLocked();
}

helpers::Error Storage::Close() {
  closing_ = true;
  cancelRead_ = true;
  std::lock_guard readLock(readMut_);  // a running export read has stopped
  std::lock_guard lock(mutex_);
  setOpenLocked(false);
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
    // Once for the whole closed run, whoever asks: the settings are read many times a
    // second, and a closed store is often a full disk that the log lands on too.
    std::lock_guard lock(noticeMut_);
    if (!open_ && !closedNoticeLogged_) {
      closedNoticeLogged_ = true;
      logger_.Error("halStorage, database not open:", ErrNilDatabase);
    }
  }
  return ErrNilDatabase;
}

void Storage::setOpenLocked(bool open) {
  std::lock_guard lock(noticeMut_);
  if (open) {
    closedNoticeLogged_ = false;  // the next closed run is told once again
  }
  open_ = open;
}

std::string Storage::stats() const {
  return fmt::format("{{Open:{} WAL:{} Commits:{} Rollbacks:{} Exports:{} ExportRunning:{}}}",
                     open_.load(), wal_.load(), commits_.load(), rollbacks_.load(), exports_.load(),
                     longlockFlag_.load());
}

int Storage::offsetMinutes() const {
  return common::CurrentTimeZoneOffset(clock_) / 60;  // truncated toward zero
}

// --- The write connection ------------------------------------------------------------------

helpers::Error Storage::openWriterLocked() {
  const std::string uri = FileURI(path_);
  std::string mode;
  auto conn = openWriter(uri, busyTimeoutMs_, mode);
  if (!conn) {
    return conn.error();
  }
  // The file the connection has open, by the name it was opened with. SQLite compares that
  // name with its open file too: a file swapped in while it was being opened is refused
  // rather than taken for this one.
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) {
    return helpers::PathError("stat", path_, errno);
  }
  auto moved = conn->FileMoved();
  if (!moved) {
    return moved.error();
  }
  if (*moved) {
    return helpers::Errorf("{} was replaced while it was being opened", path_);
  }
  wal_ = mode == "wal";
  if (!wal_) {
    logger_.Warning("halStorage, write-ahead log not available, journal mode:", mode);
  }
  writer_ = std::move(*conn);
  uri_ = uri;
  fileId_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  setOpenLocked(true);
  return {};
}

helpers::Error Storage::reopenLocked() {
  helpers::Error err = openWriterLocked();
  if (!err) {
    err = createTablesLocked();
    if (err) {
      closeWriterLocked();
    }
  }
  if (err) {
    if (!openFailureLogged_) {
      logger_.Error("halStorage, error opening the db:", err);
      openFailureLogged_ = true;
    }
    return helpers::Join({ErrNilDatabase, helpers::Wrapf(err, "opening the db")});
  }
  openFailureLogged_ = false;
  logger_.Info("halStorage, database open again:", path_);
  return {};
}

helpers::Error Storage::checkFileLocked() {
  struct stat st {};
  helpers::Error gone;
  if (::stat(path_.c_str(), &st) == 0) {
    if (static_cast<std::uint64_t>(st.st_dev) == fileId_.dev &&
        static_cast<std::uint64_t>(st.st_ino) == fileId_.ino) {
      return {};
    }
    gone = helpers::Errorf("{} names another file", path_);
  } else if (errno == ENOENT || errno == ENOTDIR) {
    gone = helpers::PathError("stat", path_, errno);
  } else {
    // Cannot tell (the path cannot be looked up just now): the write goes to the open file.
    return {};
  }
  logger_.Error("halStorage, the database file is gone from its path, opening it again:", gone);
  retireWriterLocked();
  return reopenLocked();
}

void Storage::retireWriterLocked() {
  // The old file is left whole wherever it went: its write-ahead log is folded into it.
  if (auto err = writer_.Exec("PRAGMA wal_checkpoint(TRUNCATE)")) {
    logger_.Warning("halStorage, folding the write-ahead log into the old file:", err);
  }
  closeWriterLocked();
  // SQLite leaves the journal files of a moved database under the old name; the new file
  // at the path must not take them for its own.
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string journal = path_ + suffix;
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT) {
      logger_.Warning("halStorage, removing the old journal file:",
                      helpers::PathError("remove", journal, errno));
    }
  }
}

void Storage::closeWriterLocked() {
  setOpenLocked(false);
  uri_.clear();
  fileId_ = {};
  if (auto err = writer_.Close()) {
    logger_.Error("halStorage, closing the db:", err);
  }
}

}  // namespace halStorage
