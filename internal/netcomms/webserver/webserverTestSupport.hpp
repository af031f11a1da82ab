// Test support of the set-up web server: fakes of every collaborator, and a clock whose
// sleeps wait for the test. All are safe from the server's threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/debug/dbg/logger.hpp"
#include "internal/netcomms/webserver/webserver.hpp"
#include "internal/platform/clock.hpp"

namespace webserver::testing {

class FakeConfig final : public configer {
 public:
  std::atomic<int> Port{0};
  std::string SupportDir;

  tpconfig::NetworkConfig NetworkSettings() override {
    tpconfig::NetworkConfig n;
    n.WebServerPortNum = Port;
    return n;
  }
  helpers::Error SetUserConfigStr(const std::string& key, const std::string& value) override {
    std::lock_guard lock(m_);
    settings_.emplace_back(key, value);
    return {};
  }
  tpconfig::SupportConfig SupportSettings() override { return {SupportDir}; }

  std::vector<std::pair<std::string, std::string>> Settings() const {
    std::lock_guard lock(m_);
    return settings_;
  }

 private:
  mutable std::mutex m_;
  std::vector<std::pair<std::string, std::string>> settings_;
};

// Refuses what the Wi-Fi object refuses: an SSID of 0 or more than 32 bytes or with CR, LF
// or NUL, a passphrase of fewer than 8 or more than 63 bytes.
class FakeWifi final : public wifier {
 public:
  struct Call {
    std::string SSID;
    std::string Passphrase;
    bool Reconfigure = false;
  };

  void SetScan(helpers::Result<std::vector<std::string>> scan) {
    std::lock_guard lock(m_);
    scan_ = std::move(scan);
  }
  std::vector<Call> Calls() const {
    std::lock_guard lock(m_);
    return calls_;
  }

  // Scans wait from now on until ReleaseScans; WaitForScan waits (a few seconds at most)
  // until one is waiting.
  void HoldScans() {
    std::lock_guard lock(m_);
    hold_ = true;
  }
  void ReleaseScans() {
    std::lock_guard lock(m_);
    hold_ = false;
    cv_.notify_all();
  }
  bool WaitForScan() {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [this] { return waiting_ > 0; });
  }

  helpers::Result<std::vector<std::string>> SSIDList() override {
    std::unique_lock lock(m_);
    ++waiting_;
    cv_.notify_all();
    cv_.wait(lock, [this] { return !hold_; });
    --waiting_;
    return scan_;
  }
  helpers::Error SetWifiCredentials(const std::string& ssid, const std::string& passphrase,
                                    bool reconfigure) override {
    std::lock_guard lock(m_);
    calls_.push_back({ssid, passphrase, reconfigure});
    if (ssid.empty() || ssid.size() > 32 ||
        ssid.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
      return helpers::Error::New("invalid ssid");
    }
    if (passphrase.size() < 8 || passphrase.size() > 63) {
      return helpers::Error::New("invalid password length");
    }
    return {};
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool hold_ = false;
  int waiting_ = 0;
  helpers::Result<std::vector<std::string>> scan_ = std::vector<std::string>{};
  std::vector<Call> calls_;
};

// Net comms: a reset stops the server it is given, as the real one does.
class FakeNet final : public networker {
 public:
  std::atomic<WebServer*> Server{nullptr};
  std::atomic<int> Resets{0};

  std::pair<std::string, helpers::Error> ResetAllAccessPtServices() override {
    helpers::Error err;
    if (WebServer* s = Server.load()) {
      err = s->Stop();
    }
    {
      std::lock_guard lock(m_);
      stopErrors_.push_back(err);
    }
    ++Resets;
    return {"", err};
  }
  std::vector<helpers::Error> StopErrors() const {
    std::lock_guard lock(m_);
    return stopErrors_;
  }

 private:
  mutable std::mutex m_;
  std::vector<helpers::Error> stopErrors_;
};

class FakeTimezone final : public timezone {
 public:
  std::vector<std::string> TimezoneNames() override {
    return {"UTC", "Europe/Berlin", "America/New_York", "Asia/Tokyo"};
  }
  helpers::Error SetTimezone(const std::string& name) override {
    std::lock_guard lock(m_);
    set_.push_back(name);
    return {};
  }
  std::vector<std::string> Set() const {
    std::lock_guard lock(m_);
    return set_;
  }

 private:
  mutable std::mutex m_;
  std::vector<std::string> set_;
};

class FakeDisplay final : public Displayer {
 public:
  void CloseConfirmDialog(const std::string& id) override {
    std::lock_guard lock(m_);
    closed_.push_back(id);
  }
  void WifiCredentialsChanged() override { ++CredentialsChanged; }

  std::vector<std::string> Closed() const {
    std::lock_guard lock(m_);
    return closed_;
  }
  std::atomic<int> CredentialsChanged{0};

 private:
  mutable std::mutex m_;
  std::vector<std::string> closed_;
};

// Real time, except that SleepFor waits until the test opens the gate (or stop is
// requested), whatever the duration.
class GateClock final : public platform::Clock {
 public:
  platform::SteadyTime Steady() const override { return std::chrono::steady_clock::now(); }
  helpers::Time Now() const override { return std::chrono::system_clock::now(); }
  bool SleepFor(std::chrono::nanoseconds, std::stop_token stop = {}) override {
    std::unique_lock lock(m_);
    ++sleepers_;
    cv_.notify_all();
    cv_.wait(lock, stop, [this] { return open_; });
    --sleepers_;
    cv_.notify_all();
    return !stop.stop_requested();
  }

  void Open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  int Sleepers() const {
    std::lock_guard lock(m_);
    return sleepers_;
  }
  // Waits (a few seconds at most) until n callers sleep; false when they never did.
  bool WaitForSleepers(int n) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return sleepers_ == n; });
  }

 private:
  mutable std::mutex m_;
  std::condition_variable_any cv_;
  int sleepers_ = 0;
  bool open_ = false;
};

}  // namespace webserver::testing
