// Stand-ins for the packages data control talks to, shared by its tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "internal/dataControl/dataControl.hpp"
#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace dataControl::testing {

using namespace std::chrono_literals;

// 2024-05-01 00:00:00 UTC.
inline const helpers::Time kDay{std::chrono::seconds{1'714'521'600}};

// The instant at the given time of kDay, e.g. at(10, 15, 0) + 500ms.
inline helpers::Time at(int h, int m, int s) {
  // The parts are added as plain durations and are not range-checked, so at(25, 0, 0) falls one
  // hour into the next day.
  return kDay + std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(s);
}

// Answers configuration queries from in-memory maps guarded by one mutex, so the code under test
// may read from other threads while a test changes values.
class FakeConfig final : public configer {
 public:
  std::string UserConfigStr(const std::string& key) override {
    std::lock_guard lock(m_);
    const auto it = user.find(key);
    // An unknown key gives an empty string.
    return it != user.end() ? it->second : std::string();
  }
  helpers::Result<std::string> RawConfigStrWithDBKey(const std::string& key,
                                                     const std::string& storeKey) override {
    std::lock_guard lock(m_);
    // The lookup order is: an injected error for the store key first, then a raw value by store
    // key, then the user value by key, and finally "0". For example, with SetRaw("s", "5") and
    // Set("k", "7"), the call ("k", "s") returns "5"; without the raw entry it returns "7".
    if (const auto it = rawErrors.find(storeKey); it != rawErrors.end()) {
      return helpers::Fail(it->second);
    }
    if (const auto it = raw.find(storeKey); it != raw.end()) {
      return it->second;
    }
    const auto it = user.find(key);
    return it != user.end() ? it->second : std::string("0");
  }
  void RegisterUserSettingChange(tpconfig::UserSettingChanger* listener) override {
    std::lock_guard lock(m_);
    // Listeners are stored without ownership and are never removed, so each one must stay alive
    // for as long as Change may be called.
    listeners.push_back(listener);
  }
  tpconfig::SensorConfig SensorSettings() const override {
    std::lock_guard lock(m_);
    return sensor;
  }
  tpconfig::UpgradeConfig UpgradeSettings() const override {
    std::lock_guard lock(m_);
    return upgrade;
  }

  void Set(const std::string& key, const std::string& value) {
    std::lock_guard lock(m_);
    user[key] = value;
  }
  void SetRaw(const std::string& storeKey, const std::string& value) {
    std::lock_guard lock(m_);
    raw[storeKey] = value;
  }
  // Sets the setting and tells the listeners, as the configuration does.
  void Change(const std::string& key, const std::string& value) {
    Set(key, value);
    // The list is copied under the lock and the lock is released before calling out. A listener
    // that reads the configuration back takes m_ again, and on this non-recursive mutex that would
    // deadlock.
    std::vector<tpconfig::UserSettingChanger*> copy;
    {
      std::lock_guard lock(m_);
      copy = listeners;
    }
    for (auto* l : copy) {
      l->UserSettingChanged(key);
    }
  }

  // Declared mutable so that the const getters can lock it.
  mutable std::mutex m_;
  std::map<std::string, std::string> user;
  std::map<std::string, std::string> raw;  // by store key
  std::map<std::string, helpers::Error> rawErrors;
  std::vector<tpconfig::UserSettingChanger*> listeners;
  tpconfig::SensorConfig sensor;
  tpconfig::UpgradeConfig upgrade;
};

class FakeSensor final : public sensorer {
 public:
  tpsensor::SensorReadData UpdatedData() override {
    std::lock_guard lock(m_);
    // Counts every poll, so a test can check how often data control read the sensor.
    ++calls;
    return snapshot;
  }
  void Set(tpsensor::SensorReadData s) {
    std::lock_guard lock(m_);
    snapshot = std::move(s);
  }
  // A new concentration: the same channels with a new update time.
  void NewConcentration(helpers::Time t) {
    std::lock_guard lock(m_);
    // Only the concentration time moves; the channels and the other fields keep their values.
    snapshot.ConcUpdateTime = t;
  }

  std::mutex m_;
  tpsensor::SensorReadData snapshot;
  int calls = 0;
};

class FakeStats final : public sensorStater {
 public:
  sensorStats::ChannelStats CurrentStats(std::string_view name,
                                         helpers::Duration interval) override {
    std::lock_guard lock(m_);
    // Every requested interval is kept in call order, including those for unknown channels, which
    // get default-constructed stats.
    intervals.push_back(interval);
    const auto it = stats.find(std::string(name));
    return it != stats.end() ? it->second : sensorStats::ChannelStats{};
  }

  std::mutex m_;
  std::map<std::string, sensorStats::ChannelStats> stats;
  std::vector<helpers::Duration> intervals;
};

class FakeSerial final : public kestleSerialNumber {
 public:
  std::string Box() const override { return box; }
  std::string box = "KB123";
};

class FakeDAC final : public analogOutputer {
 public:
  helpers::Error SetExtAnalogue5VLevel(int mV) override {
    std::lock_guard lock(m_);
    // The level is recorded even when fail is set, and the same error is returned on every call.
    writes.push_back(mV);
    return fail;
  }
  std::vector<int> Writes() {
    std::lock_guard lock(m_);
    return writes;
  }

  std::mutex m_;
  std::vector<int> writes;
  helpers::Error fail;
};

// One logging pass as the store received it.
struct LoggedPass {
  helpers::Time t;
  std::vector<tpsensor::Channel> channels;
};

class FakeStorage final : public halStorager {
 public:
  helpers::Error DatabaseOk(bool) override {
    // Reads open without taking m_, which is why open is atomic.
    return open ? helpers::Error{} : helpers::Error::New("nil database");
  }
  // Opens the store unless reopenErr is set.
  helpers::Error Reopen() override {
    std::lock_guard lock(m_);
    // Counted even when the reopen fails; on failure open keeps its previous value.
    ++reopens;
    if (!reopenErr) {
      open = true;
    }
    return reopenErr;
  }
  helpers::Error LogSensorData(helpers::Time t,
                               const std::vector<tpsensor::Channel>& channels) override {
    std::lock_guard lock(m_);
    // The pass is recorded even when logErr is returned.
    passes.push_back({t, channels});
    return logErr;
  }
  helpers::Result<halStorage::SensorLogStats> ForEachSensorLog(
      const halStorage::SensorLogQuery& q,
      const halStorage::Storage::SensorLogVisitor& fn) override {
    // The rows are copied under the lock, so the visitor and beforeRows run without holding m_ and
    // may call back into the fake.
    std::vector<tphalStorage::DBSensorLogRecord> copy;
    {
      std::lock_guard lock(m_);
      queries.push_back(q);
      copy = rows;
    }
    if (beforeRows) {
      // Runs after the query is recorded and before readErr is read, so a hook can hold the export
      // thread on a Gate or set readErr for this same call.
      beforeRows(q);
    }
    if (readErr) {
      return helpers::Fail(readErr);
    }
    halStorage::SensorLogStats stats;
    for (auto& row : copy) {
      // Cancellation is checked before each row. With no rows the stop request is never seen, and
      // the call succeeds with Rows at 0.
      if (q.Stop.stop_requested()) {
        return helpers::Fail(halStorage::ErrReadCancelled);
      }
      // The row is counted before the visitor decides, so a visitor that stops on the second of
      // five rows leaves Rows at 2.
      ++stats.Rows;
      if (!fn(row)) {
        break;
      }
    }
    return stats;
  }
  helpers::Error ClearData(tphalStorage::ClearDataType) override { return {}; }
  helpers::Result<std::string> SettingsValue(const std::string&) override { return ""; }
  helpers::Error SetSettingsValue(const std::string&, const std::string&) override { return {}; }
  helpers::Error LogUserActivity(const std::string&, tphalStorage::DBActivityType,
                                 const std::string&) override {
    return {};
  }
  helpers::Result<std::vector<tphalStorage::DBSensorLogRecord>> SensorLogs(helpers::Time,
                                                                           helpers::Time,
                                                                           int) override {
    // Returns every stored row whatever the range and limit.
    return rows;
  }

  // Returns a copy, so the test can inspect it while the export thread keeps logging.
  std::vector<LoggedPass> Passes() {
    std::lock_guard lock(m_);
    return passes;
  }

  std::mutex m_;
  std::atomic<bool> open{true};
  int reopens = 0;           // guarded by m_
  helpers::Error reopenErr;  // guarded by m_
  helpers::Error logErr;
  std::vector<LoggedPass> passes;
  std::vector<tphalStorage::DBSensorLogRecord> rows;
  std::vector<halStorage::SensorLogQuery> queries;
  helpers::Error readErr;
  std::function<void(const halStorage::SensorLogQuery&)> beforeRows;  // on the export thread
};

// Records the events as texts: "start CSV day", "success CSV day 3",
// "failure CSV day <message>", "analog".
class RecordingActions final : public tpdataControl::ExportActions {
 public:
  void OnStart(const std::string& format, const std::string& interval) override {
    add(helpers::NewString("start", format, interval));
  }
  void OnSuccess(const std::string& format, const std::string& interval,
                 int logsExported) override {
    add(helpers::NewString("success", format, interval, logsExported));
  }
  void OnFailure(const std::string& format, const std::string& interval,
                 const std::string& errorMessage) override {
    add(helpers::NewString("failure", format, interval, errorMessage));
  }
  void OnAnalogOutChange() override {
    std::lock_guard lock(m_);
    ++analogChanges;
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(m_);
    return events;
  }
  int AnalogChanges() {
    std::lock_guard lock(m_);
    return analogChanges;
  }

 private:
  void add(std::string e) {
    std::lock_guard lock(m_);
    events.push_back(std::move(e));
  }

  std::mutex m_;
  std::vector<std::string> events;
  int analogChanges = 0;
};

// A gate a test opens for a waiting thread.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard lock(m_);
      // The flag is set under the lock before notifying, so a waiter that has checked the flag but
      // not yet slept cannot miss the wake-up.
      open_ = true;
    }
    cv_.notify_all();
  }
  // Waits until opened; false after the time-out.
  bool Wait(std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(m_);
    // The predicate form absorbs spurious wake-ups. If Open came first, or is called again, the
    // gate stays open and Wait returns true at once.
    return cv_.wait_for(lock, timeout, [&] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

inline tpsensor::Channel channel(std::string name, float value,
                                 sensorhead::SensorStatus status = {}) {
  tpsensor::Channel ch;
  ch.Name = name;
  // The display name is always derived from the raw name, so a test can tell which of the two an
  // export used.
  ch.DisplayName = name + " shown";
  ch.Type = tpsensor::SensorType::Gas;
  ch.Value = value;
  ch.Status = status;
  return ch;
}

// Each letter sets one status flag; repeated letters change nothing and unknown letters are
// ignored. For example, status("fw") marks the sensor as failed and warming up.
inline sensorhead::SensorStatus status(std::string_view letters) {
  sensorhead::SensorStatus s;
  for (char c : letters) {
    switch (c) {
      case 'f':
        s.IsSensorFailed = true;
        break;
      case 'a':
        s.IsSensorAging = true;
        break;
      case 'w':
        s.IsWarmingUp = true;
        break;
      case 'z':
        s.IsZeroCalibration = true;
        break;
      case 'c':
        s.IsCalibration = true;
        break;
      case 's':
        s.IsStandby = true;
        break;
      default:
        break;
    }
  }
  return s;
}

// Data control over the stand-ins, with a fake clock and a memory log.
class Rig {
 public:
  // Empty writers stand for the program's own.
  explicit Rig(helpers::Time now = at(10, 0, 0), exportWriter csv = {}, exportWriter cloud = {})
      : clock(now), logger(sink.sink(), clock) {
    // At DEBUG level the debug lines also reach the memory sink, so Count can see them.
    logger.SetLevel(logging::LogLevel::DEBUG);
    logger.SetConditional("a");
    // Data control receives references to the members declared above it, which are constructed
    // before the constructor body runs.
    dc = DataControl::New(logger, config, sensor, storage, stats, serial, dac,
                          DataControl::Options{.clock = clock,
                                               .csvWriter = csv ? csv : exportCSV,
                                               .cloudWriter = cloud ? cloud : exportCloud});
    // Events are delivered only after this registration; data control does not deliver any from
    // its own construction.
    dc->RegisterExportEventActions(&actions);
  }

  // Lines at the given level containing the text ("error", "info", ...).
  int Count(std::string_view level, std::string_view text) const {
    int n = 0;
    for (const auto& line : sink.Messages()) {
      // The level must open the line, while the text may appear anywhere. For example,
      // Count("error", "reopen") counts lines that start with "level=error" and contain "reopen".
      if (line.find("level=" + std::string(level)) == 0 && line.find(text) != std::string::npos) {
        ++n;
      }
    }
    return n;
  }

  // Runs main-loop passes until the receiver has seen n export events (at most 10 s).
  std::vector<std::string> PumpEvents(std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (actions.Events().size() < n && std::chrono::steady_clock::now() < deadline) {
      // Events reach the receiver only through main-loop passes, so polling the count alone would
      // never see them grow.
      dc->Update();
      std::this_thread::sleep_for(1ms);
    }
    // At the deadline it returns whatever was seen, so the caller's comparison shows which events
    // are missing.
    return actions.Events();
  }

  // Waits (at most 10 s) for the running export thread to end.
  bool WaitIdle() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (dc->Exporting() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    // False when an export is still running after ten seconds.
    return !dc->Exporting();
  }

  // The clock, the sink and the logger come first because the logger is built from the sink and
  // the clock.
  platform::FakeClock clock;
  logging::MemorySink sink;
  logging::Logger logger;
  FakeConfig config;
  FakeSensor sensor;
  FakeStorage storage;
  FakeStats stats;
  FakeSerial serial;
  FakeDAC dac;
  RecordingActions actions;
  // Declared last, so it is destroyed first, before the fakes it refers to.
  std::unique_ptr<DataControl> dc;
};

}  // namespace dataControl::testing
