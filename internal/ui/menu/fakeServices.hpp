// The menu tests' services besides the display: data control over the configuration's
// store, the buzzer, the sensor manager, Wi-Fi and net comms recording their commands, the
// serial numbers, the configuration's own providers, and the UI thread's queue that the
// worker posts its results to.
//
// The fakes of Wi-Fi and net comms and the queue may be called from the menu's worker; the
// test sets their answers before the menu calls, and what they record is guarded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "internal/config/config.hpp"
#include "internal/testsupport/memoryStore.hpp"
#include "internal/ui/menu/services.hpp"

namespace menu::testing {

// Data control over the configuration's store: the clears empty it.
class FakeDataControl final : public DataController {
 public:
  explicit FakeDataControl(testsupport::MemoryStore& store) : store_(store) {}
  helpers::Error ClearData(tphalStorage::ClearDataType kind) override {
    cleared.push_back(kind);
    if (clearErr) return clearErr;
    if (kind == tphalStorage::ClearDataType::ClearAll ||
        kind == tphalStorage::ClearDataType::ClearSettings) {
      for (const auto& [key, value] : store_.Values()) store_.Erase(key);
    }
    return {};
  }
  void ExportData(const std::string& format, const std::string& interval,
                  helpers::Time from) override {
    exports.push_back({format, interval, from});
  }
  helpers::Error LogUserActivity(const std::string& user, tphalStorage::DBActivityType activity,
                                 const std::string& data) override {
    activities.push_back(user + "|" + std::to_string(static_cast<int>(activity)) + "|" + data);
    return {};
  }
  helpers::Error SetSettingsValue(const std::string& key, const std::string& value) override {
    return store_.SetSettingsValue(key, value);
  }
  helpers::Result<std::string> SettingsValue(const std::string& key) override {
    return store_.SettingsValue(key);
  }

  struct Export {
    std::string format;
    std::string interval;
    helpers::Time from;
  };
  std::vector<tphalStorage::ClearDataType> cleared;
  helpers::Error clearErr;
  std::vector<Export> exports;
  std::vector<std::string> activities;

 private:
  testsupport::MemoryStore& store_;
};

class FakeSound final : public Sounder {
 public:
  void AlarmBeep(unsigned level) override { beeps.push_back(level); }
  void ExecButtonPressClick(int volume, bool held) override { clicks.emplace_back(volume, held); }
  std::vector<unsigned> beeps;
  std::vector<std::pair<int, bool>> clicks;
};

class FakeSensor final : public SensorProvider {
 public:
  void SetDesiredFanSpeed(unsigned speedHz, bool save) override {
    fans.emplace_back(speedHz, save);
  }
  std::vector<std::pair<unsigned, bool>> fans;
};

// The commands of Wi-Fi and net comms in the order they ran (from any thread).
class CommandLog {
 public:
  void Add(std::string c) {
    std::lock_guard lock(m_);
    log_.push_back(std::move(c));
  }
  std::vector<std::string> Get() const {
    std::lock_guard lock(m_);
    return log_;
  }
  void Clear() {
    std::lock_guard lock(m_);
    log_.clear();
  }

 private:
  mutable std::mutex m_;
  std::vector<std::string> log_;
};

// The test sets the answers before the menu calls; the worker only reads them.
class FakeWifi final : public wifier {
 public:
  explicit FakeWifi(CommandLog& log) : log_(log) {}
  helpers::Error ClearWifiCredentials(bool reconfigure) override {
    log_.Add(std::string("ClearWifiCredentials ") + (reconfigure ? "true" : "false"));
    if (!clearErr) credentials = false;
    return clearErr;
  }
  bool CredentialsDefined() override { return credentials; }
  helpers::Error EnableAccessPoint(const std::string& ssid, const std::string& pass,
                                   const std::string& ip, const std::string& mask) override {
    log_.Add("EnableAccessPoint " + ssid + " " + pass + " " + ip + " " + mask);
    return enableErr;
  }
  helpers::Result<std::vector<wifi::Network>> NetworkList() override {
    log_.Add("NetworkList");
    std::lock_guard lock(m_);
    return networks;
  }
  helpers::Error Off() override {
    log_.Add("Off");
    return offErr;
  }
  helpers::Error On() override {
    log_.Add("On");
    if (onSwitchOn) onSwitchOn();
    return onErr;
  }
  helpers::Error SetWifiCredentials(const std::string& ssid, const std::string& pass,
                                    bool reconfigure) override {
    log_.Add("SetWifiCredentials " + ssid + " " + pass + " " + (reconfigure ? "true" : "false"));
    return setErr;
  }
  void SetNetworks(helpers::Result<std::vector<wifi::Network>> list) {
    std::lock_guard lock(m_);
    networks = std::move(list);
  }

  bool credentials = true;
  helpers::Error clearErr, enableErr, offErr, onErr, setErr;
  std::function<void()> onSwitchOn;  // runs inside On (UI-thread calls only)

 private:
  CommandLog& log_;
  std::mutex m_;  // guards networks
  helpers::Result<std::vector<wifi::Network>> networks = std::vector<wifi::Network>{};
};

class FakeNetwork final : public networker {
 public:
  explicit FakeNetwork(CommandLog& log) : log_(log) {}
  std::pair<std::string, helpers::Error> ResetAllAccessPtServices() override {
    log_.Add("ResetAllAccessPtServices");
    return resetResult;
  }
  helpers::Error StartDHCPServer() override {
    log_.Add("StartDHCPServer");
    return startServerErr;
  }
  void StartWebServer() override { log_.Add("StartWebServer"); }
  helpers::Error StopDHCPClient() override {
    log_.Add("StopDHCPClient");
    return stopClientErr;
  }
  std::pair<std::string, helpers::Error> resetResult;
  helpers::Error startServerErr, stopClientErr;

 private:
  CommandLog& log_;
};

class FakeSerial final : public serialNumer {
 public:
  std::string Box() override { return box; }
  std::string box = "KESTLE-0042";
};

// The UI thread's queue: the worker posts results here and the test runs them.
class PostQueue {
 public:
  void Post(std::function<void()> fn) {
    {
      std::lock_guard lock(m_);
      queue_.push_back(std::move(fn));
      ++posted_;
    }
    cv_.notify_all();
  }
  // Waits until `count` results have been posted since the start, then runs what is queued.
  // A result that never comes fails the test (after a generous wait).
  void WaitAndDrain(int count) {
    std::deque<std::function<void()>> ready;
    {
      std::unique_lock lock(m_);
      const bool arrived =
          cv_.wait_for(lock, std::chrono::seconds(30), [&] { return posted_ >= count; });
      EXPECT_TRUE(arrived) << "only " << posted_ << " of " << count << " results posted";
      ready.swap(queue_);
    }
    for (auto& fn : ready) fn();
  }
  int Posted() {
    std::lock_guard lock(m_);
    return posted_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  int posted_ = 0;
};

class FakeTimezone final : public config::timezoneProvider {
 public:
  helpers::Result<std::string> CurrentTimeZoneName() override { return std::string("UTC"); }
};

class FakeHalSystem final : public config::halSystemer {
 public:
  ResetResult SystemConfigReset() override { return {true, {}}; }
};

class FakeWifiConfig final : public tpconfig::Wificonfiger {
 public:
  helpers::Error ClearWifiCredentials(bool) override { return {}; }
};

// A channel of a snapshot: raw name, display name, type and its error.
inline tpsensor::Channel channel(const std::string& name, const std::string& display,
                                 tpsensor::SensorType type, helpers::Error err = {}) {
  tpsensor::Channel c;
  c.Name = name;
  c.DisplayName = display;
  c.Type = type;
  c.Error = err;
  return c;
}

}  // namespace menu::testing
