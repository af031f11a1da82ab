/*
 * Builds the settings menu from one constant table of 63 rows. BuildMenuConfig copies each row
 * into a page item and then patches the three rows whose text or default is only known at run
 * time. BuildValueDefaults folds such a table into per-setting default texts and a list of state
 * keys, and BuildSettingOptions builds the option list of each setting the user picks from.
 * Compile-time checks tie the table's purposes to the setting keys of tpconfig, so a key added on
 * one side only stops the build. The fan-speed limits feed both the fan-speed item text and its
 * options, and the auto-dim default and options both come from tpmenu::String, which follows the
 * process-wide auto-dim minutes.
 */
#include "internal/config/menuTable.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include <fmt/format.h>

#include "internal/config/tpconfig/settingKeys.hpp"

namespace config {

namespace keys = tpconfig::keys;

namespace {

using tpmenu::MenuDispFlag;

// The fan-speed limits of the calibration page and the factory default between them.
constexpr int kFanSpeedMin = 200;
// Both bounds are inclusive: BuildSettingOptions lists every integer from 200 to 400, which is 201
// options, and row 45's text shows them as "Fan Speed (200-400)".
constexpr int kFanSpeedMax = 400;
// Must be one of the fan-speed options; "297" is option 97 of that list (200 + 97).
constexpr std::string_view kFanSpeedDefault = "297";

// The AQI jurisdictions the index setting offers, in order.
constexpr std::array<std::string_view, 1> kAQIJurisdictions{"CalOSHA"};

// One row of the fixed table; texts and defaults computed at build time are filled in by
// BuildMenuConfig.
struct Row {
  // Page the item is listed on; the top-level items have an empty name.
  std::string_view page;
  // Label shown; empty where BuildMenuConfig fills it in (row 45) or where the row shows no label
  // of its own.
  std::string_view text;
  // Setting key or action the item stands for, empty for rows that only open a page; a non-empty
  // purpose must be one of tpconfig::keys::kAll, which the checks below enforce.
  std::string_view purpose;
  // Page the item opens, or empty when it opens none.
  std::string_view child;
  // Default value text; when it is empty BuildValueDefaults records nothing for the row.
  std::string_view def;
  // Items without a value are skipped entirely by BuildValueDefaults.
  bool hasValue;
  // A state item only adds its purpose to MenuDefaults::stateKeys; its default is never recorded.
  bool isState;
  MenuDispFlag flag;
  // Copied to PageItemCfg::Spinner; set only on the alarm and analog level rows and the span
  // value.
  bool spinner;
};

// Short aliases for the table columns; F0 to F3 are the display flags whose integer values 0 to 3
// the test compares.
constexpr bool Y = true;
constexpr bool N = false;
constexpr MenuDispFlag F0 = MenuDispFlag::Shown;
constexpr MenuDispFlag F1 = MenuDispFlag::Disabled;
constexpr MenuDispFlag F2 = MenuDispFlag::Hidden;
constexpr MenuDispFlag F3 = MenuDispFlag::Info;

// Rows whose text or default is computed.
constexpr std::size_t kLogFreqRow = 12;
// kLogFreqRow, kFanSpeedRow and kAutoDimRow are zero-based indices into kMenuRows (12, 45 and 58);
// adding or removing a row above one of them moves its patch onto another row unless the index is
// updated too.
constexpr std::size_t kFanSpeedRow = 45;
constexpr std::size_t kAutoDimRow = 58;

// clang-format off
constexpr std::array<Row, 63> kMenuRows{{
    // page, text, purpose, child page, default, HasValue, IsState, DispFlag, Spinner
    {"", "Sensors", "sSensorState", "", "", Y, Y, F0, N},
    {"", "Logging", "dLoggingOn", "Logging", "", Y, N, F0, N},
    {"", "Wi-Fi", "dWifiEnabled", "Wi-Fi", "", Y, N, F0, N},
    {"", "Units", "", "Units", "", N, N, F0, N},
    {"", "Alarms", "sAlarmState", "Alarms", "", Y, Y, F0, N},
    {"", "Calibrate", "", "Calibrate", "", N, N, F0, N},
    {"", "Analog Out", "sAnalogState", "Analog Output", "", Y, Y, F0, N},
    {"", "System", "", "System", "", N, N, F0, N},
    {"", "Language", "dLanguage", "", "English", Y, N, F0, N},
    {"", "About", "", "About", "", N, N, F0, N},
    {"Logging", "Logging", "dLoggingOn", "", "On", Y, N, F0, N},
    {"Logging", "Log Tag", "dLogTag", "", "Fence", Y, N, F2, N},
    {"Logging", "Log Frequency", "dLogFreq", "", "", Y, N, F2, N},  // configured interval
    {"Logging", "Location", "dLogLocation", "", "01", Y, N, F0, N},
    {"Logging", "Auto-Inc Location", "dLogAutoIncLocn", "", "On", Y, N, F0, N},
    {"Logging", "Timing", "", "Log Timing", "", N, N, F2, N},
    {"Logging", "Clear Logs", "aClearSensLogs", "", "", N, N, F0, N},
    {"Logging", "Export via USB", "", "Export via USB", "", N, N, F0, N},
    {"Log Timing", "Repeat", "dLogRepeat", "", "", Y, Y, F3, N},
    {"Log Timing", "StartTime", "dLogStartTime", "", "Now", Y, N, F3, N},
    {"Log Timing", "StopTime", "dLogStopTime", "", "Never", Y, N, F3, N},
    {"Wi-Fi", "Wi-Fi Enabled", "dWifiEnabled", "", "Off", Y, N, F0, N},
    {"Wi-Fi", "Networks", "aWifiViewNetworks", "Wi-Fi Networks", "", N, N, F0, N},
    {"Wi-Fi", "Hot-Spot", "tWifiAccessPoint", "", "Off", Y, N, F2, N},
    {"Wi-Fi", "Clear Wi-Fi Passwords", "aWifiClearPassword", "", "", N, N, F0, N},
    {"Wi-Fi Networks", "", "aWifiSelectNetworks", "", "", Y, N, F1, N},
    {"Units", "AQI", "dAQIOn", "AQI", "", Y, N, F0, N},
    {"Units", "Gas Sensors", "dUnitsGas", "", "ppm", Y, N, F0, N},
    {"Units", "PM Sensors", "dUnitsPM", "", "µg/m³", Y, N, F0, N},
    {"Units", "Temperature", "dUnitsTemp", "", "Celsius", Y, N, F0, N},
    {"Units", "STP", "dUnitsSTP", "", "US EPA", Y, N, F0, N},
    {"Units", "Number Format", "dNumberFormat", "", "1,234.56", Y, N, F0, N},
    {"AQI", "AQI", "dAQIOn", "", "On", Y, N, F0, N},
    {"AQI", "Index", "dAQIIndex", "", "CalOSHA", Y, N, F0, N},
    {"Alarms", "Alarm Channel", "dAlarmChannel", "", "", Y, N, F0, N},
    {"Alarms", "- Alarm State", "dAlarmActive", "", "Disabled", Y, N, F0, N},
    {"Alarms", "- Trigger", "dAlarmTrigLev", "", "", Y, N, F0, Y},
    {"Alarms", "- Warning", "dAlarmWarningLev", "", "", Y, N, F0, Y},
    {"Alarms", "Volume", "dAlarmVol", "", "100%", Y, N, F0, N},
    {"Analog Output", "Output", "dAnalogEnabled", "", "Disabled", Y, N, F0, N},
    {"Analog Output", "Output Channel", "dAnalogChannel", "", "None", Y, N, F0, N},
    {"Analog Output", "Vout=0 Conc.", "dAnalog0VLevel", "", "0", Y, N, F0, Y},
    {"Analog Output", "Vout=5 Conc.", "dAnalog5VLevel", "", "0", Y, N, F0, Y},
    {"Calibrate", "Re-Zero the Sensor...", "aCalibRezero", "", "", N, N, F1, N},
    {"Calibrate", "Gain Span", "dCalibGain", "", "1.12", Y, N, F2, N},
    {"Calibrate", "", "dCalibFanSpeed", "", kFanSpeedDefault, Y, N, F1, N},  // text built
    {"Calibrate", "Span Calibration", "rSpan", "Span Calibration", "", N, N, F1, N},
    {"Span Calibration", "", "dSpan", "", "1.000", Y, N, F0, Y},
    {"About", "About Kestle Base", "aAboutKestle", "", "", N, N, F0, N},
    {"About", "About Battery", "aAboutBattery", "", "", N, N, F0, N},
    {"About", "About Sensor-Head", "aAboutSensorHead", "", "", N, N, F0, N},
    {"System", "Clock", "d24hour", "", "24hr", Y, N, F0, N},
    {"System", "LCD", "", "LCD", "", N, N, F0, N},
    {"System", "Monitor ID", "dSysMonName", "", "", Y, N, F2, N},
    {"System", "Button Volume.", "dButtonVolume", "", "Medium", Y, N, F0, N},
    {"System", "Battery Display", "dBatteryLabel", "", "Percentage", Y, N, F0, N},
    {"System", "Time Zone", "aSystemTimezone", "", "", Y, N, F0, N},
    {"LCD", "Brightness", "dLCDBrightness", "", "Level 5", Y, N, F0, N},
    {"LCD", "Auto Dim", "dLCDAutoDim", "", "", Y, N, F0, N},  // third auto-dim choice
    {"LCD", "Dimmed Reminder", "dLCDDimChirp", "", "Never", Y, N, F0, N},
    {"Export via USB", "Export file format", "dExportSensLogsFormat", "", "Cloud", Y, N, F0, N},
    {"Export via USB", "Interval", "dExportSensLogsInterval", "", "Today", Y, N, F0, N},
    {"Export via USB", "Export selected Logs", "aExportSensLogs", "", "", N, N, F0, N},
}};
// clang-format on

// The setting keys of the code and the purposes of the table are the same set: every key is
// a purpose, once, and every purpose is a key.
constexpr bool isPurpose(std::string_view key) {
  // True when some row has this purpose; a purpose may appear on several rows, as dAQIOn,
  // dLoggingOn and dWifiEnabled each do twice.
  return std::ranges::any_of(kMenuRows, [key](const Row& r) { return r.purpose == key; });
}
constexpr bool isKey(std::string_view purpose) {
  // True when the text is one of the setting keys.
  return std::ranges::any_of(keys::kAll, [purpose](std::string_view k) { return k == purpose; });
}
// Compares every pair of keys once, with i < j; the cost is quadratic, but here it runs only
// inside a static_assert.
constexpr bool keysDistinct() {
  for (std::size_t i = 0; i < keys::kAll.size(); ++i) {
    for (std::size_t j = i + 1; j < keys::kAll.size(); ++j) {
      // Converting one side to string_view makes == compare characters rather than addresses when
      // the keys are character pointers.
      if (std::string_view(keys::kAll[i]) == keys::kAll[j]) {
        return false;
      }
    }
  }
  return true;
}
// Every key must be the purpose of at least one row.
static_assert(std::ranges::all_of(keys::kAll, isPurpose),
              "a setting key is not a purpose of the menu table");
// Every non-empty purpose must be a key; rows with an empty purpose are exempt.
static_assert(std::ranges::all_of(kMenuRows,
                                  [](const Row& r) {
                                    return r.purpose.empty() || isKey(r.purpose);
                                  }),
              "a purpose of the menu table has no setting key");
static_assert(keysDistinct(), "two setting keys have the same text");

// Copies one row field by field; PageItemCfg fields not set here keep their defaults, which the
// test expects to be an empty BuildID and null Icon and Builder.
tpmenu::PageItemCfg itemOf(const Row& r) {
  tpmenu::PageItemCfg item;
  item.DispFlag = r.flag;
  item.Text = std::string(r.text);
  item.DefValue = std::string(r.def);
  item.HasValue = r.hasValue;
  item.IsState = r.isState;
  item.Spinner = r.spinner;
  item.PageName = std::string(r.page);
  item.Purpose = std::string(r.purpose);
  item.ChildPage = std::string(r.child);
  return item;
}

// A list of plain options from texts.
template <typename Texts>
tpmenu::SettingOptInfo optionsOf(const Texts& texts, bool isFloat = false) {
  // Takes any range of texts convertible to std::string, such as arrays of string_view or vectors
  // of string; every option gets false as its second field, and the tests read every option as not
  // hidden.
  tpmenu::SettingOptInfo info;
  info.IsFloat = isFloat;
  for (const auto& t : texts) {
    info.Options.push_back(tpmenu::SettingOptParams{std::string(t), false});
  }
  return info;
}

// A braced list cannot deduce Texts, so this overload takes it as an initializer_list and forwards
// to the template.
tpmenu::SettingOptInfo optionsOf(std::initializer_list<std::string_view> texts,
                                 bool isFloat = false) {
  return optionsOf<std::initializer_list<std::string_view>>(texts, isFloat);
}

// The hours of the day after midnight, as the logging start and stop times show them.
std::vector<std::string> hourTexts() {
  std::vector<std::string> out;
  // For h from 1 to 24, 12 and 24 get words and every other hour is shown as h % 12 with am before
  // noon and pm after, so 13 gives "1pm" and 23 gives "11pm"; 24 texts in all.
  for (int h = 1; h <= 24; ++h) {
    if (h == 12) {
      out.emplace_back("noon");
    } else if (h == 24) {
      out.emplace_back("midnight");
    } else {
      out.push_back(fmt::format("{}{}", h % 12, h < 12 ? "am" : "pm"));
    }
  }
  return out;
}

}  // namespace

// Rows keep table order; defLogInterval is stored as given and is not checked against the dLogFreq
// options.
tpconfig::MenuConfig BuildMenuConfig(const std::string& defLogInterval) {
  tpconfig::MenuConfig cfg;
  cfg.SettingsMenu.reserve(kMenuRows.size());
  for (const Row& r : kMenuRows) {
    cfg.SettingsMenu.push_back(itemOf(r));
  }
  cfg.SettingsMenu[kLogFreqRow].DefValue = defLogInterval;
  cfg.SettingsMenu[kFanSpeedRow].Text =
      fmt::format("Fan Speed ({}-{})", kFanSpeedMin, kFanSpeedMax);
  // Reads the third choice under the auto-dim minutes current at this call, so changing the
  // minutes later does not alter a config already built.
  cfg.SettingsMenu[kAutoDimRow].DefValue = tpmenu::String(tpmenu::LCDAutoDimInterval::Choice3);

  cfg.MenuPagesWithHint["AQI"] =
      "AQI is an index for air quality.\r"
      "It uses a colour display to tell you how clean or polluted the air is.";
  cfg.MenuPagesWithHint["Calibrate"] =
      "Re-Zero the connected\tsensor, or add a gain to the sensor measurement.";
  return cfg;
}

// Accepts any table, not only the one from BuildMenuConfig; row order decides which of two
// conflicting defaults for a purpose is kept.
MenuDefaults BuildValueDefaults(const std::vector<tpmenu::PageItemCfg>& table,
                                dbg::Logger& logger) {
  MenuDefaults out;
  for (const tpmenu::PageItemCfg& item : table) {
    if (!item.HasValue) {
      continue;
    }
    // State items add their purpose once, in the order first seen, before the empty-default check,
    // so even a state row with a non-empty default records no default.
    if (item.IsState) {
      if (std::find(out.stateKeys.begin(), out.stateKeys.end(), item.Purpose) ==
          out.stateKeys.end()) {
        out.stateKeys.push_back(item.Purpose);
      }
      continue;
    }
    // Skipping empty defaults before emplace lets a later row supply the value: dAQIOn's first row
    // has none, so the AQI page's "On" becomes its default.
    if (item.DefValue.empty()) {
      continue;
    }
    const auto [it, added] = out.valueDefaults.emplace(item.Purpose, item.DefValue);
    // Only a differing duplicate warns; an equal one is silent, and the first value stays either
    // way.
    if (!added && it->second != item.DefValue) {
      logger.Warning(
          fmt::format("MENU CONFIG SETUP ERROR: DEFAULT VALUE MISMATCH: Menu [{}] '{}' vs '{}'",
                      item.Purpose, it->second, item.DefValue));
    }
  }
  return out;
}

// Builds every list afresh on each call, so the auto-dim list follows the minutes current at that
// call.
std::map<std::string, tpmenu::SettingOptInfo> BuildSettingOptions() {
  std::map<std::string, tpmenu::SettingOptInfo> opts;
  const auto onOff = optionsOf({"On", "Off"});
  const auto disabledEnabled = optionsOf({"Disabled", "Enabled"});
  // A list the menu replaces at run time.
  const auto placeholder = [](bool isFloat) { return optionsOf({""}, isFloat); };

  // Lists for the same kind of choice share one copy of onOff or disabledEnabled.
  opts[keys::kLoggingOn] = onOff;
  opts[keys::kLogTag] = optionsOf({"Fence", "Small Room", "Large Room"});
  opts[keys::kLogFreq] = optionsOf(
      {"1 min", "2 min", "5 min", "10 min", "15 min", "20 min", "30 min", "45 min", "60 min"});

  // The start and stop lists share the 24 hour texts and differ only in their first entry, "Now"
  // or "Never", which are also their table defaults.
  std::vector<std::string> start{"Now"};
  std::vector<std::string> stop{"Never"};
  for (const std::string& h : hourTexts()) {
    start.push_back(h);
    stop.push_back(h);
  }
  opts[keys::kLogStartTime] = optionsOf(start);
  opts[keys::kLogStopTime] = optionsOf(stop);

  std::vector<std::string> locations;
  // {:02} pads to two digits, so 1 gives "01", the default of dLogLocation, and 99 stays "99".
  for (int i = 1; i <= 99; ++i) {
    locations.push_back(fmt::format("{:02}", i));
  }
  opts[keys::kLogLocation] = optionsOf(locations);
  opts[keys::kLogAutoIncLocn] = onOff;
  opts[keys::kAQIOn] = onOff;
  opts[keys::kAQIIndex] = optionsOf(kAQIJurisdictions);
  opts[keys::kUnitsGas] = optionsOf({"ppm", "ppb", "µg/m³", "mg/m³"});
  opts[keys::kUnitsPM] = optionsOf({"µg/m³", "mg/m³"});
  opts[keys::kUnitsTemp] = optionsOf({"Celsius", "Fahrenheit"});
  opts[keys::kUnitsSTP] = optionsOf({"US EPA", "EC, UK", "IUPAC"});
  opts[keys::kNumberFormat] = optionsOf({"1234.56", "1,234.56", "1234,56", "1.234,56"});
  // Channel and level lists hold one empty option; the level lists are marked float.
  opts[keys::kAlarmChannel] = placeholder(false);
  opts[keys::kAlarmActive] = disabledEnabled;
  opts[keys::kAlarmTrigLev] = placeholder(true);
  opts[keys::kAlarmWarningLev] = placeholder(true);
  opts[keys::kAlarmVol] = optionsOf({"Off", "20%", "40%", "60%", "80%", "100%"});
  opts[keys::kAnalogEnabled] = disabledEnabled;
  opts[keys::kAnalogChannel] = placeholder(false);
  opts[keys::kAnalog0VLevel] = placeholder(true);
  opts[keys::kAnalog5VLevel] = placeholder(true);
  opts[keys::kCalibGain] = optionsOf(
      {"1.00", "1.02", "1.04", "1.06", "1.08", "1.10", "1.12", "1.14", "1.16", "1.18", "1.20",
       "1.25", "1.30", "1.35", "1.40", "1.45", "1.50", "1.60", "1.70", "1.80", "1.90", "2.00"},
      true);

  std::vector<std::string> fanSpeeds;
  // The loop uses the same constants as row 45's text, so the label and the options share one pair
  // of limits.
  for (int s = kFanSpeedMin; s <= kFanSpeedMax; ++s) {
    fanSpeeds.push_back(std::to_string(s));
  }
  opts[keys::kCalibFanSpeed] = optionsOf(fanSpeeds);
  // No options at all; the test expects this list to be float, not dynamic, and empty.
  opts[keys::kSpan] = tpmenu::SettingOptInfo{false, true, {}};
  // Default-constructed: no options, not float.
  opts[keys::kWifiSelectNetworks] = tpmenu::SettingOptInfo{};
  opts[keys::kLanguage] = optionsOf({"English"});
  opts[keys::k24hour] = optionsOf({"12hr", "24hr"});
  opts[keys::kButtonVolume] = optionsOf({"Off", "Low", "Medium", "High", "Very High"});
  opts[keys::kBatteryLabel] = optionsOf({"Percentage", "Time left"});
  opts[keys::kWifiEnabled] = onOff;
  opts[keys::kWifiAccessPoint] = onOff;
  opts[keys::kLCDBrightness] = optionsOf({"Level 1", "Level 2", "Level 3", "Level 4", "Level 5"});

  std::vector<std::string> autoDim;
  // Walks the enum by integer value from Choice1 to Never inclusive, so every value in between
  // must be a choice and Never must come last; with the default minutes this gives six minute
  // texts and then "Never".
  for (int i = static_cast<int>(tpmenu::LCDAutoDimInterval::Choice1);
       i <= static_cast<int>(tpmenu::LCDAutoDimInterval::Never); ++i) {
    autoDim.push_back(tpmenu::String(static_cast<tpmenu::LCDAutoDimInterval>(i)));
  }
  opts[keys::kLCDAutoDim] = optionsOf(autoDim);
  opts[keys::kLCDDimChirp] =
      optionsOf({"1 minute", "2 minutes", "3 minutes", "5 minutes", "10 minutes", "15 minutes",
                 "30 minutes", "60 minutes", "Never"});
  opts[keys::kExportSensLogsFormat] = optionsOf({"Cloud", "CSV"});
  opts[keys::kExportSensLogsInterval] =
      optionsOf({"Today", "Today and Yesterday", "Last Week", "Last 2 Weeks", "Last Month",
                 "Last 2 Months", "Last 6 Months", "Last Year", "All logs"});
  return opts;
}

}  // namespace config
