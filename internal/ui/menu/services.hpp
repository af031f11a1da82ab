// What the settings menu needs of the other packages, as small interfaces of its own: the
// configuration, data control, the buzzer, the sensor manager, the Wi-Fi station, the
// hot-spot services and the serial numbers. adapters.hpp binds the real objects to them.
//
// Threads: every call comes from the UI thread, except the long Wi-Fi and hot-spot jobs,
// which the menu runs on its own worker thread (marked "worker" below); the providers must
// allow those calls from another thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/domain/wifi/wifi.hpp"
#include "internal/hal/halStorage/tphalStorage/tphalStorage.hpp"
#include "internal/ui/menu/tpmenu/tpmenu.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace menu {

// The configuration: the menu table, the option lists and the user settings.
class Configer {
 public:
  virtual ~Configer() = default;
  virtual tpconfig::AQIConfig AQISettings() const = 0;
  virtual void AddMenuDefaultValue(const std::string& key, const std::string& value) = 0;
  // Forgets every option list made at run time.
  virtual void ClearMenuDynOptions() = 0;
  virtual helpers::Error ClearNonDBSettings(bool resetSystem) = 0;
  // The first table row with the purpose, or null. The row stays valid while the
  // configuration lives; the menu changes its display flag in place.
  virtual tpmenu::PageItemCfg* FindConfigMenuItemForPurpose(std::string_view purpose) = 0;
  virtual std::string LocaliseNum(const std::string& text) = 0;
  // The menu table itself.
  virtual tpconfig::MenuConfig& MenuSettings() = 0;
  virtual tpconfig::NetworkConfig NetworkSettings() const = 0;
  virtual tpmenu::SettingOptInfo RawConfigOptions(const std::string& key) const = 0;
  virtual void RegisterSensorValMenuOptions(tpconfig::SensorValMenuOptioner* options) = 0;
  virtual void RegisterUserSettingChange(tpconfig::UserSettingChanger* listener) = 0;
  virtual tpconfig::SensorConfig SensorSettings() const = 0;
  // Attaches the builder to the first row with the purpose; false when there is none.
  virtual bool SetMenuItemBuilder(std::string_view purpose,
                                  std::shared_ptr<tpmenu::Builder> builder) = 0;
  virtual void SetUserConfigOptions(const std::string& key, tpmenu::SettingOptInfo info) = 0;
  virtual helpers::Error SetUserConfigStr(const std::string& key, const std::string& value) = 0;
  virtual void UpdateAllConfig() = 0;
  virtual std::string UserConfigStr(const std::string& key) = 0;
};

// Data control: the store's tables, the export.
class DataController {
 public:
  virtual ~DataController() = default;
  virtual helpers::Error ClearData(tphalStorage::ClearDataType kind) = 0;
  // Starts an export of the rows from `from` on (zero: all); the outcome comes back to the
  // display as export notices.
  virtual void ExportData(const std::string& format, const std::string& interval,
                          helpers::Time from) = 0;
  virtual helpers::Error LogUserActivity(const std::string& userID,
                                         tphalStorage::DBActivityType activity,
                                         const std::string& data) = 0;
  virtual helpers::Error SetSettingsValue(const std::string& key, const std::string& value) = 0;
  virtual helpers::Result<std::string> SettingsValue(const std::string& key) = 0;
};

// The buzzer.
class Sounder {
 public:
  virtual ~Sounder() = default;
  // One alarm beep at the level (percent).
  virtual void AlarmBeep(unsigned level) = 0;
  // One click of volume 1 (low) to 4 (very high); other volumes are silent.
  virtual void ExecButtonPressClick(int volume, bool held) = 0;
};

// The sensor manager.
class SensorProvider {
 public:
  virtual ~SensorProvider() = default;
  // Passes a fan speed to the head; with save also to the configuration's fan override.
  virtual void SetDesiredFanSpeed(unsigned speedHz, bool save) = 0;
};

// The Wi-Fi station.
class wifier {
 public:
  virtual ~wifier() = default;
  virtual helpers::Error ClearWifiCredentials(bool reconfigure) = 0;
  virtual bool CredentialsDefined() = 0;
  // Worker: starts the access point.
  virtual helpers::Error EnableAccessPoint(const std::string& ssid, const std::string& passphrase,
                                           const std::string& ip, const std::string& mask) = 0;
  // Worker: the scanned networks, strongest first.
  virtual helpers::Result<std::vector<wifi::Network>> NetworkList() = 0;
  virtual helpers::Error Off() = 0;
  virtual helpers::Error On() = 0;
  virtual helpers::Error SetWifiCredentials(const std::string& ssid, const std::string& passphrase,
                                            bool reconfigure) = 0;
};

// The hot-spot services (net comms). Every call comes from the worker.
class networker {
 public:
  virtual ~networker() = default;
  // Back to station mode: the label of the first step that failed and its error, both
  // empty when all went well.
  virtual std::pair<std::string, helpers::Error> ResetAllAccessPtServices() = 0;
  virtual helpers::Error StartDHCPServer() = 0;
  virtual void StartWebServer() = 0;
  virtual helpers::Error StopDHCPClient() = 0;
};

// The unit's serial numbers.
class serialNumer {
 public:
  virtual ~serialNumer() = default;
  virtual std::string Box() = 0;
};

}  // namespace menu
