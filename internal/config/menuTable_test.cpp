/*
 * Tests the menu builders: the full table row by row, the page hints, the defaults and state keys
 * drawn from the real table, the merging rules of BuildValueDefaults on small hand-made tables,
 * and the option lists. Every test runs in MenuTableTest, whose guard sets the process-wide
 * auto-dim minutes to their defaults and restores the previous ones afterwards, so expected texts
 * such as "5 minutes" do not depend on the order the tests run in. Warnings go through a
 * logging::Logger into an in-memory sink that the tests inspect. The last test ties the two
 * builders together by checking each default against its option list.
 */
#include "internal/config/menuTable.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"

namespace config {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sets the process-wide auto-dim minutes for one test and puts the previous ones back.
class AutoDimMinutesGuard {
 public:
  // Saves the current minutes before replacing them, so nested guards unwind in reverse order back
  // to the state before the outer one.
  explicit AutoDimMinutesGuard(const std::array<int, 6>& minutes)
      : saved_(tpmenu::AutoDimMinutes()) {
    tpmenu::SetAutoDimMinutes(minutes);
  }
  // Runs when the guard goes out of scope, even when a failed ASSERT ends the test body early.
  ~AutoDimMinutesGuard() { tpmenu::SetAutoDimMinutes(saved_); }
  // Copying is removed, since two copies would each restore the saved minutes.
  AutoDimMinutesGuard(const AutoDimMinutesGuard&) = delete;
  AutoDimMinutesGuard& operator=(const AutoDimMinutesGuard&) = delete;

 private:
  std::array<int, 6> saved_;
};

class MenuTableTest : public ::testing::Test {
 protected:
  // Each test starts from the default minutes, whatever an earlier test set.
  AutoDimMinutesGuard minutes_{tpmenu::kDefaultAutoDimMinutes};
  testsupport::FakeClock clock_;
  testsupport::MemorySink sink_;
  // Declared after sink_ and clock_, so both exist when the logger is built; members are
  // initialised in declaration order.
  logging::Logger log_{sink_.sink(), clock_};
};

// One expected row. flags: HasValue, IsState (Y/N), DispFlag (0-3), Spinner (Y/N).
struct ExpectedRow {
  const char* page;
  const char* text;
  const char* purpose;
  const char* child;
  const char* def;
  // Four characters, for example "YN2N": has a value, is not a state, display flag 2, no spinner.
  const char* flags;
};

// The menu with DefLogInterval "3 min" and the default auto-dim minutes.
const ExpectedRow kExpected[] = {
    {"", "Sensors", "sSensorState", "", "", "YY0N"},
    {"", "Logging", "dLoggingOn", "Logging", "", "YN0N"},
    {"", "Wi-Fi", "dWifiEnabled", "Wi-Fi", "", "YN0N"},
    {"", "Units", "", "Units", "", "NN0N"},
    {"", "Alarms", "sAlarmState", "Alarms", "", "YY0N"},
    {"", "Calibrate", "", "Calibrate", "", "NN0N"},
    {"", "Analog Out", "sAnalogState", "Analog Output", "", "YY0N"},
    {"", "System", "", "System", "", "NN0N"},
    {"", "Language", "dLanguage", "", "English", "YN0N"},
    {"", "About", "", "About", "", "NN0N"},
    {"Logging", "Logging", "dLoggingOn", "", "On", "YN0N"},
    {"Logging", "Log Tag", "dLogTag", "", "Fence", "YN2N"},
    {"Logging", "Log Frequency", "dLogFreq", "", "3 min", "YN2N"},
    {"Logging", "Location", "dLogLocation", "", "01", "YN0N"},
    {"Logging", "Auto-Inc Location", "dLogAutoIncLocn", "", "On", "YN0N"},
    {"Logging", "Timing", "", "Log Timing", "", "NN2N"},
    {"Logging", "Clear Logs", "aClearSensLogs", "", "", "NN0N"},
    {"Logging", "Export via USB", "", "Export via USB", "", "NN0N"},
    {"Log Timing", "Repeat", "dLogRepeat", "", "", "YY3N"},
    {"Log Timing", "StartTime", "dLogStartTime", "", "Now", "YN3N"},
    {"Log Timing", "StopTime", "dLogStopTime", "", "Never", "YN3N"},
    {"Wi-Fi", "Wi-Fi Enabled", "dWifiEnabled", "", "Off", "YN0N"},
    {"Wi-Fi", "Networks", "aWifiViewNetworks", "Wi-Fi Networks", "", "NN0N"},
    {"Wi-Fi", "Hot-Spot", "tWifiAccessPoint", "", "Off", "YN2N"},
    {"Wi-Fi", "Clear Wi-Fi Passwords", "aWifiClearPassword", "", "", "NN0N"},
    {"Wi-Fi Networks", "", "aWifiSelectNetworks", "", "", "YN1N"},
    {"Units", "AQI", "dAQIOn", "AQI", "", "YN0N"},
    {"Units", "Gas Sensors", "dUnitsGas", "", "ppm", "YN0N"},
    {"Units", "PM Sensors", "dUnitsPM", "", "µg/m³", "YN0N"},
    {"Units", "Temperature", "dUnitsTemp", "", "Celsius", "YN0N"},
    {"Units", "STP", "dUnitsSTP", "", "US EPA", "YN0N"},
    {"Units", "Number Format", "dNumberFormat", "", "1,234.56", "YN0N"},
    {"AQI", "AQI", "dAQIOn", "", "On", "YN0N"},
    {"AQI", "Index", "dAQIIndex", "", "CalOSHA", "YN0N"},
    {"Alarms", "Alarm Channel", "dAlarmChannel", "", "", "YN0N"},
    {"Alarms", "- Alarm State", "dAlarmActive", "", "Disabled", "YN0N"},
    {"Alarms", "- Trigger", "dAlarmTrigLev", "", "", "YN0Y"},
    {"Alarms", "- Warning", "dAlarmWarningLev", "", "", "YN0Y"},
    {"Alarms", "Volume", "dAlarmVol", "", "100%", "YN0N"},
    {"Analog Output", "Output", "dAnalogEnabled", "", "Disabled", "YN0N"},
    {"Analog Output", "Output Channel", "dAnalogChannel", "", "None", "YN0N"},
    {"Analog Output", "Vout=0 Conc.", "dAnalog0VLevel", "", "0", "YN0Y"},
    {"Analog Output", "Vout=5 Conc.", "dAnalog5VLevel", "", "0", "YN0Y"},
    {"Calibrate", "Re-Zero the Sensor...", "aCalibRezero", "", "", "NN1N"},
    {"Calibrate", "Gain Span", "dCalibGain", "", "1.12", "YN2N"},
    {"Calibrate", "Fan Speed (200-400)", "dCalibFanSpeed", "", "297", "YN1N"},
    {"Calibrate", "Span Calibration", "rSpan", "Span Calibration", "", "NN1N"},
    {"Span Calibration", "", "dSpan", "", "1.000", "YN0Y"},
    {"About", "About Kestle Base", "aAboutKestle", "", "", "NN0N"},
    {"About", "About Battery", "aAboutBattery", "", "", "NN0N"},
    {"About", "About Sensor-Head", "aAboutSensorHead", "", "", "NN0N"},
    {"System", "Clock", "d24hour", "", "24hr", "YN0N"},
    {"System", "LCD", "", "LCD", "", "NN0N"},
    {"System", "Monitor ID", "dSysMonName", "", "", "YN2N"},
    {"System", "Button Volume.", "dButtonVolume", "", "Medium", "YN0N"},
    {"System", "Battery Display", "dBatteryLabel", "", "Percentage", "YN0N"},
    {"System", "Time Zone", "aSystemTimezone", "", "", "YN0N"},
    {"LCD", "Brightness", "dLCDBrightness", "", "Level 5", "YN0N"},
    {"LCD", "Auto Dim", "dLCDAutoDim", "", "5 minutes", "YN0N"},
    {"LCD", "Dimmed Reminder", "dLCDDimChirp", "", "Never", "YN0N"},
    {"Export via USB", "Export file format", "dExportSensLogsFormat", "", "Cloud", "YN0N"},
    {"Export via USB", "Interval", "dExportSensLogsInterval", "", "Today", "YN0N"},
    {"Export via USB", "Export selected Logs", "aExportSensLogs", "", "", "NN0N"},
};

TEST_F(MenuTableTest, TableRowsInOrder) {
  // Built with "3 min", which must show up as the default of row 12.
  const tpconfig::MenuConfig cfg = BuildMenuConfig("3 min");
  // ASSERT so the loop below never reads past kExpected when the row count changes.
  ASSERT_EQ(cfg.SettingsMenu.size(), std::size(kExpected));
  for (std::size_t i = 0; i < cfg.SettingsMenu.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    const tpmenu::PageItemCfg& got = cfg.SettingsMenu[i];
    const ExpectedRow& want = kExpected[i];
    EXPECT_EQ(got.PageName, want.page);
    EXPECT_EQ(got.Text, want.text);
    EXPECT_EQ(got.Purpose, want.purpose);
    EXPECT_EQ(got.ChildPage, want.child);
    EXPECT_EQ(got.DefValue, want.def);
    EXPECT_EQ(got.HasValue, want.flags[0] == 'Y');
    EXPECT_EQ(got.IsState, want.flags[1] == 'Y');
    // Compares the flag's integer value with the digit, so Shown, Disabled, Hidden and Info must
    // keep the values 0 to 3.
    EXPECT_EQ(static_cast<int>(got.DispFlag), want.flags[2] - '0');
    EXPECT_EQ(got.Spinner, want.flags[3] == 'Y');
    // Fields that itemOf never sets must stay at their defaults.
    EXPECT_EQ(got.BuildID, "");
    EXPECT_EQ(got.Icon, nullptr);
    EXPECT_EQ(got.Builder, nullptr);
  }
}

TEST_F(MenuTableTest, AutoDimDefaultFollowsTheThirdConfiguredChoice) {
  // The third minute is 7, so the default becomes "7 minutes".
  AutoDimMinutesGuard custom({3, 4, 7, 10, 30, 90});
  EXPECT_EQ(BuildMenuConfig("1 min").SettingsMenu[58].DefValue, "7 minutes");
  // Set without its own guard; custom's destructor still restores the defaults it saved. A third
  // entry of 1 checks the singular "1 minute".
  tpmenu::SetAutoDimMinutes({1, 2, 1, 10, 30, 60});
  EXPECT_EQ(BuildMenuConfig("1 min").SettingsMenu[58].DefValue, "1 minute");
}

// The hints are compared whole, with their embedded \r and \t characters.
TEST_F(MenuTableTest, PageHints) {
  const tpconfig::MenuConfig cfg = BuildMenuConfig("1 min");
  EXPECT_EQ(
      cfg.MenuPagesWithHint,
      (std::map<std::string, std::string>{
          {"AQI",
           "AQI is an index for air quality.\rIt uses a colour display to tell you how "
           "clean or polluted the air is."},
          {"Calibrate", "Re-Zero the connected\tsensor, or add a gain to the sensor measurement."},
      }));
}

TEST_F(MenuTableTest, ValueDefaultsAndStateKeysOfTheTable) {
  // TRACE lets every message through, so the empty sink below shows that the real table raises no
  // mismatch warning.
  log_.SetLevel(logging::LogLevel::TRACE);
  // "2 min" reaches dLogFreq only through BuildMenuConfig's patch of row 12.
  const MenuDefaults got = BuildValueDefaults(BuildMenuConfig("2 min").SettingsMenu, log_);
  // Settings whose rows have empty defaults, such as dAlarmChannel or dSysMonName, are absent;
  // dAQIOn, dLoggingOn and dWifiEnabled each appear once, with the non-empty default of their
  // second row.
  EXPECT_EQ(got.valueDefaults, (std::map<std::string, std::string>{
                                   {"dLanguage", "English"},
                                   {"dLoggingOn", "On"},
                                   {"dLogTag", "Fence"},
                                   {"dLogFreq", "2 min"},
                                   {"dLogLocation", "01"},
                                   {"dLogAutoIncLocn", "On"},
                                   {"dLogStartTime", "Now"},
                                   {"dLogStopTime", "Never"},
                                   {"dWifiEnabled", "Off"},
                                   {"tWifiAccessPoint", "Off"},
                                   {"dUnitsGas", "ppm"},
                                   {"dUnitsPM", "µg/m³"},
                                   {"dUnitsTemp", "Celsius"},
                                   {"dUnitsSTP", "US EPA"},
                                   {"dNumberFormat", "1,234.56"},
                                   {"dAQIOn", "On"},
                                   {"dAQIIndex", "CalOSHA"},
                                   {"dAlarmActive", "Disabled"},
                                   {"dAlarmVol", "100%"},
                                   {"dAnalogEnabled", "Disabled"},
                                   {"dAnalogChannel", "None"},
                                   {"dAnalog0VLevel", "0"},
                                   {"dAnalog5VLevel", "0"},
                                   {"dCalibGain", "1.12"},
                                   {"dCalibFanSpeed", "297"},
                                   {"dSpan", "1.000"},
                                   {"d24hour", "24hr"},
                                   {"dButtonVolume", "Medium"},
                                   {"dBatteryLabel", "Percentage"},
                                   {"dLCDBrightness", "Level 5"},
                                   {"dLCDAutoDim", "5 minutes"},
                                   {"dLCDDimChirp", "Never"},
                                   {"dExportSensLogsFormat", "Cloud"},
                                   {"dExportSensLogsInterval", "Today"},
                               }));
  // The state keys come in table order, from rows 0, 4, 6 and 18.
  EXPECT_THAT(got.stateKeys,
              ElementsAre("sSensorState", "sAlarmState", "sAnalogState", "dLogRepeat"));
  EXPECT_THAT(sink_.Lines(), IsEmpty());
}

// Minimal item for hand-made tables; every other field keeps its default.
tpmenu::PageItemCfg item(const char* purpose, const char* def, bool hasValue = true,
                         bool isState = false) {
  tpmenu::PageItemCfg it;
  it.Purpose = purpose;
  it.DefValue = def;
  it.HasValue = hasValue;
  it.IsState = isState;
  return it;
}

TEST_F(MenuTableTest, FirstDefaultWinsAndADifferentOneIsWarned) {
  // Walk: a gets x, and the equal x and the empty default stay silent; y warns and x stays; b
  // shows no value; s is recorded once without a default; c keeps 1 and warns about 2.
  const std::vector<tpmenu::PageItemCfg> table{
      item("a", "x"),
      item("a", "x"),              // the same again: silent
      item("a", ""),               // no default: silent
      item("a", "y"),              // differs: warned, "x" stays
      item("b", "z", false),       // shows no value: no default
      item("s", "", true, true),   // state key
      item("s", "q", true, true),  // once only, and its default is not recorded
      item("c", "1"),
      item("c", "2"),
  };
  const MenuDefaults got = BuildValueDefaults(table, log_);
  EXPECT_EQ(got.valueDefaults, (std::map<std::string, std::string>{{"a", "x"}, {"c", "1"}}));
  EXPECT_THAT(got.stateKeys, ElementsAre("s"));
  // Two warnings in table order, each naming the purpose, the kept value and the rejected one.
  EXPECT_THAT(sink_.Messages(),
              ElementsAre("level=warning msg=MENU CONFIG SETUP ERROR: DEFAULT VALUE MISMATCH: "
                          "Menu [a] 'x' vs 'y'",
                          "level=warning msg=MENU CONFIG SETUP ERROR: DEFAULT VALUE MISMATCH: "
                          "Menu [c] '1' vs '2'"));
}

TEST_F(MenuTableTest, OptionLists) {
  const auto opts = BuildSettingOptions();
  const struct {
    const char* key;
    bool isFloat;
    std::size_t size;
    const char* first;
    const char* last;
  } cases[] = {
      {"dLoggingOn", false, 2, "On", "Off"},
      {"dLogTag", false, 3, "Fence", "Large Room"},
      {"dLogFreq", false, 9, "1 min", "60 min"},
      {"dLogStartTime", false, 25, "Now", "midnight"},
      {"dLogStopTime", false, 25, "Never", "midnight"},
      {"dLogLocation", false, 99, "01", "99"},
      {"dLogAutoIncLocn", false, 2, "On", "Off"},
      {"dAQIOn", false, 2, "On", "Off"},
      {"dAQIIndex", false, 1, "CalOSHA", "CalOSHA"},
      {"dUnitsGas", false, 4, "ppm", "mg/m³"},
      {"dUnitsPM", false, 2, "µg/m³", "mg/m³"},
      {"dUnitsTemp", false, 2, "Celsius", "Fahrenheit"},
      {"dUnitsSTP", false, 3, "US EPA", "IUPAC"},
      {"dNumberFormat", false, 4, "1234.56", "1.234,56"},
      {"dAlarmChannel", false, 1, "", ""},
      {"dAlarmActive", false, 2, "Disabled", "Enabled"},
      {"dAlarmTrigLev", true, 1, "", ""},
      {"dAlarmWarningLev", true, 1, "", ""},
      {"dAlarmVol", false, 6, "Off", "100%"},
      {"dAnalogEnabled", false, 2, "Disabled", "Enabled"},
      {"dAnalogChannel", false, 1, "", ""},
      {"dAnalog0VLevel", true, 1, "", ""},
      {"dAnalog5VLevel", true, 1, "", ""},
      {"dCalibGain", true, 22, "1.00", "2.00"},
      {"dCalibFanSpeed", false, 201, "200", "400"},
      {"dSpan", true, 0, nullptr, nullptr},
      {"aWifiSelectNetworks", false, 0, nullptr, nullptr},
      {"dLanguage", false, 1, "English", "English"},
      {"d24hour", false, 2, "12hr", "24hr"},
      {"dButtonVolume", false, 5, "Off", "Very High"},
      {"dBatteryLabel", false, 2, "Percentage", "Time left"},
      {"dWifiEnabled", false, 2, "On", "Off"},
      {"tWifiAccessPoint", false, 2, "On", "Off"},
      {"dLCDBrightness", false, 5, "Level 1", "Level 5"},
      {"dLCDAutoDim", false, 7, "1 minute", "Never"},
      {"dLCDDimChirp", false, 9, "1 minute", "Never"},
      {"dExportSensLogsFormat", false, 2, "Cloud", "CSV"},
      {"dExportSensLogsInterval", false, 9, "Today", "All logs"},
  };
  // The map size equals the number of cases, so a key added to BuildSettingOptions without a case
  // here fails.
  EXPECT_EQ(opts.size(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto it = opts.find(c.key);
    // ASSERT stops the test at the first missing key, before its list is read.
    ASSERT_NE(it, opts.end());
    const tpmenu::SettingOptInfo& info = it->second;
    EXPECT_EQ(info.IsFloat, c.isFloat);
    // No list built here is dynamic, not even the placeholders.
    EXPECT_FALSE(info.DynamicOption);
    ASSERT_EQ(info.Options.size(), c.size);
    // Empty lists (dSpan and aWifiSelectNetworks) have no front or back, so their null texts are
    // never read.
    if (c.size > 0) {
      EXPECT_EQ(info.Options.front().Text, c.first);
      EXPECT_EQ(info.Options.back().Text, c.last);
    }
    for (const auto& o : info.Options) {
      EXPECT_FALSE(o.Hidden) << o.Text;
    }
  }
}

// Option texts in order, so whole lists can be compared.
std::vector<std::string> texts(const tpmenu::SettingOptInfo& info) {
  std::vector<std::string> out;
  for (const auto& o : info.Options) {
    out.push_back(o.Text);
  }
  return out;
}

// Checks entries inside the lists, where OptionLists only checks the ends.
TEST_F(MenuTableTest, OptionListsInside) {
  const auto opts = BuildSettingOptions();
  const std::vector<std::string> hours{
      "1am", "2am", "3am", "4am", "5am", "6am", "7am", "8am", "9am", "10am", "11am", "noon",
      "1pm", "2pm", "3pm", "4pm", "5pm", "6pm", "7pm", "8pm", "9pm", "10pm", "11pm", "midnight"};
  std::vector<std::string> start{"Now"};
  start.insert(start.end(), hours.begin(), hours.end());
  EXPECT_EQ(texts(opts.at("dLogStartTime")), start);
  std::vector<std::string> stop{"Never"};
  stop.insert(stop.end(), hours.begin(), hours.end());
  EXPECT_EQ(texts(opts.at("dLogStopTime")), stop);

  const auto locations = texts(opts.at("dLogLocation"));
  // Index 8 holds 9, where the zero padding shows, and index 9 holds the first two-digit text.
  EXPECT_EQ(locations[8], "09");
  EXPECT_EQ(locations[9], "10");
  // Index 97 is 200 + 97, the fan-speed default.
  EXPECT_EQ(texts(opts.at("dCalibFanSpeed"))[97], "297");
  EXPECT_THAT(texts(opts.at("dCalibGain")),
              ElementsAre("1.00", "1.02", "1.04", "1.06", "1.08", "1.10", "1.12", "1.14", "1.16",
                          "1.18", "1.20", "1.25", "1.30", "1.35", "1.40", "1.45", "1.50", "1.60",
                          "1.70", "1.80", "1.90", "2.00"));
  // With the default minutes 1, 2, 5, 10, 30 and 60 plus Never; only the first text is singular.
  EXPECT_THAT(texts(opts.at("dLCDAutoDim")),
              ElementsAre("1 minute", "2 minutes", "5 minutes", "10 minutes", "30 minutes",
                          "60 minutes", "Never"));
}

TEST_F(MenuTableTest, AutoDimOptionsFollowTheConfiguredMinutes) {
  // Six custom minutes give six texts plus "Never", so the list follows the minutes current at the
  // call.
  AutoDimMinutesGuard custom({1, 3, 4, 15, 45, 120});
  EXPECT_THAT(texts(BuildSettingOptions().at("dLCDAutoDim")),
              ElementsAre("1 minute", "3 minutes", "4 minutes", "15 minutes", "45 minutes",
                          "120 minutes", "Never"));
}

// Every default of a setting with a fixed option list is one of its options, so the menu
// can show it selected.
TEST_F(MenuTableTest, DefaultsAreAmongTheirOptions) {
  const auto opts = BuildSettingOptions();
  // Built with the same table as the menu, so each default checked here is the one the menu starts
  // with.
  const MenuDefaults defaults = BuildValueDefaults(BuildMenuConfig("1 min").SettingsMenu, log_);
  for (const auto& [key, def] : defaults.valueDefaults) {
    const auto it = opts.find(key);
    // A default without an option list of its own fails here and ends the test.
    ASSERT_NE(it, opts.end()) << key;
    const auto list = texts(it->second);
    // Lists that are empty or hold only one empty text are filled at run time, so their defaults,
    // such as dAnalogChannel's "None", are not checked.
    if (list.empty() || list == std::vector<std::string>{""}) {
      continue;  // filled at run time
    }
    EXPECT_NE(std::find(list.begin(), list.end(), def), list.end()) << key << " " << def;
  }
}

}  // namespace
}  // namespace config
