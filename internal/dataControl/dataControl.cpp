/*
 * Turns sensor snapshots into stored sensor-log rows and analogue-output passes, and delivers
 * export messages. Each Update pass reads the logging settings on the first pass with an open
 * store, spots a new snapshot by its concentration update time, and on a crossed logging boundary
 * writes per-channel means. The logging settings and boundary pair sit under logMu_ and are shared
 * with setting-change notices arriving on other threads. Export messages queued by export threads
 * go to the registered receiver one per pass, only while the store is open.
 */
#include "internal/dataControl/dataControl.hpp"

#include "internal/common/timeHelpers.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace dataControl {

namespace keys = tpconfig::keys;

namespace {

using Int128 = __int128;

// Clamps a 128-bit product into the int64 range: 1000000000000 hours is 3.6e24 ns, beyond the
// int64 maximum of about 9.2e18, so it becomes that maximum.
constexpr std::int64_t saturated(Int128 v) {
  constexpr Int128 kMin = std::numeric_limits<std::int64_t>::min();
  constexpr Int128 kMax = std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(v < kMin ? kMin : (v > kMax ? kMax : v));
}

// The window of the logged means.
constexpr helpers::Duration kLogAverageWindow = std::chrono::seconds(60);

bool isLoggingKey(std::string_view key) {
  return key == keys::kLogFreq || key == keys::kLogRepeat || key == keys::kLoggingOn ||
         key == keys::kLogStopTime || key == keys::kLogStartTime;
}

bool isAnalogueKey(std::string_view key) {
  return key == keys::kAnalog0VLevel || key == keys::kAnalog5VLevel ||
         key == keys::kAnalogChannel || key == keys::kAnalogEnabled;
}

}  // namespace

std::string_view String(exportEvent e) {
  static constexpr std::array<std::string_view, 3> kTexts{"start", "success", "failure"};
  return helpers::TableText(kTexts, e, "exportEvent?");
}

// --- The logging schedule ------------------------------------------------------------------

helpers::Duration getLogFrquency(std::string_view text) {
  const std::vector<std::string_view> parts = helpers::Split(text, " ");

  // The default unit is a minute, so "m", "min" and any unknown word keep it: "15 min" gives 15 ×
  // 60e9 ns.
  std::int64_t unit = std::chrono::nanoseconds(std::chrono::minutes(1)).count();
  if (parts.size() >= 2) {
    const std::string word = helpers::ToLower(parts[1]);
    if (word == "h" || word == "hr" || word == "hrs" || word == "hour" || word == "hours") {
      unit = std::chrono::nanoseconds(std::chrono::hours(1)).count();
    } else if (word == "s" || word == "sec" || word == "secs") {
      unit = std::chrono::nanoseconds(std::chrono::seconds(1)).count();
    }
  }

  std::int64_t count = 1;
  // A count that fails to parse stays 1, so "x hr" gives one hour.
  if (auto parsed = helpers::Atoi(parts[0])) {
    count = *parsed;
  }
  // A count too large for the unit is held at the ends of the duration's range.
  return helpers::Duration{saturated(Int128{count} * unit)};
}

helpers::Time truncateToInterval(helpers::Time t, helpers::Duration interval) {
  return common::TruncateToPeriod(t, interval);
}

bool checkLogBoundary(helpers::Time now, helpers::Duration interval, helpers::Time& last,
                      helpers::Time& next) {
  return common::CheckPeriodicBoundary(now, interval, last, next);
}

// --- Construction ------------------------------------------------------------------------

DataControl::DataControl(dbg::Logger& logger, configer& config, sensorer& sensor,
                         halStorager& storage, sensorStater& stats,
                         kestleSerialNumber& serialNumbers, analogOutputer& dac, Options options)
    : logger_(logger),
      config_(config),
      sensor_(sensor),
      halStorage_(storage),
      sensStats_(stats),
      kestleSerNums_(serialNumbers),
      dac_(dac),
      clock_(options.clock),
      csvWriter_(std::move(options.csvWriter)),
      cloudWriter_(std::move(options.cloudWriter)) {
  // Notices can arrive from this point on, before any setting has been read, so readUserSettings
  // must cope with running on a writer's thread at any time.
  config_.RegisterUserSettingChange(this);
}

std::unique_ptr<DataControl> DataControl::New(dbg::Logger& logger, configer& config,
                                              sensorer& sensor, halStorager& storage,
                                              sensorStater& stats,
                                              kestleSerialNumber& serialNumbers,
                                              analogOutputer& dac, Options options) {
  return std::make_unique<DataControl>(logger, config, sensor, storage, stats, serialNumbers, dac,
                                       std::move(options));
}

DataControl::~DataControl() {
  (void)Close();
}

void DataControl::InitsComplete() {
  processSensDataForAnalogOut(analogPass::WithoutSnapshot);
}

void DataControl::RegisterExportEventActions(tpdataControl::ExportActions* actions) {
  // Atomic because handleExportMessage loads the pointer on the main loop while registration may
  // happen on another thread.
  exportActions_.store(actions);
}

// --- The main-loop pass ------------------------------------------------------------------

void DataControl::Update() {
  bool storeOpen = !halStorage_.DatabaseOk(false);
  // The flag makes this read happen once; later changes reach the cache through
  // UserSettingChanged.
  if (storeOpen && databaseFirstReady_) {
    databaseFirstReady_ = false;
    readUserSettings();
  }

  const tpsensor::SensorReadData snapshot = sensor_.UpdatedData();
  // Only a changed ConcUpdateTime counts as new, so a repeated snapshot with the same time neither
  // logs nor drives the output.
  if (snapshot.ConcUpdateTime != lastConcUpdateTime_) {
    lastConcUpdateTime_ = snapshot.ConcUpdateTime;
    // The pass may reopen the store, so its result replaces storeOpen and the export step below
    // can run in this same pass.
    storeOpen = processNewSensorData(snapshot, storeOpen);
  }
  if (!storeOpen) {
    return;  // nothing else runs while the database is not open
  }

  // At most one message per pass; the rest wait in the bounded queue.
  if (auto msg = exportEvents_.TryPop()) {
    handleExportMessage(*msg);
  }
}

void DataControl::handleExportMessage(const chanExport& msg) {
  tpdataControl::ExportActions* actions = exportActions_.load();
  // Without a receiver the message is dropped after the warning.
  if (actions == nullptr) {
    logger_.Warning("DataControl: no receiver for the export message", msg.event, msg.format,
                    msg.interval);
    return;
  }
  switch (msg.event) {
    case exportEvent::Start:
      actions->OnStart(msg.format, msg.interval);
      break;
    case exportEvent::Success:
      actions->OnSuccess(msg.format, msg.interval, msg.logsExported);
      break;
    case exportEvent::Failure:
      actions->OnFailure(msg.format, msg.interval, msg.errorMessage);
      break;
  }
}

void DataControl::readUserSettings() {
  // Logging is on only for the exact text "On"; any other value turns it off.
  const bool enabled = config_.UserConfigStr(keys::kLoggingOn) == "On";
  const helpers::Duration interval = getLogFrquency(config_.UserConfigStr(keys::kLogFreq));
  const helpers::Time now = clock_.Now();
  // The configuration and clock are read before the lock is taken, so logMu_ is never held across
  // calls out.
  std::lock_guard lock(logMu_);
  settingsCache_.sensorLoggingEnabled = enabled;
  settingsCache_.logInterval = interval;
  nextLogTimeUtc_ = common::NextPeriodBoundary(now, interval);
}

bool DataControl::processNewSensorData(const tpsensor::SensorReadData& snapshot, bool storeOpen) {
  const helpers::Time now = clock_.Now();
  bool crossed = false;
  bool enabled = false;
  helpers::Time stamp;
  {
    // The boundary check and copies are made under the lock, and the store and stats calls below
    // run on these copies without it.
    std::lock_guard lock(logMu_);
    crossed = checkLogBoundary(now, settingsCache_.logInterval, lastLogTimeUtc_, nextLogTimeUtc_);
    enabled = settingsCache_.sensorLoggingEnabled;
    stamp = lastLogTimeUtc_;
  }

  if (!storeOpen) {
    // A logging pass asks the store to open again (it logs the failure once itself); a pass
    // that opens it goes on as any other.
    if (!crossed || halStorage_.Reopen()) {
      return false;
    }
    if (databaseFirstReady_) {
      // The stored logging settings can be read now; this pass is a logging pass under them.
      databaseFirstReady_ = false;
      readUserSettings();
      std::lock_guard lock(logMu_);
      // The boundary was checked against the cached interval; after the fresh read the stamp is
      // re-derived from the stored interval, e.g. 15 minutes at 10:07 stamps the rows 10:00.
      lastLogTimeUtc_ = truncateToInterval(now, settingsCache_.logInterval);
      enabled = settingsCache_.sensorLoggingEnabled;
      stamp = lastLogTimeUtc_;
    }
  }

  if (crossed) {
    if (snapshot.Err) {
      // initialSensorError_ true means no error is being reported, so a run of failing snapshots
      // logs once and the first good one after it logs "Restored"; a good first snapshot logs
      // nothing.
      if (initialSensorError_) {
        initialSensorError_ = false;
        logger_.Error("DataControl: Sensor error:", snapshot.Err);
      }
    } else {
      if (!initialSensorError_) {
        initialSensorError_ = true;
        logger_.Info("DataControl: Sensor Restored");
      }
      if (enabled) {
        // A copy is edited so the snapshot handed to the analogue output keeps its raw values;
        // each row's value and status become the channel's 60-second mean and combined status.
        std::vector<tpsensor::Channel> rows = snapshot.Data;
        for (tpsensor::Channel& row : rows) {
          const sensorStats::ChannelStats stats =
              sensStats_.CurrentStats(row.Name, kLogAverageWindow);
          row.Value = stats.Stats.Average;
          row.Status = stats.Stats.Status;
        }
        // A failed write is logged and not retried; the boundary has already moved on.
        if (auto err = halStorage_.LogSensorData(stamp, rows)) {
          logger_.Error("data control failed to log data,", err);
        }
      }
    }
  }

  // The output runs for every new snapshot, whether or not a boundary was crossed or logging is
  // enabled; reaching here means the store is open.
  processSensDataForAnalogOut(analogPass::Given, &snapshot);
  return true;
}

void DataControl::UserSettingChanged(const std::string& key) {
  // Keys of neither group are ignored.
  if (isLoggingKey(key)) {
    readUserSettings();
  } else if (isAnalogueKey(key)) {
    processSensDataForAnalogOut(analogPass::Kept);
  }
}

// --- Storage handed through --------------------------------------------------------------

helpers::Error DataControl::ClearData(tphalStorage::ClearDataType kind) {
  return halStorage_.ClearData(kind);
}

helpers::Result<std::string> DataControl::SettingsValue(const std::string& key) {
  return halStorage_.SettingsValue(key);
}

helpers::Error DataControl::SetSettingsValue(const std::string& key, const std::string& value) {
  return halStorage_.SetSettingsValue(key, value);
}

helpers::Error DataControl::LogUserActivity(const std::string& userID,
                                            tphalStorage::DBActivityType activity,
                                            const std::string& data) {
  return halStorage_.LogUserActivity(userID, activity, data);
}

helpers::Result<std::vector<tphalStorage::DBSensorLogRecord>> DataControl::SensorLogs(
    helpers::Time from, helpers::Time to, int maxRows) {
  return halStorage_.SensorLogs(from, to, maxRows);
}

}  // namespace dataControl
