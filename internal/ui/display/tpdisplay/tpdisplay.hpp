// Screen identifiers and the display-ready form of a sensor snapshot.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/sensor/protocol/hvmsg/fanInfo.hpp"
#include "internal/sensor/sensorStats/channelStats.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "vorrel/helpers/errors.hpp"

namespace tpdisplay {

// The screens, by the number the display keys them with. Current (0) stands for "the
// screen shown now" (stay where you are).
enum class ScreenMode : int {
  Current = 0,
  Splash = 1,
  SensorDetails = 2,
  SensorSummary = 3,
  SensorAQI = 4,
  SensorAlarmPopup = 5,
  WarningPopup = 6,
  Settings = 7,
  UpgradeProgress = 8,
  UpgradeSuccess = 9,
  UpgradeBootSuccess = 10,
  UpgradeFail = 11,
  UpgradeReboot = 12,
  Shutdown = 13,
  AboutKestle = 14,
  AboutBattery = 15,
  AboutSensorHead = 16,
  CalibrationConfirmed = 17,
  CalibrationInProgress = 18,
  CalibrationFinished = 19,
  CalibrationFailed = 20,
  CalibrationPrepFailed = 21,
  CurrentSensorCalibration = 22,
  LowBatteryPopup = 23,
  KeyboardEdit = 24,
  WiFiConnecting = 25,
  WiFiFail = 26,
  WifiSuccess = 27,
  TimezoneSelect = 28,
  Background = 29,
};

// The screen's name ("Splash", "About Battery", ...); "-?-" for a number that names no
// screen.
std::string_view String(ScreenMode m);

// What the display shows in place of, or beside, a channel's value.
enum class SensorDisplayStateFlag : int {
  Healthy = 0,
  Standby = 1,
  WarmingUp = 2,
  Calibrating = 3,
  Failed = 4,
};

// "Healthy", "Standby", "Warming-Up", "Calibrating", "FAILED"; "?" for any other value.
std::string_view String(SensorDisplayStateFlag f);

// The button hint line of a confirm dialog.
enum class DialogBtnOpts : int {
  NoHint = 0,
  PressOk = 1,
  CancelOrConfirm = 2,
};

// The hint line's text; empty for NoHint and for any value without a hint. The value's
// default text stays its number.
std::string_view HintText(DialogBtnOpts opts);

// One channel prepared for display. The channel itself is the base, so HasValidData and
// String are the channel's.
struct DisplayDetail : tpsensor::Channel {
  float DisplayValue = 0;  // in the unit the user chose
  int DisplayDecimalPoints = 0;
  tpsensor::SensorUnit DisplayUnits = tpsensor::SensorUnit::Unknown;
  float StpPPM2GM3Factor = 0;  // ppm to mass concentration at the chosen STP
  SensorDisplayStateFlag StateFlag = SensorDisplayStateFlag::Healthy;
  bool AgingFlag = false;  // the sensor reports aging
  bool DimValue = false;   // the value is shown dimmed
  sensorStats::ChannelStats OneMinStatsData{};
  sensorStats::ChannelStats FullStatsData{};

  friend bool operator==(const DisplayDetail&, const DisplayDetail&) = default;
};

// The display-ready snapshot.
struct SensorDisplayData {
  helpers::Error Err{};
  std::string ProductType{};
  std::string SerialNumber{};
  std::string HeadName{};
  std::string FWVersion{};
  hvmsg::FanInfo Fan{};
  bool IsNewData = false;  // new head information
  bool IsNewConc = false;  // new concentrations
  std::vector<DisplayDetail> DispData{};
  bool IsLegacy = false;

  friend bool operator==(const SensorDisplayData&, const SensorDisplayData&) = default;
};

}  // namespace tpdisplay
