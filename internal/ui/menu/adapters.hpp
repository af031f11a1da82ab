// Binds the real objects to the menu's service interfaces: the configuration
// (config::Config), data control (dataControl::DataControl), the buzzer (sound::Sound), the
// sensor manager (sensor::Sensor), the serial numbers (serialnum::SerialNumber), and the
// Wi-Fi station and net comms once they exist.
//
// Each adapter holds a reference to its object, which must outlive it, and forwards every
// call unchanged on the caller's thread; the object's own thread rules apply. Templates, so
// that this package does not depend on the objects' packages: the builder instantiates them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/ui/menu/services.hpp"

namespace menu {

// Any provider with the configuration's methods (config::Config) as Configer. Not final: a
// builder may route some calls elsewhere (the setting listener onto the UI thread).
template <typename C>
class ConfigerFor : public Configer {
 public:
  explicit ConfigerFor(C& c) : c_(c) {}
  tpconfig::AQIConfig AQISettings() const override { return c_.AQISettings(); }
  void AddMenuDefaultValue(const std::string& key, const std::string& value) override {
    c_.AddMenuDefaultValue(key, value);
  }
  void ClearMenuDynOptions() override { c_.ClearMenuDynOptions(); }
  helpers::Error ClearNonDBSettings(bool resetSystem) override {
    return c_.ClearNonDBSettings(resetSystem);
  }
  tpmenu::PageItemCfg* FindConfigMenuItemForPurpose(std::string_view purpose) override {
    return c_.FindConfigMenuItemForPurpose(purpose);
  }
  std::string LocaliseNum(const std::string& text) override { return c_.LocaliseNum(text); }
  tpconfig::MenuConfig& MenuSettings() override { return c_.MenuSettings(); }
  tpconfig::NetworkConfig NetworkSettings() const override { return c_.NetworkSettings(); }
  tpmenu::SettingOptInfo RawConfigOptions(const std::string& key) const override {
    return c_.RawConfigOptions(key);
  }
  void RegisterSensorValMenuOptions(tpconfig::SensorValMenuOptioner* options) override {
    c_.RegisterSensorValMenuOptions(options);
  }
  void RegisterUserSettingChange(tpconfig::UserSettingChanger* listener) override {
    c_.RegisterUserSettingChange(listener);
  }
  tpconfig::SensorConfig SensorSettings() const override { return c_.SensorSettings(); }
  bool SetMenuItemBuilder(std::string_view purpose,
                          std::shared_ptr<tpmenu::Builder> builder) override {
    return c_.SetMenuItemBuilder(purpose, std::move(builder));
  }
  void SetUserConfigOptions(const std::string& key, tpmenu::SettingOptInfo info) override {
    c_.SetUserConfigOptions(key, std::move(info));
  }
  helpers::Error SetUserConfigStr(const std::string& key, const std::string& value) override {
    return c_.SetUserConfigStr(key, value);
  }
  void UpdateAllConfig() override { c_.UpdateAllConfig(); }
  std::string UserConfigStr(const std::string& key) override { return c_.UserConfigStr(key); }

 private:
  C& c_;
};

// Any object with ClearData, ExportData, LogUserActivity, SetSettingsValue and
// SettingsValue (dataControl::DataControl) as DataController.
template <typename D>
class DataControllerFor final : public DataController {
 public:
  explicit DataControllerFor(D& d) : d_(d) {}
  helpers::Error ClearData(tphalStorage::ClearDataType kind) override { return d_.ClearData(kind); }
  void ExportData(const std::string& format, const std::string& interval,
                  helpers::Time from) override {
    d_.ExportData(format, interval, from);
  }
  helpers::Error LogUserActivity(const std::string& userID, tphalStorage::DBActivityType activity,
                                 const std::string& data) override {
    return d_.LogUserActivity(userID, activity, data);
  }
  helpers::Error SetSettingsValue(const std::string& key, const std::string& value) override {
    return d_.SetSettingsValue(key, value);
  }
  helpers::Result<std::string> SettingsValue(const std::string& key) override {
    return d_.SettingsValue(key);
  }

 private:
  D& d_;
};

// Any object with AlarmBeep and ExecButtonPressClick (sound::Sound) as Sounder.
template <typename S>
class SounderFor final : public Sounder {
 public:
  explicit SounderFor(S& s) : s_(s) {}
  void AlarmBeep(unsigned level) override { s_.AlarmBeep(level); }
  void ExecButtonPressClick(int volume, bool held) override {
    s_.ExecButtonPressClick(volume, held);
  }

 private:
  S& s_;
};

// Any object with SetDesiredFanSpeed (sensor::Sensor) as SensorProvider.
template <typename S>
class SensorProviderFor final : public SensorProvider {
 public:
  explicit SensorProviderFor(S& s) : s_(s) {}
  void SetDesiredFanSpeed(unsigned speedHz, bool save) override {
    s_.SetDesiredFanSpeed(speedHz, save);
  }

 private:
  S& s_;
};

// Any object with Box() (serialnum::SerialNumber) as serialNumer.
template <typename S>
class SerialNumerFor final : public serialNumer {
 public:
  explicit SerialNumerFor(S& s) : s_(s) {}
  std::string Box() override { return std::string(s_.Box()); }

 private:
  S& s_;
};

// Any Wi-Fi station with the operations of wifier as wifier. Its NetworkList may answer
// wifi::Network or any record with SSID, SigLevel and Connected; the records are copied
// field by field.
template <typename W>
class WifierFor final : public wifier {
 public:
  explicit WifierFor(W& w) : w_(w) {}
  helpers::Error ClearWifiCredentials(bool reconfigure) override {
    return w_.ClearWifiCredentials(reconfigure);
  }
  bool CredentialsDefined() override { return w_.CredentialsDefined(); }
  helpers::Error EnableAccessPoint(const std::string& ssid, const std::string& passphrase,
                                   const std::string& ip, const std::string& mask) override {
    return w_.EnableAccessPoint(ssid, passphrase, ip, mask);
  }
  helpers::Result<std::vector<wifi::Network>> NetworkList() override {
    auto list = w_.NetworkList();
    if (!list) {
      return helpers::Fail(list.error());
    }
    std::vector<wifi::Network> out;
    out.reserve(list->size());
    for (const auto& n : *list) {
      out.push_back(wifi::Network{.SSID = n.SSID,
                                  .SigLevel = static_cast<int>(n.SigLevel),
                                  .Connected = static_cast<bool>(n.Connected)});
    }
    return out;
  }
  helpers::Error Off() override { return w_.Off(); }
  helpers::Error On() override { return w_.On(); }
  helpers::Error SetWifiCredentials(const std::string& ssid, const std::string& passphrase,
                                    bool reconfigure) override {
    return w_.SetWifiCredentials(ssid, passphrase, reconfigure);
  }

 private:
  W& w_;
};

// Any net-comms object with the operations of networker as networker.
template <typename N>
class NetworkerFor final : public networker {
 public:
  explicit NetworkerFor(N& n) : n_(n) {}
  std::pair<std::string, helpers::Error> ResetAllAccessPtServices() override {
    auto [label, err] = n_.ResetAllAccessPtServices();
    return {std::string(label), err};
  }
  helpers::Error StartDHCPServer() override { return n_.StartDHCPServer(); }
  void StartWebServer() override { n_.StartWebServer(); }
  helpers::Error StopDHCPClient() override { return n_.StopDHCPClient(); }

 private:
  N& n_;
};

}  // namespace menu
