// The one configuration object of the monitor application.
//
// It holds the system sections (code defaults, then the system file "zovconfig.json" in the
// support folder, then the override file decoded over it, then the command-line level and
// debug letters), reloads them when either file changes, and serves the user settings kept
// in the settings store with their defaults, special cases, number localisation and change
// notices, together with the settings-menu table, the option lists and the sensor
// table rows (sensorSpec.csv).
//
// Every accessor returns a copy taken under one reader/writer lock; no lock is held while
// a provider, callback or listener of another package is called.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/common/fileWatcher.hpp"
#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/sensor/protocol/hvmsg/fanInfo.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"
#include "internal/ui/menu/tpmenu/tpmenu.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace config {

// The logger with its administration (level and debug letters).
using LoggerAdminer = logging::Logger;

// The current system time-zone name (the time-zone control).
class timezoneProvider {
 public:
  virtual ~timezoneProvider() = default;
  virtual helpers::Result<std::string> CurrentTimeZoneName() = 0;
};

// The reset of the system-configuration overlay used by a factory reset.
class halSystemer {
 public:
  virtual ~halSystemer() = default;
  struct ResetResult {
    bool reset = false;  // the system configuration was reset
    helpers::Error err;
  };
  virtual ResetResult SystemConfigReset() = 0;
};

// An error that is a plain text.
using CfgError = helpers::Error;

// The system sections, in the order of the files and the dump.
struct Data {
  tpconfig::DebugConfig Debug;
  tpconfig::SupportConfig Support;
  tpconfig::SensorConfig Sensor;
  tpconfig::LcdConfig Lcd;
  tpconfig::DisplayConfig Display;
  tpconfig::NetworkConfig Network;
  tpconfig::AQIConfig AQI;
  tpconfig::DatabaseConfig Database;
  tpconfig::SoundConfig Sound;
  tpconfig::UpgradeConfig Upgrade;
  tpconfig::USBConfig USB;
  tpconfig::WatchdogConfig Watchdog;
  tpconfig::AlarmConfig Alarm;
  tpconfig::PowerConfig Power;
};

// The alarm levels of one channel.
struct TrigLevels {
  bool Active = false;
  std::string Alarm;
  std::string Warning;
};

// The callbacks registered by other packages.
using StateTextFn = std::function<std::string()>;
using SensorDisplayStateFn = std::function<tpdisplay::SensorDisplayStateFlag(
    bool failed, bool warmingUp, bool calibrating, bool standby)>;
using GetSensorSpanFn = std::function<std::pair<float, bool>(const std::string& channel)>;
using SetSensorSpanFn = std::function<void(const std::string& channel, float gain)>;

class Config {
 public:
  struct Options {
    LoggerAdminer& logger;
    std::string supportDir{};    // the -dir value; the system file is <dir>/support/zovconfig.json
    std::string overridePath{};  // the -o value
    std::string levelText{};     // the -d value; empty: the files decide
    std::string conditionalLetters{};  // the -c value; empty: the files decide
    // Time-zone provider; must not be null when the program runs, tests may leave it null.
    timezoneProvider* timezone = nullptr;
    // Overlay reset of the factory reset. Null: the configuration builds the board's own
    // (halSystem::HalSystem, its folder under the device root) and keeps it for its lifetime.
    halSystemer* halSystem = nullptr;
    const platform::Clock& clock = platform::DefaultClock();
  };

  // Reads both files and builds the menu table. Fails ("reading config file: ...") only
  // when the system file exists but cannot be read or decoded.
  static helpers::Result<std::unique_ptr<Config>> New(Options options);

  ~Config();
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  // --- Main-loop participant --------------------------------------------------------
  // Looks for changes of the two files (at most once a second) and reloads them.
  void Update();
  helpers::Error Close();
  void InitsComplete() {}

  // --- Sections (copies) ------------------------------------------------------------
  tpconfig::DebugConfig DebugSettings() const;
  std::string SupportSettings() const;  // the support directory
  tpconfig::SensorConfig SensorSettings() const;
  tpconfig::LcdConfig LcdSettings() const;
  tpconfig::NetworkConfig NetworkSettings() const;
  tpconfig::DisplayConfig DisplaySettings() const;
  tpconfig::AQIConfig AQISettings() const;
  tpconfig::DatabaseConfig DatabaseSettings() const;
  tpconfig::SoundConfig SoundSettings() const;
  tpconfig::UpgradeConfig UpgradeSettings() const;
  tpconfig::USBConfig USBSettings() const;
  tpconfig::PowerConfig PowerSettings() const;
  // The menu table itself: the menu engine edits its items in place (builders, flags).
  tpconfig::MenuConfig& MenuSettings();

  void SetFanConfigOverride(const hvmsg::FanInfo& fan);
  void SetLumbraVersion(std::string version);
  void SetLumbraCommit(std::string commit);
  std::string LumbraVersion() const;

  // --- User settings ----------------------------------------------------------------
  std::string RawConfigStr(const std::string& key);
  std::string UserConfigStr(const std::string& key);
  helpers::Result<std::string> RawConfigStrWithDBKey(const std::string& key,
                                                     const std::string& storeKey);
  helpers::Error SetUserConfigStr(const std::string& key, const std::string& value);
  std::string DeLocalise(const std::string& key, const std::string& text);
  std::string LocaliseNum(const std::string& text);
  std::string TimeInUserFormat(helpers::Time t);
  std::vector<std::string> UserConfigOptions(const std::string& key);
  tpmenu::SettingOptInfo RawConfigOptions(const std::string& key) const;
  void SetUserConfigOptions(const std::string& key, tpmenu::SettingOptInfo info);
  void ClearMenuDynOptions();
  void AddMenuDefaultValue(const std::string& key, const std::string& value);
  TrigLevels ChLevelsConfig(const std::string& channel);
  void UpdateAllConfig();
  helpers::Error ClearNonDBSettings(bool resetSystem);

  void RegisterHalStorage(tpconfig::HalStorageForConfiger* store);
  void RegisterWifiConfig(tpconfig::Wificonfiger* wifi);
  void RegisterSensorValMenuOptions(tpconfig::SensorValMenuOptioner* options);
  void RegisterUserSettingChange(tpconfig::UserSettingChanger* listener);
  // Takes a listener off the list (one that goes away before the configuration).
  void UnregisterUserSettingChange(tpconfig::UserSettingChanger* listener);
  void RegisterGetMenuStateStrCallback(StateTextFn sensorHealth, StateTextFn alarms,
                                       StateTextFn units, StateTextFn analogue);
  void RegisterGetSensorDisplayStateCallback(SensorDisplayStateFn fn);
  void RegisterGetSensorSpanCallback(GetSensorSpanFn fn);
  void RegisterSetSensorSpanCallback(SetSensorSpanFn fn);

  // --- Settings-menu table ----------------------------------------------------------
  // The first item in table order with this purpose, or null.
  tpmenu::PageItemCfg* FindConfigMenuItemForPurpose(std::string_view purpose);
  // Attaches a builder to the first item with this purpose; false when there is none.
  bool SetMenuItemBuilder(std::string_view purpose, std::shared_ptr<tpmenu::Builder> builder);

 private:
  explicit Config(Options options);

  // Reads the system file, the override file and the sensor table file (sensorSpec.csv) into the
  // sections, applies the command line and the logger settings, and logs the dump. A system
  // file that fails keeps what it decoded and ends the read there, with its error; an
  // override file that fails is logged and the read goes on.
  helpers::Error readConfig();
  // The command-line level and debug letters over what the files say.
  void applyCommandLine(tpconfig::DebugConfig& debug) const;
  // Decodes one file over `data`; `specName` carries the configured sensor table
  // file name in and out.
  helpers::Error readOneFile(const std::string& path, Data& data, std::string& specName);
  // A hot-spot passphrase the file at `path` set that is not 8 to 63 printable ASCII
  // characters (the rule of every Wi-Fi passphrase) is logged and replaced by the one in
  // force before the file was read (at start, the code default).
  void keepValidHotspotPassword(const std::string& path, const std::string& inForce,
                                tpconfig::NetworkConfig& network) const;
  dbg::Lines dump() const;
  void buildMenu();

  // User-settings internals (userSettings.cpp).
  // What a write stores: the value under the store key.
  struct StoreWrite {
    std::string storeKey;
    std::string value;
  };
  // The value of a key whose read is special, or nullopt with storeKey set to the store key
  // the normal read uses.
  std::optional<std::string> readSpecial(const std::string& key, std::string& storeKey);
  // What a write stores after its special handling; nullopt when nothing is to be stored.
  helpers::Result<std::optional<StoreWrite>> writeSpecial(const std::string& key,
                                                          const std::string& value);
  std::string channelLevelText(const std::string& key, const std::string& channel);
  helpers::Result<std::optional<StoreWrite>> writeChannelLevel(const std::string& key,
                                                               const std::string& value,
                                                               const std::string& channelKey,
                                                               bool alwaysConvert);
  std::string currentTimezone();
  void autoIncrementLocation();
  bool isFloatKey(const std::string& key) const;
  std::string numberFormat();
  std::string deLocaliseNum(const std::string& text);
  helpers::Result<std::string> storeRead(const std::string& storeKey);
  helpers::Error storeWrite(const std::string& storeKey, const std::string& value);
  void notify(const std::string& key);

  LoggerAdminer& logger_;
  timezoneProvider* timezone_;
  std::unique_ptr<halSystemer> ownHalSystem_;  // built here when none was given
  halSystemer* halSystem_;                     // never null
  const platform::Clock& clock_;

  const std::string supportDir_;
  const std::string systemConfigPath_;
  const std::string overrideConfigPath_;
  std::unique_ptr<common::HVFileWatcher> fwatcher_;
  std::shared_ptr<common::FileWatcherState> fwatcherData_;
  platform::SteadyTime lastReadConfig_;
  bool setByCmdLine_ = false;
  logging::LogLevel cmdLogLevel_ = logging::LogLevel::INFO;
  std::string cmdConditional_;

  mutable std::shared_mutex m_;  // guards everything below
  Data configData_;
  std::string specFileName_;  // the sensor table file (sensorSpec.csv) name as configured
  std::map<std::string, std::string> valueDefaults_;
  std::vector<std::string> valueIsState_;
  tpconfig::MenuConfig menuCfg_;
  std::map<std::string, tpmenu::SettingOptInfo> settingOptions_;
  struct TempData {
    bool accessPtEnabled = false;
    bool fanOverride = false;
    hvmsg::FanInfo fanOverrideInfo;
  } tempSettings_;
  std::string appVersion_;
  std::string appCommit_;

  tpconfig::HalStorageForConfiger* halStorage_ = nullptr;
  tpconfig::Wificonfiger* wificonfig_ = nullptr;
  tpconfig::SensorValMenuOptioner* sensValMenuOpts_ = nullptr;
  std::vector<tpconfig::UserSettingChanger*> onUserSettingChange_;
  StateTextFn sensorHealthStateFn_, alarmStateFn_, unitsStateFn_, analogueStateFn_;
  SensorDisplayStateFn sensorDisplayStateFn_;
  GetSensorSpanFn getSensorSpanFn_;
  SetSensorSpanFn setSensorSpanFn_;
};

}  // namespace config
