#include "internal/config/config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "cmd/lumbra/support/supportFiles.hpp"
#include "internal/config/decode.hpp"
#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/standIns.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace config {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void writeFile(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Puts the new content in place in one step (a new file renamed over the old one), so a
// reload never sees the file half written.
void replaceFile(const fs::path& path, std::string_view content) {
  const fs::path next = path.string() + ".next";
  writeFile(next, content);
  fs::rename(next, path);
}

std::string embedded(std::string_view path) {
  const supportfiles::File* f = supportfiles::Find(path);
  return f != nullptr ? std::string(f->data) : std::string();
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "support");
    fs::create_directories(root_ / "user");
  }
  // The configuration stops before its folder goes.
  void TearDown() override { cfg_.reset(); }

  fs::path systemFile() const { return root_ / "support" / "zovconfig.json"; }
  fs::path overrideFile() const { return root_ / "user" / "zovoverride.json"; }

  // The program's own support files, as unpacked at start.
  void unpackSupport() {
    writeFile(systemFile(), embedded("support/zovconfig.json"));
    writeFile(root_ / "support" / "sensorSpec.csv", embedded("support/sensorSpec.csv"));
  }

  helpers::Result<std::unique_ptr<Config>> make(std::string level = "", std::string letters = "") {
    return Config::New(Config::Options{log_, root_.string(), overrideFile().string(),
                                       std::move(level), std::move(letters), nullptr, nullptr,
                                       clock_});
  }
  Config& start(std::string level = "", std::string letters = "") {
    auto c = make(std::move(level), std::move(letters));
    EXPECT_TRUE(c.has_value()) << c.error().Message();
    cfg_ = std::move(*c);
    return *cfg_;
  }

  testsupport::TempDir dir_{"config_test"};
  const fs::path root_{dir_.Path()};
  testsupport::FakeClock clock_;
  testsupport::MemorySink out_;
  logging::Logger log_{out_.sink(), clock_};
  std::unique_ptr<Config> cfg_;
};

TEST_F(ConfigTest, CodeDefaultsHoldWithoutTheSystemFile) {
  Config& c = start();
  EXPECT_TRUE(out_.Contains("level=warning msg=Config file not found: " + systemFile().string()));
  const auto sensor = c.SensorSettings();
  EXPECT_EQ(sensor.RetryCount, 3u);
  EXPECT_EQ(sensor.PollInterval, 1s);
  EXPECT_EQ(sensor.SensorSpecFilename, "");
  EXPECT_TRUE(sensor.Specs.empty());
  EXPECT_EQ(c.DatabaseSettings().DBFileLocation, "lumbra.sqlite");
  EXPECT_EQ(c.AQISettings().FitMode, "");
  EXPECT_EQ(c.SupportSettings(), (root_ / "support").string());
  EXPECT_EQ(c.SoundSettings().Alarm.size(), 2u);
  EXPECT_EQ(c.DebugSettings().Level, logging::LogLevel::INFO);
  EXPECT_EQ(c.NetworkSettings().AccessPointPassword, "Quellbar");
}

TEST_F(ConfigTest, TheProgramsOwnFilesGiveTheDeviceValues) {
  unpackSupport();
  Config& c = start();
  EXPECT_FALSE(out_.Contains("level=error"));
  const auto sensor = c.SensorSettings();
  EXPECT_EQ(sensor.RetryCount, 5u);
  EXPECT_EQ(sensor.SensorSpecFilename, (root_ / "support" / "sensorSpec.csv").string());
  EXPECT_EQ(sensor.Specs.size(), 32u);
  EXPECT_EQ(sensor.UARTData, tpconfig::UARTOptions{});
  EXPECT_EQ(c.DatabaseSettings().DBFileLocation, "/mnt/user/lumbra.sl3");
  EXPECT_EQ(c.AQISettings().Jurisdiction, "CalOSHA");
  EXPECT_EQ(c.AQISettings().FitMode, "linear");
  EXPECT_EQ(c.AQISettings().ChangeStateCount2Beep, 20);
  EXPECT_FLOAT_EQ(c.AQISettings().ChangeBeepVolScale, 1.0f);
  EXPECT_TRUE(c.AQISettings().BlackStatusIcons);
  EXPECT_EQ(c.DisplaySettings(), tpconfig::DisplayConfig{});
  EXPECT_EQ(c.SoundSettings(), tpconfig::SoundConfig{});
  EXPECT_EQ(c.LcdSettings(), tpconfig::LcdConfig{});
  EXPECT_EQ(c.NetworkSettings(), tpconfig::NetworkConfig{});
  EXPECT_EQ(c.UpgradeSettings(), tpconfig::UpgradeConfig{});
  EXPECT_EQ(c.USBSettings(), tpconfig::USBConfig{});
  EXPECT_EQ(c.PowerSettings(), tpconfig::PowerConfig{});
}

TEST_F(ConfigTest, OverrideChangesOnlyWhatItNames) {
  unpackSupport();
  writeFile(overrideFile(), R"({"Sensor": {"RetryCount": 7, "pollinterval": 1500000000},
    "SOUND": {"Beep": [{"FreqHz": 1000, "VolumePercnt": 50, "Duration": "50ms"},
                       {"freqhz": 0, "VolumePercnt": 0, "Duration": "1m30s"}]},
    "Unknown": {"x": 1}, "Display": {"Note--": "ignored", "LONGPRESSINTERVAL": "2s"}})");
  Config& c = start();
  const auto sensor = c.SensorSettings();
  EXPECT_EQ(sensor.RetryCount, 7u);
  EXPECT_EQ(sensor.PollInterval, 1500ms);
  EXPECT_EQ(sensor.ResponseTimeout, 1s);  // from the system file
  EXPECT_EQ(c.SoundSettings().Beep,
            (std::vector<tpconfig::PWMSeqData>{{1000, 50, 50ms}, {0, 0, 90s}}));
  EXPECT_EQ(c.SoundSettings().Chirp, tpconfig::SoundConfig{}.Chirp);
  EXPECT_EQ(c.DisplaySettings().LongPressInterval, 2s);
  EXPECT_EQ(c.DisplaySettings().MinPopupInterval, 2s);
}

TEST_F(ConfigTest, BrokenSystemFileEndsStartUpAndNamesTheCause) {
  const struct {
    const char* content;
    const char* tail;
  } cases[] = {
      {"", "EOF"},
      {"  \n", "EOF"},
      {"{\"Sensor\": {", "parse error"},
      {"{\"Sensor\": {\"PollInterval\": true}}", "invalid duration true type bool"},
      {"{\"Debug\": {\"Level\": 3}}", "json: cannot unmarshal number into Go value of type string"},
  };
  for (const auto& c : cases) {
    writeFile(systemFile(), c.content);
    auto cfg = make();
    ASSERT_FALSE(cfg.has_value()) << c.content;
    const std::string msg = cfg.error().Message();
    EXPECT_TRUE(
        msg.starts_with("reading config file: Error reading system config file: "
                        "decoding config from file " +
                        systemFile().string() + ": " + c.tail))
        << msg;
  }
}

TEST_F(ConfigTest, BrokenOverrideIsLoggedAndIgnoredPastTheFault) {
  unpackSupport();
  // Keys before the bad duration apply, the ones after it do not; a syntax error applies
  // nothing.
  writeFile(overrideFile(),
            R"({"Sensor": {"RetryCount": 9, "ResponseTimeout": true, "DefLogInterval": "5 min"},
                "Database": {"DBActivityHoldWeeks": 1}})");
  Config& c = start();
  EXPECT_EQ(c.SensorSettings().RetryCount, 9u);
  EXPECT_EQ(c.SensorSettings().ResponseTimeout, 1s);
  EXPECT_EQ(c.SensorSettings().DefLogInterval, "1 min");
  EXPECT_EQ(c.DatabaseSettings().DBActivityHoldWeeks, 104);
  EXPECT_TRUE(
      out_.Contains("level=error msg=Error reading override config file: decoding config "
                    "from file " +
                    overrideFile().string() + ": invalid duration true type bool"));

  writeFile(overrideFile(), R"({"Sensor": {"RetryCount": 11} ")");
  cfg_.reset();
  Config& again = start();
  EXPECT_EQ(again.SensorSettings().RetryCount, 5u);
}

// The hot-spot passphrase follows the rule of every Wi-Fi passphrase (8 to 63 printable
// ASCII characters). A file that sets another is logged, without the value, and the
// passphrase in force stays (at start the default); the rest of the file applies.
TEST_F(ConfigTest, TheHotspotPassphraseIsCheckedWhenTheFileIsRead) {
  const std::string p63 = "A b~" + std::string(59, 'x');
  const struct {
    std::string json;  // the JSON text of the value
    std::string want;
    std::string refusal;  // the error logged; empty: taken
  } cases[] = {
      {"\"lab-2-key\"", "lab-2-key", ""},
      {"\"12345678\"", "12345678", ""},
      {'"' + p63 + '"', p63, ""},
      {"\"seven77\"", "Quellbar", "invalid password length"},
      {"\"\"", "Quellbar", "invalid password length"},
      {'"' + p63 + "y\"", "Quellbar", "invalid password length"},
      {"\"tab\\there-x\"", "Quellbar", "invalid password character"},
      {"\"del\\u007finside\"", "Quellbar", "invalid password character"},
      {"\"caf\\u00e9-wifi\"", "Quellbar", "invalid password character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    cfg_.reset();
    out_.Clear();
    writeFile(overrideFile(), R"({"Network": {"AccessPointPassword": )" + c.json +
                                  R"(, "WebServerPortNum": 8080}})");
    Config& cfg = start();
    EXPECT_EQ(cfg.NetworkSettings().AccessPointPassword, c.want);
    EXPECT_EQ(cfg.NetworkSettings().WebServerPortNum, 8080);
    const std::string refused = "level=error msg=Config file \"" + overrideFile().string() +
                                "\": Network.AccessPointPassword refused, the one in force kept: ";
    if (c.refusal.empty()) {
      EXPECT_FALSE(out_.Contains("AccessPointPassword"));
    } else {
      EXPECT_TRUE(out_.Contains(refused + c.refusal));
      EXPECT_FALSE(out_.Contains("seven77") || out_.Contains("inside") || out_.Contains("-wifi") ||
                   out_.Contains(p63));
    }
  }

  // A NUL byte is refused by the decoder, as in every string key: the key keeps its value.
  cfg_.reset();
  out_.Clear();
  writeFile(overrideFile(),
            R"({"Network": {"AccessPointPassword": "nul\u0000inside", "WebServerPortNum": 8080}})");
  Config& cfg = start();
  EXPECT_EQ(cfg.NetworkSettings().AccessPointPassword, "Quellbar");
  EXPECT_EQ(cfg.NetworkSettings().WebServerPortNum, 8080);
  EXPECT_TRUE(
      out_.Contains("json: cannot unmarshal string holding a NUL byte into Go struct "
                    "field networkConfig.Network.AccessPointPassword of type string"));
  EXPECT_FALSE(out_.Contains("inside"));
}

// A byte the JSON parser stops at inside a value (here the hot-spot passphrase) is reported
// by where and what it is: the parser's quotation of what it read stays out of every log
// line and of the error, at any level, for the system file and the override file alike.
TEST_F(ConfigTest, AParseErrorSaysWhereButNotWhatWasRead) {
  const std::string secret = "MyHotspotKey";
  const struct {
    std::string bad;  // the bytes that follow the secret inside its quotes
    std::string where;
  } cases[] = {
      {"\t", "parse error at line 1, column 50: syntax error"},
      {"\x01", "parse error at line 1, column 50: syntax error"},
      {"\x1b[31m", "parse error at line 1, column 50: syntax error"},
      {"\n", "parse error at line 2, column 0: syntax error"},
      {"\xff", "parse error at line 1, column 50: syntax error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(helpers::Quote(c.bad));
    const std::string text = R"({"Network": {"AccessPointPassword": ")" + secret + c.bad + R"("}})";

    unpackSupport();
    writeFile(overrideFile(), text);
    cfg_.reset();
    out_.Clear();
    start("DEBUG");
    EXPECT_TRUE(
        out_.Contains("level=error msg=Error reading override config file: decoding "
                      "config from file " +
                      overrideFile().string() + ": " + c.where));
    EXPECT_FALSE(out_.Contains(secret));

    fs::remove(overrideFile());
    writeFile(systemFile(), text);
    cfg_.reset();
    out_.Clear();
    auto failed = make("DEBUG");
    ASSERT_FALSE(failed.has_value());
    EXPECT_NE(failed.error().Message().find(systemFile().string() + ": " + c.where),
              std::string::npos)
        << failed.error().Message();
    EXPECT_EQ(failed.error().Message().find(secret), std::string::npos);
    EXPECT_TRUE(out_.Contains("Error decoding config file"));
    EXPECT_FALSE(out_.Contains(secret));
  }
}

TEST_F(ConfigTest, CommandLineLevelWinsAlsoAfterAReload) {
  unpackSupport();
  writeFile(overrideFile(), R"({"Debug": {"Level": "WARN", "Conditional": "z"}})");
  Config& c = start("DEBUG", "cC");
  EXPECT_EQ(c.DebugSettings().Level, logging::LogLevel::DEBUG);
  EXPECT_EQ(c.DebugSettings().Conditional, "cC");
  EXPECT_EQ(log_.Level(), logging::LogLevel::DEBUG);
  EXPECT_EQ(log_.Conditionals(), "cC");
  EXPECT_TRUE(out_.Contains("msg=Setting diagnostic log level to: DEBUG conditional: \"cC\""));
  EXPECT_TRUE(out_.Contains("msg=---Configuration---"));

  cfg_.reset();
  Config& files = start();
  EXPECT_EQ(files.DebugSettings().Level, logging::LogLevel::WARN);
  EXPECT_EQ(log_.Conditionals(), "z");
}

// Calls Update until `done` holds or about three seconds of real time have passed, moving
// the fake clock past the one-second gap and the debounce time between calls.
template <typename Done>
bool updateUntil(Config& c, testsupport::FakeClock& clock, Done done, int tries = 150) {
  for (int i = 0; i < tries; ++i) {
    clock.Advance(1100ms);
    c.Update();
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST_F(ConfigTest, ReloadsWhenAFileChangesButNotWhenItIsRemoved) {
  unpackSupport();
  writeFile(overrideFile(), R"({"Sensor": {"RetryCount": 7, "UARTData": {"Rs485Enable": true}}})");
  Config& c = start("DEBUG");
  EXPECT_EQ(c.SensorSettings().RetryCount, 7u);

  // A key neither file names any more keeps its last value; the level stays with the
  // command line.
  writeFile(overrideFile(), R"({"Sensor": {"RetryCount": 8}, "Debug": {"Level": "ERROR"}})");
  ASSERT_TRUE(updateUntil(c, clock_, [&] { return c.SensorSettings().RetryCount == 8u; }));
  EXPECT_TRUE(c.SensorSettings().UARTData.Rs485Enable);
  EXPECT_EQ(c.DebugSettings().Level, logging::LogLevel::DEBUG);
  EXPECT_TRUE(out_.Contains("msg=Config file changed. Updating config."));

  out_.Clear();
  fs::remove(overrideFile());
  EXPECT_FALSE(updateUntil(
      c, clock_, [&] { return out_.Contains("Config file changed"); }, 25));
  EXPECT_EQ(c.SensorSettings().RetryCount, 8u);
}

// A reload decodes the system file first, which names the default passphrase: an override
// refused then leaves the default, not the passphrase of the earlier override.
TEST_F(ConfigTest, AReloadWithARefusedPassphraseFallsBackToTheDefault) {
  unpackSupport();
  writeFile(overrideFile(), R"({"Network": {"AccessPointPassword": "lab-2-key"}})");
  Config& c = start();
  ASSERT_EQ(c.NetworkSettings().AccessPointPassword, "lab-2-key");
  writeFile(overrideFile(),
            R"({"Network": {"AccessPointPassword": "short", "WebServerPortNum": 8080}})");
  ASSERT_TRUE(updateUntil(c, clock_, [&] { return c.NetworkSettings().WebServerPortNum == 8080; }));
  EXPECT_EQ(c.NetworkSettings().AccessPointPassword, "Quellbar");
  EXPECT_TRUE(out_.Contains("Network.AccessPointPassword refused"));
}

TEST_F(ConfigTest, UpdateAsksTheWatcherAtMostOncePerSecond) {
  Config& c = start();
  writeFile(overrideFile(), R"({"Sensor": {"RetryCount": 4}})");
  // Without the clock moving, no amount of calls reloads.
  for (int i = 0; i < 50; ++i) {
    c.Update();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(c.SensorSettings().RetryCount, 3u);
  ASSERT_TRUE(updateUntil(c, clock_, [&] { return c.SensorSettings().RetryCount == 4u; }));
  EXPECT_FALSE(c.Close());
  c.Update();  // no watcher: nothing happens
}

TEST_F(ConfigTest, DumpLineForLine) {
  unpackSupport();
  Config& c = start("DEBUG");
  (void)c;
  std::string dump;
  for (const std::string& m : out_.Messages()) {
    if (m.starts_with("level=debug msg=---Configuration")) {
      dump = m.substr(std::string("level=debug msg=").size());
    }
  }
  const std::string support = (root_ / "support").string();
  const std::string want =
      "---Configuration---------------------------\n"
      " Debug:\n"
      " - Level = DEBUG\n"
      " - Conditional = \n"
      " - SaveLcdToPNG = false\n"
      " - SaveLcdToJPG = false\n"
      " - SaveLcdToBMP = false\n"
      " - SaveLcdWithTime = false\n"
      " Support:\n"
      " - Directory = " +
      support +
      "\n"
      " Sensor:\n"
      " - PollInterval = 1s\n"
      " - MinIntervalBetweenTwoCmds = 100ms\n"
      " - HVMv5IdentifyRequestFreq = 5\n"
      " - ResponseTimeout = 1s\n"
      " - RetryCount = 5\n"
      " - DefLogInterval = 1 min\n"
      " - SensorSpecFilename = " +
      support +
      "/sensorSpec.csv\n"
      " - UART = /dev/ttymxc1\n"
      " - Baud = 4800\n"
      " AQI:\n"
      " - Jurisiction = CalOSHA\n"
      " - FitMode = linear\n"
      " - ChangeStateCount2Beep = 20\n"
      " - ChangeBeepVolScale = 1.000000\n"
      " - BlackStatusIcons = true\n"
      " - DumpAQICurvePoints = 0\n"
      " Lcd:\n"
      " - LCD Width = 240\n"
      " - LCD Height = 320\n"
      " - LCD BrightFile = /sys/devices/platform/lcd-backlight/backlight/lcd-backlight/brightness\n"
      " - LCD Brightness options = [1 10 40 75 150 255]\n"
      " - LCD Dim time options = [1 2 5 10 30 60]\n"
      " Network:\n"
      " - NetClientApp ServerPort = 7376\n"
      " - AccessPoint IP = 192.168.65.1\n"
      " - AccessPoint Mask = 255.255.255.0\n"
      " - WebServerPortNum = 80\n"
      " Display:\n"
      " - SensorValueUpdateInterval = 1s\n"
      " - LongPressInterval = 1s\n"
      " - MinPopupInterval = 2s\n"
      " - CalibratingTimeout = 2m0s\n"
      " - CalibrationPreparingTimeout = 1m0s\n"
      " - ShowVerAtStartup = false\n"
      " - ShowIPsAtStartup = false\n"
      " Database:\n"
      " - DBFileLocation = /mnt/user/lumbra.sl3\n"
      " - DBActivityHoldWeeks = 104\n"
      " Sound:\n"
      " - Beep = (1500Hz 60% 100ms)\n"
      " - MultiBeepSpacer = 20ms\n"
      " - Chirp = (5500Hz 100% 5ms)\n"
      " - MultiChirpSpacer = 20ms\n"
      " - AlarmBeep100 = (800Hz 100% 150ms)\n"
      " - Alarm = (800Hz 100% 250ms)(0Hz 0% 750ms)\n"
      " - Warning = (800Hz 50% 100ms)(0Hz 0% 1900ms)\n"
      " - BtnClickLow = (2600Hz 10% 10ms)\n"
      " - BtnClickMedium = (2600Hz 18% 10ms)\n"
      " - BtnClickHigh = (2600Hz 40% 20ms)\n"
      " - BtnClickVeryHigh = (2600Hz 100% 30ms)\n"
      " - BtnClickHeldFreqHz = 3000\n"
      " Upgrade:\n"
      " - MassStorageDir = /mnt/usbmount\n"
      " - ClearUSBDirOnLumbraStartup = true\n"
      " - ProgressSocketPath = /tmp/swupdateprog\n"
      " USB:\n"
      " - StateFileLocation = "
      "/sys/devices/platform/soc@0/32c00000.bus/32e40000.usb/ci_hdrc.0/udc/ci_hdrc.0/state\n"
      " - MountDirectory = /mnt/usbmount\n"
      " Watchdog:\n"
      " - MaxRetries = 5\n"
      " Power:\n"
      " - WarningVoltage = 10.400000\n"
      " - RecoveryVoltage = 10.600000\n"
      "-------------------------------------------";
  EXPECT_EQ(dump, want);
}

TEST_F(ConfigTest, MenuTableLookupsAndBuilders) {
  Config& c = start();
  tpmenu::PageItemCfg* item = c.FindConfigMenuItemForPurpose(keys::kLoggingOn);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->PageName, "");  // the top-page entry comes first
  EXPECT_EQ(c.FindConfigMenuItemForPurpose("nothing"), nullptr);

  struct RecordingBuilder : tpmenu::Builder {
    std::vector<tpmenu::BuilderItem> MenuItems() override { return {}; }
    void SetConfigMenuInfo(const tpmenu::BuilderItem& row) override { seen = row.Text; }
    std::string seen;
  };
  auto builder = std::make_shared<RecordingBuilder>();
  EXPECT_FALSE(c.SetMenuItemBuilder("nothing", builder));
  EXPECT_TRUE(builder->seen.empty());
  EXPECT_TRUE(c.SetMenuItemBuilder(keys::kSpanCalibration, builder));
  EXPECT_EQ(builder->seen, "Span Calibration");
  EXPECT_EQ(c.FindConfigMenuItemForPurpose(keys::kSpanCalibration)->Builder, builder);
  EXPECT_EQ(c.MenuSettings().SettingsMenu.size(), 63u);
}

// --- One fault in the middle of a file ------------------------------------------------

// A document with one fault between keys it names. Before it is read, the program's own
// system file is in force (RetryCount 5, HVMv5IdentifyRequestFreq 5, ResponseTimeout 1s,
// DefLogInterval "1 min", DBActivityHoldWeeks 104) together with an override of RetryCount 7.
struct MidFault {
  const char* name;
  const char* doc;
  const char* error;  // the decoder's text
  // What the document leaves: RetryCount comes before the fault, so it is always 9;
  // HVMv5IdentifyRequestFreq is the skipped wrong-kind key, so it is always 5.
  helpers::Duration responseTimeout;
  const char* defLogInterval;  // after the fault
  int holdWeeks;               // after the fault, in a later section
};

const MidFault kMidFaults[] = {
    {"wrong kind",
     R"({"Sensor": {"RetryCount": 9, "HVMv5IdentifyRequestFreq": "often",
                    "DefLogInterval": "5 min"}, "Database": {"DBActivityHoldWeeks": 1}})",
     "json: cannot unmarshal string into Go struct field "
     "sensorConfig.Sensor.HVMv5IdentifyRequestFreq of type int",
     1s, "5 min", 1},
    {"string holding a NUL byte",
     R"({"Sensor": {"RetryCount": 9, "SensorSpecFilename": "spec\u0000.csv",
                    "DefLogInterval": "5 min"}, "Database": {"DBActivityHoldWeeks": 1}})",
     "json: cannot unmarshal string holding a NUL byte into Go struct field "
     "sensorConfig.Sensor.SensorSpecFilename of type string",
     1s, "5 min", 1},
    {"undecodable duration",
     R"({"Sensor": {"RetryCount": 9, "ResponseTimeout": "soon", "DefLogInterval": "5 min"},
         "Database": {"DBActivityHoldWeeks": 1}})",
     "time: invalid duration \"soon\"", 0s, "1 min", 104},
    {"duration text past the nanosecond range",
     R"({"Sensor": {"RetryCount": 9, "ResponseTimeout": "2562048h", "DefLogInterval": "5 min"},
         "Database": {"DBActivityHoldWeeks": 1}})",
     "time: invalid duration \"2562048h\"", 0s, "1 min", 104},
    {"duration number past the nanosecond range",
     R"({"Sensor": {"RetryCount": 9, "ResponseTimeout": 9223372036854775808,
                    "DefLogInterval": "5 min"}, "Database": {"DBActivityHoldWeeks": 1}})",
     "invalid duration 9223372036854775808 type float64", 1s, "1 min", 104},
    {"undecodable level",
     R"({"Sensor": {"RetryCount": 9}, "Debug": {"Level": 3},
         "Database": {"DBActivityHoldWeeks": 1}})",
     "json: cannot unmarshal number into Go value of type string", 1s, "1 min", 104},
};

class MidFaultTest : public ConfigTest {
 protected:
  // The program's own system file and an override of RetryCount 7.
  Config& startWithOverride() {
    unpackSupport();
    writeFile(overrideFile(), R"({"Sensor": {"RetryCount": 7}})");
    Config& c = start();
    EXPECT_EQ(c.SensorSettings().RetryCount, 7u);
    out_.Clear();
    return c;
  }

  void expectLeftBy(const MidFault& f) {
    const auto sensor = cfg_->SensorSettings();
    EXPECT_EQ(sensor.RetryCount, 9u);
    EXPECT_EQ(sensor.HVMv5IdentifyRequestFreq, 5);
    EXPECT_EQ(sensor.ResponseTimeout, f.responseTimeout);
    EXPECT_EQ(sensor.DefLogInterval, f.defLogInterval);
    EXPECT_EQ(cfg_->DatabaseSettings().DBActivityHoldWeeks, f.holdWeeks);
    // Keys the document does not name keep their values.
    EXPECT_EQ(cfg_->DatabaseSettings().DBFileLocation, "/mnt/user/lumbra.sl3");
    EXPECT_EQ(sensor.SensorSpecFilename, (root_ / "support" / "sensorSpec.csv").string());
    EXPECT_EQ(sensor.Specs.size(), 32u);
  }

  std::string decodeErrorLine(const fs::path& file, const MidFault& f) const {
    return "level=error msg=Error decoding config file:\"" + file.string() + "\" " + f.error;
  }

  void restart() {
    cfg_.reset();
    out_.Clear();
    fs::remove_all(root_);
    fs::create_directories(root_ / "support");
    fs::create_directories(root_ / "user");
  }
};

TEST_F(MidFaultTest, SystemFileAtStartEndsStartUpWithTheFault) {
  for (const MidFault& f : kMidFaults) {
    SCOPED_TRACE(f.name);
    restart();
    writeFile(systemFile(), f.doc);
    auto cfg = make();
    ASSERT_FALSE(cfg.has_value());
    EXPECT_EQ(cfg.error().Message(),
              "reading config file: Error reading system config file: decoding config from file " +
                  systemFile().string() + ": " + f.error);
    EXPECT_TRUE(out_.Contains(decodeErrorLine(systemFile(), f)));
  }
}

TEST_F(MidFaultTest, OverrideFileAtStartAppliesUpToTheFaultAndStartUpGoesOn) {
  for (const MidFault& f : kMidFaults) {
    SCOPED_TRACE(f.name);
    restart();
    unpackSupport();
    writeFile(overrideFile(), f.doc);
    start();
    ASSERT_TRUE(cfg_);
    expectLeftBy(f);
    EXPECT_TRUE(out_.Contains(decodeErrorLine(overrideFile(), f)));
    EXPECT_TRUE(out_.Contains(
        "level=error msg=Error reading override config file: decoding config from file " +
        overrideFile().string() + ": " + f.error));
  }
}

TEST_F(MidFaultTest, SystemFileAtReloadAppliesUpToTheFaultAndEndsTheReload) {
  for (const MidFault& f : kMidFaults) {
    SCOPED_TRACE(f.name);
    restart();
    Config& c = startWithOverride();
    replaceFile(systemFile(), f.doc);
    ASSERT_TRUE(
        updateUntil(c, clock_, [&] { return out_.Contains(decodeErrorLine(systemFile(), f)); }));
    // RetryCount 9 from the system file: the override (7) was not read after it, nor were
    // the logger settings set or the dump logged.
    expectLeftBy(f);
    EXPECT_FALSE(out_.Contains("Reading override config file:"));
    EXPECT_FALSE(out_.Contains("Setting diagnostic log level to:"));
  }
}

TEST_F(MidFaultTest, OverrideFileAtReloadAppliesUpToTheFault) {
  for (const MidFault& f : kMidFaults) {
    SCOPED_TRACE(f.name);
    restart();
    Config& c = startWithOverride();
    replaceFile(overrideFile(), f.doc);
    ASSERT_TRUE(
        updateUntil(c, clock_, [&] { return out_.Contains(decodeErrorLine(overrideFile(), f)); }));
    expectLeftBy(f);
    EXPECT_TRUE(out_.Contains("level=error msg=Error reading override config file: "));
    EXPECT_TRUE(out_.Contains("Setting diagnostic log level to:"));
  }
}

TEST_F(MidFaultTest, AFailedSystemReloadKeepsTheCommandLineLevel) {
  unpackSupport();
  Config& c = start("DEBUG", "cC");
  out_.Clear();
  replaceFile(
      systemFile(),
      R"({"Debug": {"Level": "ERROR", "Conditional": "z"}, "Sensor": {"RetryCount": "x"}})");
  ASSERT_TRUE(updateUntil(c, clock_, [&] { return out_.Contains("Error decoding config file:"); }));
  EXPECT_EQ(c.DebugSettings().Level, logging::LogLevel::DEBUG);
  EXPECT_EQ(c.DebugSettings().Conditional, "cC");
  EXPECT_EQ(log_.Level(), logging::LogLevel::DEBUG);
  EXPECT_EQ(c.SensorSettings().RetryCount, 5u);
}

// --- An override file that is not a regular file -----------------------------------------

// Every section the accessors give, to compare two configurations whole.
struct Sections {
  tpconfig::DebugConfig debug;
  std::string support;
  tpconfig::SensorConfig sensor;
  tpconfig::LcdConfig lcd;
  tpconfig::NetworkConfig network;
  tpconfig::DisplayConfig display;
  tpconfig::AQIConfig aqi;
  tpconfig::DatabaseConfig database;
  tpconfig::SoundConfig sound;
  tpconfig::UpgradeConfig upgrade;
  tpconfig::USBConfig usb;
  tpconfig::PowerConfig power;
  friend bool operator==(const Sections&, const Sections&) = default;
};

Sections sectionsOf(const Config& c) {
  return {c.DebugSettings(),   c.SupportSettings(), c.SensorSettings(), c.LcdSettings(),
          c.NetworkSettings(), c.DisplaySettings(), c.AQISettings(),    c.DatabaseSettings(),
          c.SoundSettings(),   c.UpgradeSettings(), c.USBSettings(),    c.PowerSettings()};
}

// Whatever stands at the override file's name, reading it neither waits nor reads without
// end. What is not a regular file (or a link to one), or is larger than 1 MiB, is refused
// with the error of an unreadable override file, naming it, and the system file's values
// hold; a folder counts as no file at all. A link to a regular file is read as that file.
class OverrideStandInTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    unpackSupport();
    writeFile(linkTarget(), R"({"Sensor": {"RetryCount": 8}})");
  }

  fs::path linkTarget() const { return root_ / "elsewhere" / "override.json"; }

  void plant(testsupport::StandIn kind, const fs::path& at) {
    testsupport::PlantStandIn(kind, at.string(), linkTarget().string());
  }

  // The error lines of a refused override file: the read's own and the override's.
  std::vector<std::string> refusal(testsupport::StandIn kind) const {
    const std::string path = overrideFile().string();
    const std::string cause =
        "Config file open/read error: read " + path + ": " +
        (kind == testsupport::StandIn::SparseFile ? "larger than 1048576 bytes"
                                                  : "not a regular file");
    return {"level=error msg=" + cause,
            "level=error msg=Error reading override config file: " + cause};
  }

  std::vector<std::string> errorLines() const { return out_.MessagesAt("error"); }
};

TEST_F(OverrideStandInTest, AtStartTheSystemFileAloneHolds) {
  const Sections systemOnly = sectionsOf(start());
  ASSERT_EQ(systemOnly.sensor.RetryCount, 5u);
  cfg_.reset();

  for (const testsupport::StandInCase& c : testsupport::kStandIns) {
    SCOPED_TRACE(c.name);
    cfg_.reset();
    fs::remove_all(overrideFile());
    plant(c.kind, overrideFile());
    out_.Clear();
    testsupport::ExpectReturns([&] { start(); }, overrideFile().string());
    ASSERT_TRUE(cfg_);

    switch (c.kind) {
      case testsupport::StandIn::LinkToFile:
        EXPECT_EQ(cfg_->SensorSettings().RetryCount, 8u);
        EXPECT_EQ(errorLines(), std::vector<std::string>{});
        break;
      case testsupport::StandIn::Folder:
        EXPECT_TRUE(sectionsOf(*cfg_) == systemOnly);
        EXPECT_TRUE(
            out_.Contains("level=warning msg=Config file not found: " + overrideFile().string()));
        EXPECT_EQ(errorLines(), std::vector<std::string>{});
        break;
      default:
        EXPECT_TRUE(sectionsOf(*cfg_) == systemOnly);
        EXPECT_EQ(errorLines(), refusal(c.kind));
        break;
    }
    // Start-up went on to its end.
    EXPECT_TRUE(out_.Contains("msg=Setting diagnostic log level to:"));
  }
}

// At run time the file is put in place by a rename, as a new file would be: the reload it
// causes returns, logs the refusal once, and leaves the values a reload without the file
// gives (the system file's, over what the earlier override set beyond them).
TEST_F(OverrideStandInTest, AtRunTimeTheReloadGoesOnWithoutTheFile) {
  for (const testsupport::StandInCase& c : testsupport::kStandIns) {
    SCOPED_TRACE(c.name);
    cfg_.reset();
    fs::remove_all(overrideFile());
    writeFile(overrideFile(),
              R"({"Sensor": {"RetryCount": 7, "UARTData": {"Rs485Enable": true}}})");
    Config& cfg = start();
    ASSERT_EQ(cfg.SensorSettings().RetryCount, 7u);
    out_.Clear();

    const fs::path next = overrideFile().string() + ".next";
    plant(c.kind, next);
    if (c.kind == testsupport::StandIn::Folder) {
      fs::remove(overrideFile());  // a folder is renamed over nothing but an empty folder
    }
    fs::rename(next, overrideFile());
    testsupport::ExpectReturns(
        [&] {
          ASSERT_TRUE(updateUntil(
              cfg, clock_, [&] { return out_.Contains("msg=Setting diagnostic log level to:"); }));
        },
        overrideFile().string());
    // Later passes find nothing more to do: one change, one reload, one refusal.
    const std::size_t logged = out_.Messages().size();
    updateUntil(
        cfg, clock_, [] { return false; }, 5);
    EXPECT_EQ(out_.Messages().size(), logged);

    const auto sensor = cfg.SensorSettings();
    EXPECT_TRUE(sensor.UARTData.Rs485Enable);
    switch (c.kind) {
      case testsupport::StandIn::LinkToFile:
        EXPECT_EQ(sensor.RetryCount, 8u);
        EXPECT_EQ(errorLines(), std::vector<std::string>{});
        break;
      case testsupport::StandIn::Folder:
        EXPECT_EQ(sensor.RetryCount, 5u);
        EXPECT_TRUE(
            out_.Contains("level=warning msg=Config file not found: " + overrideFile().string()));
        EXPECT_EQ(errorLines(), std::vector<std::string>{});
        break;
      default:
        EXPECT_EQ(sensor.RetryCount, 5u);
        EXPECT_EQ(errorLines(), refusal(c.kind));
        break;
    }
  }
}

// --- Factory reset ----------------------------------------------------------------------

TEST_F(ConfigTest, FactoryResetRemovesTheOverlayWithTheConfigurationsOwnReset) {
  // As the program builds the configuration: no overlay reset is handed in, so the board's
  // is used, its folder taken under the device root.
  const fs::path device = root_ / "device";
  const fs::path upper = device / "mnt/user/overlay-etc/upper";
  writeFile(upper / "etc/hostname", "kestle\n");
  writeFile(upper / "etc/wpa_supplicant.conf", "network={}\n");
  testsupport::DeviceRootGuard guard(device.string());
  Config& c = start();

  struct RecordingWifi final : tpconfig::Wificonfiger {
    helpers::Error ClearWifiCredentials(bool resetSystem) override {
      calls.push_back(resetSystem);
      return {};
    }
    std::vector<bool> calls;
  } wifi;
  c.RegisterWifiConfig(&wifi);

  EXPECT_FALSE(c.ClearNonDBSettings(false));
  EXPECT_TRUE(fs::exists(upper / "etc/hostname"));

  EXPECT_FALSE(c.ClearNonDBSettings(true));
  EXPECT_FALSE(fs::exists(upper));
  EXPECT_TRUE(fs::is_directory(device / "mnt/user/overlay-etc"));
  EXPECT_TRUE(wifi.calls.empty());  // a reset system needs no credential clearing

  // Nothing left to reset: the credentials are cleared instead.
  EXPECT_FALSE(c.ClearNonDBSettings(true));
  EXPECT_EQ(wifi.calls, std::vector<bool>{true});
  c.RegisterWifiConfig(nullptr);
}

// --- The decoder on its own ------------------------------------------------------------

TEST(Decode, WrongKindsAreSkippedAndTheFirstIsReported) {
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"Sensor": {"RetryCount": "7"}})",
       "json: cannot unmarshal string into Go struct field sensorConfig.Sensor.RetryCount of "
       "type uint"},
      {R"({"Sensor": {"RetryCount": -1}})",
       "json: cannot unmarshal number -1 into Go struct field sensorConfig.Sensor.RetryCount of "
       "type uint"},
      {R"({"Network": {"WebServerPortNum": 80.5}})",
       "json: cannot unmarshal number 80.5 into Go struct field networkConfig.Network."
       "WebServerPortNum of type int"},
      {R"({"Sensor": {"UARTData": {"PortName": 5}}})",
       "json: cannot unmarshal number into Go struct field OpenOptions.Sensor.UARTData.PortName "
       "of type string"},
      {R"({"Sound": {"Beep": {"FreqHz": 1}}})",
       "json: cannot unmarshal object into Go struct field soundConfig.Sound.Beep of type "
       "[]tpconfig.PWMSeqData"},
      {R"({"Lcd": 3})",
       "json: cannot unmarshal number into Go struct field Data.Lcd of type lcdConfig"},
  };
  for (const auto& c : cases) {
    Data d;
    EXPECT_EQ(DecodeData(*ParseFirstValue(c.json), d).Message(), c.error) << c.json;
  }

  // The rest of the document still applies.
  Data d;
  auto err =
      DecodeData(*ParseFirstValue(R"({"Sensor": {"RetryCount": "x", "DefLogInterval": "5 min"},
                          "Power": {"WarningVoltage": 9.5}})"),
                 d);
  EXPECT_TRUE(err);
  EXPECT_EQ(d.Sensor.DefLogInterval, "5 min");
  EXPECT_FLOAT_EQ(d.Power.WarningVoltage, 9.5f);
  EXPECT_EQ(d.Sensor.RetryCount, 3u);
}

TEST(Decode, NullAndDurationsAndTrailingText) {
  Data d;
  auto doc = ParseFirstValue(
      R"({"Sensor": {"RetryCount": null, "PollInterval": "250ms"}, "Sound": {"Beep": null}}
         this text after the first value is never read)");
  ASSERT_TRUE(doc.has_value()) << doc.error().Message();
  EXPECT_FALSE(DecodeData(*doc, d));
  EXPECT_EQ(d.Sensor.RetryCount, 3u);
  EXPECT_EQ(d.Sensor.PollInterval, 250ms);
  EXPECT_TRUE(d.Sound.Beep.empty());

  const struct {
    const char* json;
    const char* error;  // "" for none
    helpers::Duration want;
  } durations[] = {
      {"1500000000", "", 1500ms},
      {"1.9", "", 1ns},
      {"-2.7", "", -2ns},
      {"\"1m30s\"", "", 90s},
      // The ends of a signed 64-bit nanosecond count fit; one past them does not.
      {"9223372036854775807", "", helpers::Duration::max()},
      {"-9223372036854775808", "", helpers::Duration::min()},
      {"\"2562047h47m16.854775807s\"", "", helpers::Duration::max()},
      {"9223372036854775808", "invalid duration 9223372036854775808 type float64", 0ns},
      {"18446744073709551615", "invalid duration 18446744073709551615 type float64", 0ns},
      {"1e19", "invalid duration 1e+19 type float64", 0ns},
      {"-9.3e18", "invalid duration -9.3e+18 type float64", 0ns},
      {"\"2562048h\"", "time: invalid duration \"2562048h\"", 0ns},
      {"\"-2562048h\"", "time: invalid duration \"-2562048h\"", 0ns},
      {"true", "invalid duration true type bool", 0ns},
      {"null", "invalid duration null type <nil>", 0ns},
      {"[1]", "invalid duration [1] type []interface {}", 0ns},
      {"{}", "invalid duration {} type map[string]interface {}", 0ns},
      {"\"soon\"", "time: invalid duration \"soon\"", 0ns},
  };
  for (const auto& c : durations) {
    const auto got = DurationFromJSON(*ParseFirstValue(c.json));
    if (*c.error == '\0') {
      ASSERT_TRUE(got.has_value()) << c.json;
      EXPECT_EQ(*got, c.want) << c.json;
    } else {
      ASSERT_FALSE(got.has_value()) << c.json;
      EXPECT_EQ(got.error().Message(), c.error);
    }
  }
  // A text that does not parse sets the duration to 0 and stops there.
  Data e;
  EXPECT_TRUE(
      DecodeData(*ParseFirstValue(R"({"Sensor": {"PollInterval": "x", "RetryCount": 1}})"), e));
  EXPECT_EQ(e.Sensor.PollInterval, 0ns);
  EXPECT_EQ(e.Sensor.RetryCount, 3u);
}

}  // namespace
}  // namespace config
