// The export of the sensor log to the USB stick, on a thread of its own.
#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>

#include "internal/dataControl/dataControl.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/osError.hpp"

namespace dataControl {

namespace fs = std::filesystem;

namespace {

// How long a refused request waits for room in the export queue.
constexpr std::chrono::seconds kRefusalWait{1};

}  // namespace

// Removes every non-directory entry directly in folder named prefix + anything + extension, or "."
// + prefix + anything + extension + ".tmp", except the one whose file name equals keep's. It never
// descends into subfolders. A missing or unreadable folder is a silent no-op, and a failed removal
// is logged while the loop goes on.
void cleanOutOldExportFiles(dbg::Logger& logger, const std::string& folder,
                            std::string_view extension, const std::string& keep) {
  // Only the file name of keep is compared, so keep may be a full path; an empty keep spares
  // nothing.
  const std::string keepName = keep.empty() ? std::string() : fs::path(keep).filename().string();
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    return;  // no folder: nothing matches
  }
  constexpr std::string_view kPrefix = "Kestle_";
  // The temporary file of an export cut short (power lost mid-write) goes as well.
  const std::string tempPrefix = std::string(".").append(kPrefix);
  const std::string tempSuffix = std::string(extension) + ".tmp";
  // The length check makes the prefix and suffix fit side by side without sharing characters.
  auto matches = [](const std::string& name, std::string_view prefix, std::string_view suffix) {
    return name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) &&
           name.ends_with(suffix);
  };
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!(matches(name, kPrefix, extension) || matches(name, tempPrefix, tempSuffix)) ||
        name == keepName) {
      continue;
    }
    std::error_code isDir;
    // If the type cannot be read, is_directory reports false and the entry is still tried for
    // removal.
    if (entry.is_directory(isDir)) {
      continue;
    }
    const std::string path = (fs::path(folder) / name).string();
    std::error_code removeErr;
    // remove returns false with no error when the file is already gone; only a real error is
    // logged.
    if (!fs::remove(path, removeErr) && removeErr) {
      logger.Error("cleanOutOldFiles failed to delete file",
                   "\"" + path + "\":", removeErr.message());
    }
  }
}

// Returns the queue's Push result; runExport gives up when its Start message is not queued.
bool DataControl::sendExportEvent(chanExport msg, std::stop_token stop) {
  return exportEvents_.Push(std::move(msg), std::move(stop));
}

// Requests are refused in order: an empty format, then an export already running (the atomic
// guard), then a closed instance. Only when all pass is a new export thread started. The guard is
// cleared by the thread as its last step, or here when no thread starts.
void DataControl::ExportData(const std::string& format, const std::string& interval,
                             helpers::Time from) {
  // The caller is the UI thread: a refusal waits for room a bounded time only, since
  // the main loop drains nothing while the database is closed.
  auto refuse = [&](std::string_view why) {
    // The wait is bounded by kRefusalWait and ends early when Close fires closing_.
    const bool queued = exportEvents_.PushFor(chanExport{.event = exportEvent::Failure,
                                                         .format = format,
                                                         .interval = interval,
                                                         .errorMessage = std::string(why)},
                                              kRefusalWait, closing_.get_token());
    if (!queued) {
      logger_.Warning("export message queue full, dropping the failure", format, interval, why);
    }
  };
  if (format.empty()) {
    logger_.Warning("format", format, "not handled!?");
    refuse(kUnhandledFormat);
    return;
  }
  bool idle = false;
  // Only one caller can swap the guard from false to true, so two concurrent requests never both
  // start.
  if (!isExporting_.compare_exchange_strong(idle, true)) {
    logger_.Warning("already exporting data, not starting this export attempt");
    refuse(kExportInProgress);
    return;
  }

  // Held against Close, so no thread is started after Close has taken the running one.
  std::lock_guard lock(threadMu_);
  if (closed_) {
    // A closed instance releases the guard and queues no message.
    isExporting_ = false;
    logger_.Warning("data control closed, not starting the export of", format);
    return;
  }
  if (exportThread_.joinable()) {
    exportThread_.join();  // the previous export has ended: it cleared the guard
  }
  try {
    // format, interval and from are copied into the thread, since the caller's references end with
    // this call.
    exportThread_ = std::jthread([this, format, interval, from](std::stop_token stop) {
      try {
        runExport(stop, format, interval, from);
      } catch (const std::exception& e) {
        logger_.Error("error exporting logs", format, interval, e.what());
        sendExportEvent(chanExport{.event = exportEvent::Failure,
                                   .format = format,
                                   .interval = interval,
                                   .errorMessage = e.what()},
                        stop);
      }
      // Cleared after every message, so a new request is refused until this export has fully
      // reported.
      isExporting_ = false;
    });
  } catch (const std::system_error& e) {
    isExporting_ = false;
    logger_.Error("error exporting logs", format, interval, e.what());
    refuse(e.what());
  }
}

void DataControl::runExport(std::stop_token stop, const std::string& format,
                            const std::string& interval, helpers::Time from) {
  if (!sendExportEvent(
          chanExport{.event = exportEvent::Start, .format = format, .interval = interval}, stop)) {
    return;
  }

  auto fail = [&](const helpers::Error& err) {
    sendExportEvent(chanExport{.event = exportEvent::Failure,
                               .format = format,
                               .interval = interval,
                               .errorMessage = err.Message()},
                    stop);
  };

  // Format names match exactly, so "csv" falls to the unhandled branch.
  const exportWriter* writer = nullptr;
  std::string_view extension;
  if (format == tpdataControl::kFormatCloud) {
    writer = &cloudWriter_;
    extension = ".sync";
  } else if (format == tpdataControl::kFormatCSV) {
    writer = &csvWriter_;
    extension = ".csv";
  } else {
    const helpers::Error err = helpers::Error::New("unhandled export format?");
    logger_.Error("error exporting logs", format, interval, err);
    fail(err);
    return;
  }

  exportFileContext ctx;
  ctx.stop = stop;
  ctx.logger = &logger_;
  ctx.folder = platform::DevicePath(config_.UpgradeSettings().MassStorageDir);
  // A folder holding a NUL byte is refused before any file is written or removed.
  if (const helpers::Error err = helpers::RefuseNul("export folder", ctx.folder)) {
    logger_.Error("error exporting logs", err);
    fail(err);
    return;
  }
  ctx.serial = kestleSerNums_.Box();
  ctx.now = clock_.Now();
  ctx.specs = config_.SensorSettings().Specs;

  // The rows are streamed from the store to the writer, never all held at once.
  int rowsRead = 0;
  helpers::Error readErr;
  // Each call resets the count and the error, so a writer that reads more than once reports only
  // its last read.
  const exportRowSource rows = [&](const exportRowVisitor& visit) -> helpers::Error {
    rowsRead = 0;
    readErr = {};
    bool stopped = false;
    // A negative MaxRows of -kMaxExportRows asks for the newest rows, delivered oldest first.
    const halStorage::SensorLogQuery q{.From = from, .MaxRows = -kMaxExportRows, .Stop = stop};
    auto read = halStorage_.ForEachSensorLog(q, [&](tphalStorage::DBSensorLogRecord& row) {
      // A stop between rows ends the read; even if the store then reports success, the read
      // returns a wrapped ErrReadCancelled.
      if (stop.stop_requested()) {
        stopped = true;
        return false;
      }
      ++rowsRead;
      return visit(row);
    });
    if (!read) {
      readErr = read.error();
    } else if (stopped) {
      readErr =
          helpers::Wrapf(halStorage::ErrReadCancelled, "error reading rows from sensorlog DB");
    }
    return readErr;
  };

  exportFileResult result;
  // An empty writer function gives an error rather than a call.
  if (*writer) {
    result = (*writer)(ctx, rows);
  } else {
    result.err = helpers::Errorf("no {} writer", format);
  }

  // Checked before the writer's error, so the store's own message is sent rather than the writer's
  // wrap of it.
  if (readErr) {
    logger_.Error("error exporting logs: " + readErr.Message());
    fail(readErr);
    return;
  }
  if (result.err) {
    logger_.Error("error exporting logs", format, interval, result.err);
    fail(result.err);
    return;
  }
  // Only a complete new file replaces the earlier exports of its format.
  cleanOutOldExportFiles(logger_, ctx.folder, extension, result.path);
  logger_.Info("export to", format, "success:", rowsRead, "records");
  // The success message carries the new file's path and the number of rows read.
  sendExportEvent(chanExport{.event = exportEvent::Success,
                             .format = format,
                             .interval = interval,
                             .fileName = result.path,
                             .logsExported = rowsRead},
                  stop);
}

// Marks the instance closed and takes the running thread under the lock, so ExportData can neither
// start nor join one afterwards. Firing closing_ ends any refusal still waiting for queue room.
// The taken thread is stopped and joined outside the lock. The result is always an empty error.
helpers::Error DataControl::Close() {
  std::jthread running;
  {
    std::lock_guard lock(threadMu_);
    closed_ = true;
    running = std::move(exportThread_);
  }
  closing_.request_stop();
  if (running.joinable()) {
    running.request_stop();
    running.join();
  }
  return {};
}

}  // namespace dataControl
