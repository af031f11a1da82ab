// The keys of the user settings and of the settings-menu rows (an item's purpose), one
// constant each, so that code asking for a setting names it and a mistyped key does not
// compile. The menu table (internal/config/menuTable.cpp) holds the same keys as its data;
// a check there makes sure that every constant below is a purpose of the table and every
// purpose of the table is one of them.
//
// The first letter tells what the key is: "d" a stored setting, "s" a state text computed
// from other packages, "t" a setting held in memory, "a" an action, "r" a row that opens a
// page. A setting kept per channel (alarm and analogue levels, span) and a row that a builder
// made (one per network, one per channel) has its key, "-" and the name: "dAlarmTrigLev-NO2".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tpconfig::keys {

// The main page.
inline constexpr const char* kSensorState = "sSensorState";
inline constexpr const char* kAlarmState = "sAlarmState";
inline constexpr const char* kAnalogState = "sAnalogState";
inline constexpr const char* kLanguage = "dLanguage";

// Logging, its timing and the export.
inline constexpr const char* kLoggingOn = "dLoggingOn";
inline constexpr const char* kLogTag = "dLogTag";
inline constexpr const char* kLogFreq = "dLogFreq";
inline constexpr const char* kLogLocation = "dLogLocation";
inline constexpr const char* kLogAutoIncLocn = "dLogAutoIncLocn";
inline constexpr const char* kClearSensLogs = "aClearSensLogs";
inline constexpr const char* kLogRepeat = "dLogRepeat";
inline constexpr const char* kLogStartTime = "dLogStartTime";
inline constexpr const char* kLogStopTime = "dLogStopTime";
inline constexpr const char* kExportSensLogsFormat = "dExportSensLogsFormat";
inline constexpr const char* kExportSensLogsInterval = "dExportSensLogsInterval";
inline constexpr const char* kExportSensLogs = "aExportSensLogs";

// Wi-Fi and the hot-spot.
inline constexpr const char* kWifiEnabled = "dWifiEnabled";
inline constexpr const char* kWifiViewNetworks = "aWifiViewNetworks";
inline constexpr const char* kWifiAccessPoint = "tWifiAccessPoint";
inline constexpr const char* kWifiClearPassword = "aWifiClearPassword";
inline constexpr const char* kWifiSelectNetworks = "aWifiSelectNetworks";

// Units, number format and the AQI.
inline constexpr const char* kAQIOn = "dAQIOn";
inline constexpr const char* kAQIIndex = "dAQIIndex";
inline constexpr const char* kUnitsGas = "dUnitsGas";
inline constexpr const char* kUnitsPM = "dUnitsPM";
inline constexpr const char* kUnitsTemp = "dUnitsTemp";
inline constexpr const char* kUnitsSTP = "dUnitsSTP";
inline constexpr const char* kNumberFormat = "dNumberFormat";

// Alarms.
inline constexpr const char* kAlarmChannel = "dAlarmChannel";
inline constexpr const char* kAlarmActive = "dAlarmActive";
inline constexpr const char* kAlarmTrigLev = "dAlarmTrigLev";
inline constexpr const char* kAlarmWarningLev = "dAlarmWarningLev";
inline constexpr const char* kAlarmVol = "dAlarmVol";

// The analogue output.
inline constexpr const char* kAnalogEnabled = "dAnalogEnabled";
inline constexpr const char* kAnalogChannel = "dAnalogChannel";
inline constexpr const char* kAnalog0VLevel = "dAnalog0VLevel";
inline constexpr const char* kAnalog5VLevel = "dAnalog5VLevel";

// Calibration.
inline constexpr const char* kCalibRezero = "aCalibRezero";
inline constexpr const char* kCalibGain = "dCalibGain";
inline constexpr const char* kCalibFanSpeed = "dCalibFanSpeed";
inline constexpr const char* kSpanCalibration = "rSpan";  // the row that opens the span page
inline constexpr const char* kSpan = "dSpan";

// About.
inline constexpr const char* kAboutKestle = "aAboutKestle";
inline constexpr const char* kAboutBattery = "aAboutBattery";
inline constexpr const char* kAboutSensorHead = "aAboutSensorHead";

// System and LCD.
inline constexpr const char* k24hour = "d24hour";
inline constexpr const char* kSysMonName = "dSysMonName";
inline constexpr const char* kButtonVolume = "dButtonVolume";
inline constexpr const char* kBatteryLabel = "dBatteryLabel";
inline constexpr const char* kSystemTimezone = "aSystemTimezone";
inline constexpr const char* kLCDBrightness = "dLCDBrightness";
inline constexpr const char* kLCDAutoDim = "dLCDAutoDim";
inline constexpr const char* kLCDDimChirp = "dLCDDimChirp";

// Every key above, for the check against the menu table.
// clang-format off
inline constexpr std::array kAll{
    kSensorState, kAlarmState, kAnalogState, kLanguage,
    kLoggingOn, kLogTag, kLogFreq, kLogLocation, kLogAutoIncLocn, kClearSensLogs, kLogRepeat,
    kLogStartTime, kLogStopTime, kExportSensLogsFormat, kExportSensLogsInterval, kExportSensLogs,
    kWifiEnabled, kWifiViewNetworks, kWifiAccessPoint, kWifiClearPassword, kWifiSelectNetworks,
    kAQIOn, kAQIIndex, kUnitsGas, kUnitsPM, kUnitsTemp, kUnitsSTP, kNumberFormat,
    kAlarmChannel, kAlarmActive, kAlarmTrigLev, kAlarmWarningLev, kAlarmVol,
    kAnalogEnabled, kAnalogChannel, kAnalog0VLevel, kAnalog5VLevel,
    kCalibRezero, kCalibGain, kCalibFanSpeed, kSpanCalibration, kSpan,
    kAboutKestle, kAboutBattery, kAboutSensorHead,
    k24hour, kSysMonName, kButtonVolume, kBatteryLabel, kSystemTimezone, kLCDBrightness,
    kLCDAutoDim, kLCDDimChirp,
};
// clang-format on

// The key of a setting or row of one name: the key, "-" and the name ("dSpan-NO2").
inline std::string Named(std::string_view key, std::string_view name) {
  std::string out(key);
  out += '-';
  out += name;
  return out;
}

// The name in such a key ("NO2" of "dSpan-NO2", possibly empty); nullopt when named is not
// the key followed by "-".
inline std::optional<std::string_view> NameIn(std::string_view key, std::string_view named) {
  if (named.size() <= key.size() || !named.starts_with(key) || named[key.size()] != '-') {
    return std::nullopt;
  }
  return named.substr(key.size() + 1);
}

}  // namespace tpconfig::keys
