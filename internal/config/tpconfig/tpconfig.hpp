// The configuration's shared records: the sections of the system and override files, the
// sound steps, the sensor table rows, the settings-menu table, and the interfaces
// through which the configuration meets the user-settings store, the Wi-Fi credentials,
// the menu's option conversions and the listeners of setting changes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "internal/ui/menu/tpmenu/tpmenu.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"

namespace tpconfig {

// A signed count of nanoseconds; in the configuration files a text such as "1s", "100ms"
// or "1m30s", or a number of nanoseconds.
using Duration = helpers::Duration;

// One sound step; FreqHz 0 with VolumePercnt 0 is a pause.
struct PWMSeqData {
  unsigned FreqHz = 0;
  unsigned VolumePercnt = 0;
  helpers::Duration Duration{0};

  friend bool operator==(const PWMSeqData&, const PWMSeqData&) = default;
};

// Decimal places of a reading; -1 keeps what the head reports.
using DecPlaces = int;
// The most decimals a spec row may ask for; a larger count counts as not given, so the
// decimal shifts added by the unit conversions stay far from overflow.
inline constexpr DecPlaces kMaxDecPlaces = 20;

// One row of the sensor table file (sensorSpec.csv), keyed by the raw channel name.
struct SensorSpec {
  std::string DisplayName;  // empty keeps the head's name
  int DisplayOrder = 0;     // position among the accepted rows, from 0
  tpsensor::SensorType Type = tpsensor::SensorType::Unknown;  // Unknown keeps the head's
  tpsensor::SensorUnit Unit = tpsensor::SensorUnit::Unknown;  // Unknown keeps the head's
  tpconfig::DecPlaces DecPlaces = -1;
  float MolecularWeight = 0;  // g/mol; 0 when not given
  float DefaultAlarm = 0;     // in Unit
  float DefaultWarning = 0;   // in Unit

  friend bool operator==(const SensorSpec&, const SensorSpec&) = default;
};

using SensorSpecs = std::map<std::string, SensorSpec>;

// The serial settings of the sensor-head port.
struct UARTOptions {
  std::string PortName = "/dev/ttymxc1";
  unsigned BaudRate = 4800;
  unsigned DataBits = 8;
  unsigned StopBits = 1;
  int ParityMode = 0;  // 0 none, 1 odd, 2 even
  bool RTSCTSFlowControl = false;
  unsigned InterCharacterTimeout = 100;  // ms, used in whole tenths of a second
  unsigned MinimumReadSize = 0;
  bool Rs485Enable = false;
  bool Rs485RtsHighDuringSend = false;
  bool Rs485RtsHighAfterSend = false;
  bool Rs485RxDuringTx = false;
  int Rs485DelayRtsBeforeSend = 0;  // ms
  int Rs485DelayRtsAfterSend = 0;   // ms

  friend bool operator==(const UARTOptions&, const UARTOptions&) = default;
};

struct DebugConfig {
  logging::LogLevel Level = logging::LogLevel::INFO;
  std::string Conditional;
  bool SaveLcdToPNG = false;
  bool SaveLcdToJPG = false;
  bool SaveLcdToBMP = false;
  bool SaveLcdWithTime = false;

  friend bool operator==(const DebugConfig&, const DebugConfig&) = default;
};

struct SupportConfig {
  std::string Directory;

  friend bool operator==(const SupportConfig&, const SupportConfig&) = default;
};

struct SensorConfig {
  Duration PollInterval{std::chrono::seconds(1)};
  Duration MinIntervalBetweenTwoCmds{std::chrono::milliseconds(100)};
  int HVMv5IdentifyRequestFreq = 5;
  Duration ResponseTimeout{std::chrono::seconds(1)};
  unsigned RetryCount = 3;
  std::string DefLogInterval = "1 min";
  // The file name as configured until the configuration is read; afterwards the support
  // directory joined with it (empty when no file named one).
  std::string SensorSpecFilename;
  UARTOptions UARTData;
  SensorSpecs Specs;

  friend bool operator==(const SensorConfig&, const SensorConfig&) = default;
};

struct LCDResolution {
  int Width = 240;
  int Height = 320;

  friend bool operator==(const LCDResolution&, const LCDResolution&) = default;
};

struct BrightnessLevels {
  int Dimmed = 1;
  int Level1 = 10;
  int Level2 = 40;
  int Level3 = 75;
  int Level4 = 150;
  int Level5 = 255;

  friend bool operator==(const BrightnessLevels&, const BrightnessLevels&) = default;
};

// Minutes of the six auto-dim choices.
struct DimmingIntervals {
  int Interval1 = 1;
  int Interval2 = 2;
  int Interval3 = 5;
  int Interval4 = 10;
  int Interval5 = 30;
  int Interval6 = 60;

  friend bool operator==(const DimmingIntervals&, const DimmingIntervals&) = default;
};

struct LcdConfig {
  tpconfig::LCDResolution LCDResolution;
  std::string BrightFile = "/sys/devices/platform/lcd-backlight/backlight/lcd-backlight/brightness";
  BrightnessLevels Brightness;
  DimmingIntervals DimmingMinutes;

  friend bool operator==(const LcdConfig&, const LcdConfig&) = default;
};

struct DisplayConfig {
  Duration SensorValueUpdateInterval{std::chrono::seconds(1)};
  Duration LongPressInterval{std::chrono::seconds(1)};
  Duration MinPopupInterval{std::chrono::seconds(2)};
  Duration CalibratingTimeout{std::chrono::seconds(120)};
  Duration CalibrationPreparingTimeout{std::chrono::seconds(60)};
  bool ShowVerAtStartup = false;
  bool ShowIPsAtStartup = false;

  friend bool operator==(const DisplayConfig&, const DisplayConfig&) = default;
};

struct NetworkConfig {
  int NetClientAppServerPortNum = 7376;
  std::string AccessPointIP = "192.168.65.1";
  std::string AccessPointMask = "255.255.255.0";
  int WebServerPortNum = 80;
  // The hot-spot's passphrase: 8 to 63 printable ASCII characters (a value outside that is
  // refused when the configuration is read). A secret: never logged.
  std::string AccessPointPassword = "Quellbar";

  friend bool operator==(const NetworkConfig&, const NetworkConfig&) = default;
};

struct AQIConfig {
  std::string Jurisdiction;
  std::string FitMode;  // "spline" or "linear"
  int ChangeStateCount2Beep = 0;
  float ChangeBeepVolScale = 0;
  bool BlackStatusIcons = false;
  int DumpAQICurvePoints = 0;

  friend bool operator==(const AQIConfig&, const AQIConfig&) = default;
};

struct DatabaseConfig {
  std::string DBFileLocation = "lumbra.sqlite";
  int DBActivityHoldWeeks = 104;

  friend bool operator==(const DatabaseConfig&, const DatabaseConfig&) = default;
};

struct SoundConfig {
  std::vector<PWMSeqData> BtnClickLow{{2600, 10, std::chrono::milliseconds(10)}};
  std::vector<PWMSeqData> BtnClickMedium{{2600, 18, std::chrono::milliseconds(10)}};
  std::vector<PWMSeqData> BtnClickHigh{{2600, 40, std::chrono::milliseconds(20)}};
  std::vector<PWMSeqData> BtnClickVeryHigh{{2600, 100, std::chrono::milliseconds(30)}};
  unsigned BtnClickHeldFreqHz = 3000;
  std::vector<PWMSeqData> Beep{{1500, 60, std::chrono::milliseconds(100)}};
  Duration MultiBeepSpacer{std::chrono::milliseconds(20)};
  std::vector<PWMSeqData> Chirp{{5500, 100, std::chrono::milliseconds(5)}};
  Duration MultiChirpSpacer{std::chrono::milliseconds(20)};
  std::vector<PWMSeqData> AlarmBeep100{{800, 100, std::chrono::milliseconds(150)}};
  std::vector<PWMSeqData> Alarm{{800, 100, std::chrono::milliseconds(250)},
                                {0, 0, std::chrono::milliseconds(750)}};
  std::vector<PWMSeqData> Warning{{800, 50, std::chrono::milliseconds(100)},
                                  {0, 0, std::chrono::milliseconds(1900)}};

  friend bool operator==(const SoundConfig&, const SoundConfig&) = default;
};

struct UpgradeConfig {
  std::string MassStorageDir = "/mnt/usbmount";
  bool ClearUSBDirOnLumbraStartup = true;
  std::string ProgressSocketPath = "/tmp/swupdateprog";

  friend bool operator==(const UpgradeConfig&, const UpgradeConfig&) = default;
};

struct USBConfig {
  std::string StateFileLocation =
      "/sys/devices/platform/soc@0/32c00000.bus/32e40000.usb/ci_hdrc.0/udc/ci_hdrc.0/state";
  std::string MountDirectory = "/mnt/usbmount";

  friend bool operator==(const USBConfig&, const USBConfig&) = default;
};

struct WatchdogConfig {
  int MaxRetries = 5;

  friend bool operator==(const WatchdogConfig&, const WatchdogConfig&) = default;
};

struct AlarmConfig {
  Duration NormalizationPeriod{0};

  friend bool operator==(const AlarmConfig&, const AlarmConfig&) = default;
};

struct PowerConfig {
  float WarningVoltage = 10.4f;
  float RecoveryVoltage = 10.6f;

  friend bool operator==(const PowerConfig&, const PowerConfig&) = default;
};

// The settings menu: the table of items in order, and the hint shown on some pages.
struct MenuConfig {
  std::vector<tpmenu::PageItemCfg> SettingsMenu;
  std::map<std::string, std::string> MenuPagesWithHint;
};

// Told of every user-setting change, on the thread that wrote it. An empty key means that
// any setting may have changed.
class UserSettingChanger {
 public:
  virtual ~UserSettingChanger() = default;
  virtual void UserSettingChanged(const std::string& key) = 0;
};

// Where user settings persist (the database's settings table).
class HalStorageForConfiger {
 public:
  virtual ~HalStorageForConfiger() = default;
  // Fails when the key is absent or the database cannot be read.
  virtual helpers::Result<std::string> SettingsValue(const std::string& key) = 0;
  virtual helpers::Error SetSettingsValue(const std::string& key, const std::string& value) = 0;
  virtual helpers::Error DatabaseOk() = 0;
  virtual void PurgeOldActivityLogs() = 0;
};

// Clears the stored Wi-Fi credentials.
class Wificonfiger {
 public:
  virtual ~Wificonfiger() = default;
  virtual helpers::Error ClearWifiCredentials(bool resetSystem) = 0;
};

// The menu's conversions between alarm/analogue option texts and stored values.
class SensorValMenuOptioner {
 public:
  virtual ~SensorValMenuOptioner() = default;
  // The default (warning, alarm) option texts of a channel.
  virtual std::pair<std::string, std::string> DefaultTriggerOptions(const std::string& channel) = 0;
  // An option text as a value in the channel's standard unit (ppm or µg/m³).
  virtual float MenuOptionToStdValue(const std::string& channel, const std::string& option) = 0;
  // A stored value as an option text in the user's unit.
  virtual std::string StdValueToMenuOption(const std::string& channel,
                                           const std::string& stored) = 0;
};

}  // namespace tpconfig
