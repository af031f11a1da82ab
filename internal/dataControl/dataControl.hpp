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
#include "internal/debug/dbg/logger.hpp"
#include "internal/hal/halDAC/halDAC.hpp"
#include "internal/hal/halStorage/halStorage.hpp"
#include "internal/hal/halStorage/tphalStorage/tphalStorage.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "internal/sensor/sensorStats/channelStats.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "vorrel/helpers/boundedQueue.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace dataControl {

// --- What data control needs of the other packages -----------------------------------------

// The configuration.
class configer {
 public:
  virtual ~configer() = default;
  virtual std::string UserConfigStr(const std::string& key) = 0;
  // The value of a setting stored under another key (the per-channel analogue levels).
  virtual helpers::Result<std::string> RawConfigStrWithDBKey(const std::string& key,
                                                             const std::string& storeKey) = 0;
  virtual void RegisterUserSettingChange(tpconfig::UserSettingChanger* listener) = 0;
  virtual tpconfig::SensorConfig SensorSettings() const = 0;
  virtual tpconfig::UpgradeConfig UpgradeSettings() const = 0;
};

// The sensor manager: the current snapshot (without consuming its change flags).
class sensorer {
 public:
  virtual ~sensorer() = default;
  virtual tpsensor::SensorReadData UpdatedData() = 0;
};

// The rolling statistics of the channels.
using sensorStater = sensorStats::Stater;

// The store.
class halStorager {
 public:
  virtual ~halStorager() = default;
  virtual helpers::Error DatabaseOk(bool logIt) = 0;
  // Opens the store again when it is not open (it logs the first failure and the recovery
  // itself). Called at logging passes only.
  virtual helpers::Error Reopen() = 0;
  virtual helpers::Error LogSensorData(helpers::Time t,
                                       const std::vector<tpsensor::Channel>& channels) = 0;
  // Streams the sensor-log rows of the query to fn, oldest first.
  virtual helpers::Result<halStorage::SensorLogStats> ForEachSensorLog(
      const halStorage::SensorLogQuery& q, const halStorage::Storage::SensorLogVisitor& fn) = 0;
  // Handed through for the menu.
  virtual helpers::Error ClearData(tphalStorage::ClearDataType kind) = 0;
  virtual helpers::Result<std::string> SettingsValue(const std::string& key) = 0;
  virtual helpers::Error SetSettingsValue(const std::string& key, const std::string& value) = 0;
  virtual helpers::Error LogUserActivity(const std::string& userID,
                                         tphalStorage::DBActivityType activity,
                                         const std::string& data) = 0;
  virtual helpers::Result<std::vector<tphalStorage::DBSensorLogRecord>> SensorLogs(
      helpers::Time from, helpers::Time to, int maxRows) = 0;
};

// The device's serial numbers: the box serial names the export files.
class kestleSerialNumber {
 public:
  virtual ~kestleSerialNumber() = default;
  virtual std::string Box() const = 0;
};

// The board's DAC behind the analogue output.
class analogOutputer {
 public:
  virtual ~analogOutputer() = default;
  // Sets the output to mV millivolts (0 to 5000).
  virtual helpers::Error SetExtAnalogue5VLevel(int mV) = 0;
};

// The receiver of the export and analogue-output events (the display). Called on the main
// loop.
class ExportActions {
 public:
  virtual ~ExportActions() = default;
  virtual void OnStart(const std::string& format, const std::string& interval) = 0;
  virtual void OnSuccess(const std::string& format, const std::string& interval,
                         int logsExported) = 0;
  virtual void OnFailure(const std::string& format, const std::string& interval,
                         const std::string& errorMessage) = 0;
  virtual void OnAnalogOutChange() = 0;
};

// --- Providers bound to the views ----------------------------------------------------------

// The configuration object as configer.
template <typename C>
class ConfigerFor final : public configer {
 public:
  explicit ConfigerFor(C& c) : c_(c) {}
  std::string UserConfigStr(const std::string& key) override { return c_.UserConfigStr(key); }
  helpers::Result<std::string> RawConfigStrWithDBKey(const std::string& key,
                                                     const std::string& storeKey) override {
    return c_.RawConfigStrWithDBKey(key, storeKey);
  }
  void RegisterUserSettingChange(tpconfig::UserSettingChanger* listener) override {
    c_.RegisterUserSettingChange(listener);
  }
  tpconfig::SensorConfig SensorSettings() const override { return c_.SensorSettings(); }
  tpconfig::UpgradeConfig UpgradeSettings() const override { return c_.UpgradeSettings(); }

 private:
  C& c_;
};

// The sensor manager as sensorer (looks at the snapshot without consuming it).
template <typename S>
class SensorerFor final : public sensorer {
 public:
  explicit SensorerFor(S& s) : s_(s) {}
  tpsensor::SensorReadData UpdatedData() override { return s_.UpdatedData(false).first; }

 private:
  S& s_;
};

// The statistics table as sensorStater.
template <typename S>
using SensorStaterFor = sensorStats::StaterFor<S>;

// The serial numbers as kestleSerialNumber.
template <typename S>
class SerialNumberFor final : public kestleSerialNumber {
 public:
  explicit SerialNumberFor(const S& s) : s_(s) {}
  std::string Box() const override { return s_.Box(); }

 private:
  const S& s_;
};

// The SQLite store as halStorager.
class StorageFor final : public halStorager {
 public:
  explicit StorageFor(halStorage::Storage& s) : s_(s) {}
  helpers::Error DatabaseOk(bool logIt) override { return s_.DatabaseOk(logIt); }
  helpers::Error Reopen() override { return s_.Reopen(); }
  helpers::Error LogSensorData(helpers::Time t,
                               const std::vector<tpsensor::Channel>& channels) override {
    return s_.LogSensorData(t, channels);
  }
  helpers::Result<halStorage::SensorLogStats> ForEachSensorLog(
      const halStorage::SensorLogQuery& q,
      const halStorage::Storage::SensorLogVisitor& fn) override {
    return s_.ForEachSensorLog(q, fn);
  }
  helpers::Error ClearData(tphalStorage::ClearDataType kind) override { return s_.ClearData(kind); }
  helpers::Result<std::string> SettingsValue(const std::string& key) override {
    return s_.SettingsValue(key);
  }
  helpers::Error SetSettingsValue(const std::string& key, const std::string& value) override {
    return s_.SetSettingsValue(key, value);
  }
  helpers::Error LogUserActivity(const std::string& userID, tphalStorage::DBActivityType activity,
                                 const std::string& data) override {
    return s_.LogUserActivity(userID, activity, data);
  }
  helpers::Result<std::vector<tphalStorage::DBSensorLogRecord>> SensorLogs(helpers::Time from,
                                                                           helpers::Time to,
                                                                           int maxRows) override {
    return s_.SensorLogs(from, to, maxRows);
  }

 private:
  halStorage::Storage& s_;
};

// The board's DAC attribute file as analogOutputer.
class DACOutput final : public analogOutputer {
 public:
  explicit DACOutput(std::string dacFile = platform::DevicePath(halDAC::kDACFile))
      : dacFile_(std::move(dacFile)) {}
  helpers::Error SetExtAnalogue5VLevel(int mV) override {
    return halDAC::SetExtAnalogue5VLevel(mV, dacFile_);
  }

 private:
  std::string dacFile_;
};

// --- Types ---------------------------------------------------------------------------------

// Where the analogue output's concentration lies against the user's range.
enum class AnalogVoutState : int {
  InRange = 0,  // within the range (also for every error)
  Below = 1,    // below it: held at 0 mV
  Above = 2,    // above it: held at 5000 mV
};

// "in range", "below", "above"; "AnalogVoutState?" for any other value.
std::string_view String(AnalogVoutState s);

// The analogue output's last result, as the display shows it.
struct AnalogOutputResult {
  std::string ChanRawName{};  // the channel followed; empty with an error
  float Value = 0;            // its concentration
  int MilliVolts = -1;        // the level written; -1 before the first write and after a
                              // failed one
  AnalogVoutState State = AnalogVoutState::InRange;
  helpers::Error Err{};  // none while the output follows a valid concentration
};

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

// The export formats the menu offers.
inline constexpr std::string_view kFormatCSV = "CSV";
inline constexpr std::string_view kFormatCloud = "Cloud";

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
  void RegisterExportEventActions(ExportActions* actions);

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
  AnalogOutputResult AnalogOutputError() const;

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

  std::atomic<ExportActions*> exportActions_{nullptr};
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
  AnalogVoutState lastAnalogVoutState_ = AnalogVoutState::InRange;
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
