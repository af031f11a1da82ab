// Test doubles for the whole display object: a fake for every service of display::Deps and
// display::Device (recording where a test looks at the calls), and a rig that builds a
// display on a fake clock with a logger writing into memory.
#pragma once

#include <QImage>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/ui/display/display.hpp"
#include "internal/ui/display/screens/screensTestSupport.hpp"
#include "internal/upgrade/osCommander.hpp"

namespace display::disptest {

using M = tpdisplay::ScreenMode;

// The configuration: the screens' fake (user settings from a map, the sections in plain
// members) with the Lcd and Power sections, channel levels from a map (none for a channel
// without an entry), times in UTC, and the state-text functions registered.
class FakeConfig final : public screens::testing::FakeConfigOf<configer> {
 public:
  tpconfig::LcdConfig lcd{};
  tpconfig::PowerConfig power{};
  std::map<std::string, levelTexts> levels;
  struct {
    StateTextFn sensorHealth, alarms, units, analogue;
    SensorDisplayStateFn sensorDisplay;
  } registered;

  tpconfig::LcdConfig LcdSettings() const override { return lcd; }
  std::string TimeInUserFormat(helpers::Time t) override {
    return helpers::FormatTime(t, "15:04", helpers::Zone::UTC());
  }
  helpers::Result<levelTexts> ChLevelsConfig(const std::string& key) override {
    const auto it = levels.find(key);
    return it == levels.end() ? levelTexts{} : it->second;
  }
  tpconfig::PowerConfig PowerSettings() const override { return power; }
  void RegisterGetMenuStateStrCallback(StateTextFn sensorHealth, StateTextFn alarms,
                                       StateTextFn units, StateTextFn analogue) override {
    registered.sensorHealth = std::move(sensorHealth);
    registered.alarms = std::move(alarms);
    registered.units = std::move(units);
    registered.analogue = std::move(analogue);
  }
  void RegisterGetSensorDisplayStateCallback(SensorDisplayStateFn fn) override {
    registered.sensorDisplay = std::move(fn);
  }
};

// The LCD picture and the backlight: every image pushed (its size and a copy of its pixels),
// every brightness written.
class FakeLCD final : public lcdUpdater, public halLCDer {
 public:
  struct pushed {
    bool null = true;
    QImage image;  // a deep copy of what the display handed over
  };
  std::vector<pushed> images;
  std::vector<int> brightness;

  std::optional<halLCD::Encoded> UpdateLCD(const halLCD::Image* image, bool) override {
    pushed p;
    if (image != nullptr) {
      p.null = false;
      p.image =
          QImage(image->rgba, image->width, image->height, image->stride, QImage::Format_RGBA8888)
              .copy();
    }
    images.push_back(std::move(p));
    return std::nullopt;
  }
  helpers::Error SetBrightness(int level) override {
    brightness.push_back(level);
    return {};
  }
};

// The activity log: every row (type, text).
class FakeStorage final : public screens::halStorager {
 public:
  std::vector<std::pair<tphalStorage::DBActivityType, std::string>> rows;
  helpers::Error LogUserActivity(const std::string&, tphalStorage::DBActivityType type,
                                 const std::string& text) override {
    rows.emplace_back(type, text);
    return {};
  }
};

// The clean-exit marker: every screen number written.
class FakeMarker final : public screenNumberer {
 public:
  std::vector<int> numbers;
  helpers::Error SetScreenNumber(int screen) override {
    numbers.push_back(screen);
    return {};
  }
};

class FakeExit final : public exiter {
 public:
  int reboots = 0;
  int shutdowns = 0;
  void Reboot() override { ++reboots; }
  void Shutdown() override { ++shutdowns; }
};

// The menu engine: every press allowed, a confirm dialog that shows while `dialog` holds a
// text, a power-down permission the test sets; every dialog the screens announce is
// recorded with its answer function.
class FakeMenu final : public screens::Menuer {
 public:
  struct announced {
    std::string message;
    tpdisplay::DialogBtnOpts opts;
    std::function<void(bool)> answer;  // the screen's: closes the dialog, then its callback
  };
  screens::MenuDisplayer* registered = nullptr;
  std::optional<std::string> dialog;
  bool canPowerDown = true;
  // The page the engine shows (shared with the screen, as the engine's pages are).
  std::shared_ptr<tpmenu::PageContentCfg> page = std::make_shared<tpmenu::PageContentCfg>();
  int selected = -1;    // its selected row
  std::string purpose;  // its selected row's purpose
  std::vector<std::string> entered;
  std::vector<announced> dialogs;
  int credentialsChanged = 0;

  bool AllowButtonPressSound() override { return false; }
  std::pair<bool, bool> CanProcessButtonPress(buttons::ID, int) override { return {true, false}; }
  std::pair<bool, std::string> ConfirmDialogShowing() override {
    return dialog ? std::pair{true, *dialog} : std::pair{false, std::string()};
  }
  void DoButtonPressClick(bool) override {}
  void HandleMenuBtnAction(buttons::ID) override {}
  std::shared_ptr<const tpmenu::PageContentCfg> MenuPageContent() override { return page; }
  void MenuPageEnterCallBack(const std::string& name) override { entered.push_back(name); }
  int MenuPageSelItem(bool) override { return selected; }
  std::string MenuPageSelPurpose() override { return purpose; }
  bool PowerBtnCanPowerDown() override { return canPowerDown; }
  void RegisterDisplay(screens::MenuDisplayer* display) override { registered = display; }
  void SetConfirmDialogShowing(const std::string& message, tpdisplay::DialogBtnOpts opts,
                               std::function<void(bool)> answer) override {
    dialogs.push_back({message, opts, std::move(answer)});
  }
  void ConfirmDialogClosed() override { ++dialogsClosed; }
  int dialogsClosed = 0;
  void WifiCredentialsChanged() override { ++credentialsChanged; }
};

// The sensor manager: the snapshot to give, and how often it was read; a zero calibration
// that starts when `calibrationStarts` and then reports `calibration`.
class FakeSensor final : public Sensorer, public screens::sensorProvider {
 public:
  tpsensor::SensorReadData snapshot{};
  int reads = 0;
  bool calibrationStarts = true;
  ZeroCalibState calibration = ZeroCalibState::Idle;
  int calibrationStartRequests = 0;
  int calibrationChecks = 0;
  std::pair<tpsensor::SensorReadData, bool> UpdatedData(bool) override {
    ++reads;
    return {snapshot, false};
  }
  bool StartZeroCalibration() override {
    ++calibrationStartRequests;
    return calibrationStarts;
  }
  ZeroCalibState CheckZeroCalibration() override {
    ++calibrationChecks;
    return calibration;
  }
  void SetDesiredFanSpeed(unsigned, bool) override {}
};

// The buzzer in all its roles: the display's, the screens' and the alert pattern driver's.
class FakeBuzzer final : public Sounder, public screens::sounder, public sound::patternDriver {
 public:
  std::vector<int> beeps;
  void Enable(sound::PatternType) override {}
  void Disable(sound::PatternType) override {}
  void SetVolume(unsigned) override {}
  void StandardBeep(int count) override { beeps.push_back(count); }
};

class FakeUSB final : public USBer {
 public:
  bool connected = false;
  bool IsConnected() override { return connected; }
};

class FakeAQI final : public AQIer, public AQIUpdater {
 public:
  int feeds = 0;
  helpers::Result<float> Value(aqi::Jurisdiction) const override {
    return helpers::Fail(helpers::Error::New("Data not found"));
  }
  void Update(const tpsensor::SensorReadData&) override { ++feeds; }
};

// The power view of the alerts: the status to give, and how often it was read.
class FakePower final : public Powerer, public powerViewer {
 public:
  tphalpower::PowerStatus status{};
  int reads = 0;
  power::PowerStateResult PowerState(int, tppower::PwrParamsForChange) override {
    ++reads;
    return {.status = status};
  }
  helpers::Result<bool> BatteryDischarging() override { return true; }
};

// The power view of the About-battery page.
class FakePowerStater final : public screens::powerStater {
 public:
  screens::PowerStateView PowerState(int, tppower::PwrParamsForChange) override { return {}; }
};

class FakeSysInfo final : public screens::sysInfoer, public screens::netInfoer {
 public:
  helpers::Result<int> HardwareBoardRevision() override { return 3; }
  std::string BootloaderVersion() override { return "boot"; }
  std::string RootfsVersion() override { return "rootfs"; }
  common::DiskUsage DiskUsage(const std::string&) override { return {}; }
  std::vector<common::NetIntfData> SystemNetworkInfo(bool) override { return {}; }
  helpers::Result<IPv4> DiscoverGateway() override {
    return helpers::Fail(helpers::Error::New("no gateway"));
  }
};

// The Wi-Fi station: the reconfiguration result to give; always disconnected.
class FakeWifi final : public screens::wifier {
 public:
  std::pair<wifi::ConnectionResult, helpers::Error> result{wifi::ConnectionResult::Pending, {}};
  bool Connected() override { return false; }
  std::pair<wifi::ConnectionResult, helpers::Error> ReconfigurationResult() override {
    return result;
  }
  void UpdateStatus(const std::function<void()>& disconnected, const std::function<void()>&,
                    const std::function<void(double)>&) override {
    disconnected();
  }
};

class FakeSerial final : public screens::serialNumber {
 public:
  std::string Box() override { return "B123"; }
  std::string FCC() override { return "F123"; }
  std::string SOM() override { return "S123"; }
};

class FakeStats final : public SensorStater {
 public:
  sensorStats::ChannelStats CurrentStats(std::string_view, helpers::Duration) override {
    return {};
  }
};

// The time-zone control: every query lists `zones`; SetTimezone records the name and answers
// `setError`.
class FakeTimezone final : public screens::timezoneProvider {
 public:
  std::vector<domain::timezone::Timezone> zones;
  std::vector<std::string> queries;
  std::vector<std::string> set;
  helpers::Error setError;

  std::vector<domain::timezone::Timezone> FilteredTimeZoneList(const std::string& q) override {
    queries.push_back(q);
    return zones;
  }
  helpers::Error SetTimezone(const std::string& name) override {
    set.push_back(name);
    return setError;
  }
};

// Data control's analogue output: the result to give.
class FakeAnalogOutput final : public analogOutputter {
 public:
  tpdataControl::AnalogOutputResult result{};
  tpdataControl::AnalogOutputResult AnalogOutputError() const override { return result; }
};

// Net comms' hot-spot reset: the answer to give, and how often it was asked.
class FakeWifiReset final : public wifiReseter {
 public:
  std::pair<std::string, helpers::Error> answer{};
  int resets = 0;
  std::pair<std::string, helpers::Error> ResetAllAccessPtServices() override {
    ++resets;
    return answer;
  }
};

// Every fake, and a display built on them on a fake clock; the logger writes at DEBUG into
// `sink`. The display is built by make() so a test can set the fakes up first.
struct DisplayRig {
  DisplayRig() : logger(sink.sink(), clock) { logger.SetLevel(logging::LogLevel::DEBUG); }

  Deps deps() {
    return Deps{.logger = logger,
                .config = config,
                .backlight = lcd,
                .lcd = lcd,
                .menu = menu,
                .storage = storage,
                .marker = marker,
                .exit = exit,
                .device = Device{.sensor = sensor,
                                 .sound = buzzer,
                                 .screenSound = buzzer,
                                 .alertDriver = buzzer,
                                 .usb = usb,
                                 .aqi = aqi,
                                 .aqiFeed = aqi,
                                 .power = power,
                                 .discharging = power,
                                 .powerStater = powerStater,
                                 .sysInfo = sysInfo,
                                 .net = sysInfo,
                                 .wifi = wifi,
                                 .serialNumber = serial,
                                 .sensorProvider = sensor,
                                 .stats = stats,
                                 .timezone = timezone,
                                 .analogOutput = analogOutput,
                                 .wifiReset = wifiReset,
                                 .bootEnv = bootEnv},
                .clock = clock};
  }
  // Builds the display and runs Init; with complete also InitsComplete.
  Display& make(bool complete = true) {
    display = std::make_unique<Display>(deps());
    display->Init();
    if (complete) display->InitsComplete();
    return *display;
  }
  // Forgets every call recorded so far.
  void clearRecords() {
    lcd.images.clear();
    storage.rows.clear();
    marker.numbers.clear();
    sink.Clear();
  }
  // The log messages holding text.
  std::vector<std::string> messagesWith(const std::string& text) const {
    std::vector<std::string> out;
    for (const std::string& m : sink.Messages()) {
      if (m.find(text) != std::string::npos) out.push_back(m);
    }
    return out;
  }

  testsupport::FakeClock clock;
  testsupport::MemorySink sink;
  logging::Logger logger;
  FakeConfig config;
  FakeLCD lcd;
  FakeStorage storage;
  FakeMarker marker;
  FakeExit exit;
  FakeMenu menu;
  FakeSensor sensor;
  FakeBuzzer buzzer;
  FakeUSB usb;
  FakeAQI aqi;
  FakePower power;
  FakePowerStater powerStater;
  FakeSysInfo sysInfo;
  FakeWifi wifi;
  FakeSerial serial;
  FakeStats stats;
  FakeTimezone timezone;
  FakeAnalogOutput analogOutput;
  FakeWifiReset wifiReset;
  // The boot loader's environment tools: every run recorded; no output unless told.
  testsupport::FakeCommandRunner bootTools;
  upgrade::RunnerCommander bootEnv{bootTools};
  std::unique_ptr<Display> display;
};

// The last logged description of the screen, as JSON (null when none was logged).
inline nlohmann::json LastDescription(const DisplayRig& rig) {
  const auto lines = rig.messagesWith("ScreenObject: ");
  if (lines.empty()) return nullptr;
  const std::string& m = lines.back();
  return screens::testing::DescriptionOf(m.substr(m.find("ScreenObject: ")));
}

}  // namespace display::disptest
