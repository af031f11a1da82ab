// The two export files written on the export thread: the CSV file and the compressed cloud
// file. Both stream the sensor log from a row source, so an export never holds the whole log.
#pragma once

#include <functional>
#include <stop_token>
#include <string>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/hal/halStorage/tphalStorage/tphalStorage.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace dataControl {

// Receives one row (oldest first); returns false to end the reading early.
using exportRowVisitor = std::function<bool(const tphalStorage::DBSensorLogRecord& row)>;
// Hands every row, oldest first, to the visitor until it returns false, and gives the error
// that ended the reading (none when all rows were handed over or the visitor stopped it).
using exportRowSource = std::function<helpers::Error(const exportRowVisitor& visit)>;

// What an export file takes from the rest of the program.
struct exportFileContext {
  std::stop_token stop{};         // cancels the export between two rows
  dbg::Logger* logger = nullptr;  // never null when an export runs
  std::string folder{};           // the USB stick's folder
  std::string serial{};           // the box serial
  helpers::Time now{};            // the time put into the file name (shown in local time)
  tpconfig::SensorSpecs specs{};  // raw channel name -> its sensor-table row (units, decimals)
};

// The outcome of one export file: the full path of the file (known, and given, also with
// most errors) and the error.
struct exportFileResult {
  std::string path{};
  helpers::Error err{};
};

// The error of an export ended by its stop token ("context canceled"); recognised with
// helpers::Is.
extern const helpers::Error ErrExportCancelled;

// Writes the CSV export "Kestle_<serial>_<yyyymmdd-hhmm>.csv" into the folder. The file is
// written under a temporary name in the same folder and renamed to its final name only when
// it was written, flushed and synced whole: a failed export leaves no partial file under the
// final name. The temporary name (".Kestle_<...>.csv.tmp") never matches "Kestle_*.csv".
// Errors (each also logged with the prefix `writing csv to "<path>":`): the file system's
// ("open|write|fsync|close <temporary path>: <cause>", "rename <from> <to>: <cause>"), the
// row source's own error, ErrExportCancelled.
exportFileResult exportCSV(const exportFileContext& ctx, const exportRowSource& rows);

// Writes the cloud export "Kestle_<serial>_<yyyymmdd-hhmm>.sync" the same way. Errors (not
// logged): "error creating cloud file: <cause>" when the file cannot be created, "error
// exporting cloud file: <cause>" while the document is written (also around the row
// source's error and ErrExportCancelled), the file system's error as it is when the file
// cannot be completed.
exportFileResult exportCloud(const exportFileContext& ctx, const exportRowSource& rows);

}  // namespace dataControl
