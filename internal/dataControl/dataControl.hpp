// Data control: the main-loop participant that turns measurements into stored data and
// stored data into files.
//
// On every pass it looks for a new sensor snapshot. When the wall clock has crossed the next
// logging boundary it writes one sensor-log row per channel (the channel's one-minute mean
// and the status flags of that minute combined), and every new snapshot drives the 0-5 V
// analogue output. On request of the menu it exports the sensor log to the USB stick on a
// thread of its own (CSV or cloud file) and reports the start and the outcome back through a
// queue that Update drains, one message per pass. It also hands the menu a few storage
// operations (clear, settings, activity rows).
//
// Threads:
//  - Update, the logging passes and the export messages run on the main loop;
//  - UserSettingChanged runs on the thread that wrote the setting;
//  - ExportData runs on the menu's thread (the UI thread); each export on its own thread,
//    stopped and joined by Close;
//  - analogue-output passes run on the main loop, at InitsComplete and on setting writers'
//    threads; they never overlap, and AnalogOutputError always sees one consistent result.
// No lock of this object is held while another package is called.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/dataControl/exportFiles.hpp"
#include "internal/dataControl/interfaces.hpp"
#include "internal/dataControl/tpdataControl/tpdataControl.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/hal/halStorage/halStorage.hpp"
#include "internal/hal/halStorage/tphalStorage/tphalStorage.hpp"
#include "internal/platform/clock.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "vorrel/helpers/boundedQueue.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace dataControl {

// --- Export messages -----------------------------------------------------------------------

// The kind of an export message.
enum class exportEvent : int {
  Start = 0,
  Success = 1,
  Failure = 2,
};

// "start", "success", "failure"; "exportEvent?" for any other value.
std::string_view String(exportEvent e);

// One message from an export to the main loop.
struct chanExport {
  exportEvent event = exportEvent::Start;
  std::string format{};
  std::string interval{};
  std::string fileName{};      // the written file's full path (success); not passed on
  int logsExported = 0;        // the number of sensor-log rows read (success)
  std::string errorMessage{};  // (failure)
};

// The export messages waiting for the main loop.
inline constexpr std::size_t kExportQueueSize = 10;
// The most rows one export reads: the newest ones at or after its start time.
inline constexpr int kMaxExportRows = halStorage::kMaxSensorLogRows;

// Failure texts of the export messages.
inline constexpr std::string_view kUnhandledFormat = "Unhandled format";
inline constexpr std::string_view kExportInProgress = "Export In Progress";

// Writes one export file (exportCSV, exportCloud, or a stand-in in tests).
using exportWriter =
    std::function<exportFileResult(const exportFileContext& ctx, const exportRowSource& rows)>;

// --- The logging schedule ------------------------------------------------------------------

// The logging interval of a "dLogFreq" text: a count, a blank and a unit ("15 min", "1 hr",
// "30 secs"). The unit is any of h hr hrs hour hours, m min mins, s sec secs in any case;
// anything else, also a missing unit, is a minute. A count that is not a whole number is 1.
// Nothing bounds the result: a count of 0 or less gives an interval of 0 or less.
helpers::Duration getLogFrquency(std::string_view text);

// t rounded down to a whole number of intervals counted from 0001-01-01 00:00:00 UTC, so
// intervals that divide a day fall on UTC clock boundaries (15 minutes: :00, :15, :30, :45).
// An interval of 0 or less leaves t as it is. Results beyond the range of helpers::Time are
// held at its ends.
helpers::Time truncateToInterval(helpers::Time t, helpers::Duration interval);

// One check of the logging boundary at `now`, moving the pair of boundaries:
//  - now not after `last` (the clock went back): last = now rounded down to the interval,
//    next = last + interval; false;
//  - now after `next`: the same; true (a boundary was crossed);
//  - otherwise nothing changes; false.
bool checkLogBoundary(helpers::Time now, helpers::Duration interval, helpers::Time& last,
                      helpers::Time& next);

// Removes the files "Kestle_*<extension>" of the folder (never `keep`, a file name or a
// path whose file name is compared). A failure is logged and the next file is tried.
void cleanOutOldExportFiles(dbg::Logger& logger, const std::string& folder,
                            std::string_view extension, const std::string& keep = {});

// --- Data control --------------------------------------------------------------------------

// What DataControl takes besides the views.
struct DataControlOptions {
  // Wall time of the logging boundaries and of the analogue-output error log.
  const platform::Clock& clock = platform::DefaultClock();
  // The two export files; tests put stand-ins here.
  exportWriter csvWriter = exportCSV;
  exportWriter cloudWriter = exportCloud;
};

class DataControl final : public tpconfig::UserSettingChanger {
 public:
  using Options = DataControlOptions;

  // Stores the views, creates the export queue and registers itself with the
  // configuration as a setting-change listener (so it must outlive the configuration's
  // notices). Nothing is read yet.
  DataControl(dbg::Logger& logger, configer& config, sensorer& sensor, halStorager& storage,
              sensorStater& stats, kestleSerialNumber& serialNumbers, analogOutputer& dac,
              Options options);
  DataControl(dbg::Logger& logger, configer& config, sensorer& sensor, halStorager& storage,
              sensorStater& stats, kestleSerialNumber& serialNumbers, analogOutputer& dac)
      : DataControl(logger, config, sensor, storage, stats, serialNumbers, dac, Options{}) {}
  static std::unique_ptr<DataControl> New(dbg::Logger& logger, configer& config, sensorer& sensor,
                                          halStorager& storage, sensorStater& stats,
                                          kestleSerialNumber& serialNumbers, analogOutputer& dac,
                                          Options options = {});
  // Stops and joins a running export.
  ~DataControl() override;
  DataControl(const DataControl&) = delete;
  DataControl& operator=(const DataControl&) = delete;

  // One analogue-output pass without a snapshot, after every package is built.
  void InitsComplete();
  // Stores the receiver of the export and analogue-output events (the display registers
  // itself while it is built).
  void RegisterExportEventActions(tpdataControl::ExportActions* actions);

  // One main-loop pass: the logging settings on the first pass with an open database, a new
  // snapshot's logging pass and analogue output, and at most one export message handed to
  // the receiver. While the database is not open only the logging schedule runs: each
  // logging pass asks the store to open again, and the pass that opens it goes on as any
  // other (its rows are written, stamped with its boundary); nothing else runs and nothing
  // is logged here (the store logs its first failure and its recovery).
  void Update();
  // Stops a running export (its file is not renamed into place) and waits for its thread;
  // no export starts afterwards. Runs before the store closes. No error.
  helpers::Error Close();

  // The change notice of a user setting: the logging keys re-read the logging settings,
  // the analogue-output keys run an output pass with the kept snapshot.
  void UserSettingChanged(const std::string& key) override;

  // Starts an export of the sensor log rows at or after `from` (zero: all) in the format
  // "CSV" or "Cloud"; interval names the period in the messages. Returns at once: the
  // outcome comes back as messages through Update. Refused ("Unhandled format") for an
  // empty format and ("Export In Progress") while another export runs.
  void ExportData(const std::string& format, const std::string& interval, helpers::Time from);

  // Handed through to the store unchanged.
  helpers::Error ClearData(tphalStorage::ClearDataType kind);
  helpers::Result<std::string> SettingsValue(const std::string& key);
  helpers::Error SetSettingsValue(const std::string& key, const std::string& value);
  helpers::Error LogUserActivity(const std::string& userID, tphalStorage::DBActivityType activity,
                                 const std::string& data);
  helpers::Result<std::vector<tphalStorage::DBSensorLogRecord>> SensorLogs(helpers::Time from,
                                                                           helpers::Time to,
                                                                           int maxRows);

  // The analogue output's last result.
  tpdataControl::AnalogOutputResult AnalogOutputError() const;

  // True while an export thread runs.
  bool Exporting() const { return isExporting_.load(); }

 private:
  // What one analogue-output pass found (before the output level is chosen).
  struct analogEvaluation {
    helpers::Error err{};
    std::string chanRawName{};  // the channel followed (no error)
    float value = 0;            // its concentration (no error)
    std::string channelSetting{};
    double milliVolts = 0;  // the unclamped level (no error)
    bool disabled = false;  // "dAnalogEnabled" reads "Disabled"
  };

  void readUserSettings();
  // Returns whether the store is open after the pass (storeOpen: it was before).
  bool processNewSensorData(const tpsensor::SensorReadData& snapshot, bool storeOpen);
  void handleExportMessage(const chanExport& msg);

  // Export thread.
  void runExport(std::stop_token stop, const std::string& format, const std::string& interval,
                 helpers::Time from);
  // Queues a message, waiting for room until stop; false when stopped first.
  bool sendExportEvent(chanExport msg, std::stop_token stop);

  // Analogue output (analogOutput.cpp).
  enum class analogPass {
    WithoutSnapshot,  // at InitsComplete
    Given,            // a new snapshot, kept for later passes
    Kept,             // the snapshot kept by the last pass (a setting changed)
  };
  void processSensDataForAnalogOut(analogPass kind,
                                   const tpsensor::SensorReadData* snapshot = nullptr);
  analogEvaluation evaluateAnalogOut(const tpsensor::SensorReadData* snapshot);
  void updateAnalogOutput(const analogEvaluation& eval);

  dbg::Logger& logger_;
  configer& config_;
  sensorer& sensor_;
  halStorager& halStorage_;
  sensorStater& sensStats_;
  kestleSerialNumber& kestleSerNums_;
  analogOutputer& dac_;
  const platform::Clock& clock_;
  exportWriter csvWriter_;
  exportWriter cloudWriter_;

  // Main loop only.
  bool databaseFirstReady_ = true;
  bool initialSensorError_ = true;
  helpers::Time lastConcUpdateTime_{};

  // The logging settings and boundaries: written by setting changes, read by the main loop.
  mutable std::mutex logMu_;
  helpers::Time lastLogTimeUtc_{};  // guarded by logMu_
  helpers::Time nextLogTimeUtc_{};  // guarded by logMu_
  struct {
    bool sensorLoggingEnabled = false;
    helpers::Duration logInterval{std::chrono::minutes(1)};
  } settingsCache_;  // guarded by logMu_

  std::atomic<tpdataControl::ExportActions*> exportActions_{nullptr};
  helpers::BoundedQueue<chanExport> exportEvents_{kExportQueueSize};

  // One export at a time: set by ExportData when it starts a thread, cleared by the thread
  // as it ends.
  std::atomic<bool> isExporting_{false};
  std::stop_source closing_;  // requested by Close: refused requests stop waiting for room
  std::mutex threadMu_;       // guards exportThread_ and closed_
  std::jthread exportThread_;
  bool closed_ = false;

  // The analogue output. Passes are serialised without holding a lock across calls out:
  // a pass asked for while one runs is taken on by the running one.
  mutable std::mutex aoMu_;  // guards everything below
  tpsensor::SensorReadData lastSensorDataForAnalogOutput_{};
  bool passWithoutSnapshot_ = false;  // the pending pass has no snapshot
  bool passPending_ = false;
  bool passRunning_ = false;
  std::string lastMonitoredChanRawName_{};
  float lastAnalogOutSensValue_ = 0;
  int lastAnalogOutVoltage_ = -1;
  tpdataControl::AnalogVoutState lastAnalogVoutState_ = tpdataControl::AnalogVoutState::InRange;
  helpers::Error lastAnalogOutError_{};
  helpers::Time lastAnalogOutErrorTime_{};
  // The text of the evaluation error last stored (empty: none); lastAnalogOutError_ may be
  // a DAC failure met while it stood.
  std::string chainErrorText_{};
  bool dacFault_ = false;  // lastAnalogOutError_ is a DAC failure
  std::string dacErrorText_{};
  helpers::Time dacErrorTime_{};
};

}  // namespace dataControl
