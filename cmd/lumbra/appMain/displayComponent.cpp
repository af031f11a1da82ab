/*
 * Builds the display component: small adapter classes each present one application object in a
 * role interface that the display or its screens declare, and DisplayOf owns those adapters
 * together with the display::Display built over them. Construction follows member declaration
 * order, so every adapter exists before the display is handed references to it. Four relays pass
 * calls from other threads to the display through the UI executor. The export and setting relays
 * open in the constructor, the web and upgrade relays open in InitsComplete, and Close closes all
 * four. The destructor unregisters the relays again, so the longer-lived data control,
 * configuration and net comms keep no pointer to a destroyed display.
 */
#include "cmd/lumbra/appMain/displayComponent.hpp"

#include "cmd/lumbra/appMain/uiRelay.hpp"
#include "internal/common/fileHelpers.hpp"
#include "internal/common/gateway/gateway.hpp"
#include "internal/common/netInfo.hpp"
#include "internal/systemState/systemState.hpp"
#include "internal/ui/display/configFor.hpp"
#include "internal/ui/display/display.hpp"
#include "internal/ui/sound/adapters.hpp"
#include "internal/upgrade/osCommander.hpp"

namespace appMain {

namespace {

// The sound in the roles the display and the screens use.
class SoundRoles final : public display::Sounder, public screens::sounder {
 public:
  explicit SoundRoles(sound::Sound& s) : s_(s) {}
  // Forwards to the same sound object; one adapter fills both the display's sound role and the
  // screens' sounder role.
  void Enable(sound::PatternType p) override { s_.Enable(p); }
  void Disable(sound::PatternType p) override { s_.Disable(p); }
  void SetVolume(unsigned level) override { s_.SetVolume(level); }
  void StandardBeep(int count) override { s_.StandardBeep(count); }

 private:
  sound::Sound& s_;
};

// The sensor manager, the AQI, the USB state and the statistics in their display roles.
class SensorRoles final : public display::Sensorer,
                          public screens::sensorProvider,
                          public display::AQIUpdater,
                          public display::USBer {
 public:
  // One object fills four roles; the display's Deps receive it as sensor, usb, aqiFeed and
  // sensorProvider.
  SensorRoles(sensor::Sensor& s, aqi::Aqi& a, halUSB::USB& u) : s_(s), a_(a), u_(u) {}
  std::pair<tpsensor::SensorReadData, bool> UpdatedData(bool consume) override {
    // The consume flag is passed through, so the display decides whether a read takes the
    // snapshot.
    return s_.UpdatedData(consume);
  }
  void SetDesiredFanSpeed(unsigned speed, bool save) override {
    s_.SetDesiredFanSpeed(speed, save);
  }
  bool StartZeroCalibration() override { return s_.StartZeroCalibration(); }
  display::ZeroCalibState CheckZeroCalibration() override {
    // The cast keeps the numeric value, so each sensor calibration state becomes the display state
    // with the same number.
    return static_cast<display::ZeroCalibState>(s_.CheckZeroCalibration());
  }
  // The AQI feed role: each snapshot the display passes is handed to the AQI object.
  void Update(const tpsensor::SensorReadData& snapshot) override { a_.Update(snapshot); }
  bool IsConnected() override { return u_.IsConnected(); }

 private:
  sensor::Sensor& s_;
  aqi::Aqi& a_;
  halUSB::USB& u_;
};

// The LCD's picture and backlight.
class LCDRoles final : public display::lcdUpdater, public display::halLCDer {
 public:
  // One adapter serves as both the backlight and the lcd in the display's Deps.
  explicit LCDRoles(halLCD::LCD& lcd) : lcd_(lcd) {}
  std::optional<halLCD::Encoded> UpdateLCD(const halLCD::Image* image, bool wantPNG) override {
    return lcd_.UpdateLCD(image, wantPNG);
  }
  helpers::Error SetBrightness(int level) override { return lcd_.SetBrightness(level); }

 private:
  halLCD::LCD& lcd_;
};

// The machine's disk and network facts.
class NetInfo final : public screens::netInfoer {
 public:
  common::DiskUsage DiskUsage(const std::string& path) override {
    // A fresh DiskUsage is filled by Init for each call, so every call reads the path anew.
    common::DiskUsage usage;
    usage.Init(path);
    return usage;
  }
  std::vector<common::NetIntfData> SystemNetworkInfo(bool upOnly) override {
    return common::SystemNetworkInfo(upOnly);
  }
  helpers::Result<IPv4> DiscoverGateway() override { return gateway::DiscoverGateway(); }
};

// What the screens show of the station.
class StationView final : public screens::wifier {
 public:
  explicit StationView(const wifi::Wifi& w) : w_(w) {}
  bool Connected() override { return w_.Connected(); }
  std::pair<wifi::ConnectionResult, helpers::Error> ReconfigurationResult() override {
    // The verdict is copied locally, so its error can be moved into the returned pair.
    wifi::Verdict v = w_.ReconfigurationResult();
    return {v.Result, std::move(v.Err)};
  }
  void UpdateStatus(const std::function<void()>& disconnected,
                    const std::function<void()>& noInternet,
                    const std::function<void(double)>& connected) override {
    w_.UpdateStatus(disconnected, noInternet, connected);
  }

 private:
  const wifi::Wifi& w_;
};

// The way back to station mode, as the display's settings clearing uses it.
class StationModeReset final : public display::wifiReseter {
 public:
  // Passed to the display as its wifiReset role.
  explicit StationModeReset(netcomms::NetComms& n) : n_(n) {}
  std::pair<std::string, helpers::Error> ResetAllAccessPtServices() override {
    return n_.ResetAllAccessPtServices();
  }

 private:
  netcomms::NetComms& n_;
};

class SerialNumbers final : public screens::serialNumber {
 public:
  explicit SerialNumbers(const serialnum::SerialNumber& n) : n_(n) {}
  // Unlike the data control adapter, this one also exposes the FCC and SOM numbers.
  std::string Box() override { return n_.Box(); }
  std::string FCC() override { return n_.FCC(); }
  std::string SOM() override { return n_.SOM(); }

 private:
  const serialnum::SerialNumber& n_;
};

class TimeZones final : public screens::timezoneProvider {
 public:
  explicit TimeZones(timedatectl::TimeDateControl& c) : c_(c) {}
  std::vector<domain::timezone::Timezone> FilteredTimeZoneList(const std::string& q) override {
    return c_.FilteredTimeZoneList(q);
  }
  helpers::Error SetTimezone(const std::string& name) override { return c_.SetTimezone(name); }

 private:
  timedatectl::TimeDateControl& c_;
};

class Storage final : public screens::halStorager {
 public:
  explicit Storage(halStorage::Storage& s) : s_(s) {}
  helpers::Error LogUserActivity(const std::string& user, tphalStorage::DBActivityType type,
                                 const std::string& data) override {
    return s_.LogUserActivity(user, type, data);
  }

 private:
  halStorage::Storage& s_;
};

class Marker final : public display::screenNumberer {
 public:
  // Forwards to the Marker's own systemState::SystemState, which is default-constructed with the
  // Marker.
  helpers::Error SetScreenNumber(int screen) override { return marker_.SetScreenNumber(screen); }

 private:
  systemState::SystemState marker_;
};

class Exit final : public display::exiter {
 public:
  // r_ is checked on each call rather than at construction, so a null runtime is accepted.
  explicit Exit(RuntimeInterfacer* r) : r_(r) {}
  void Reboot() override {
    if (r_ != nullptr) {
      r_->Reboot();
    }
  }
  void Shutdown() override {
    if (r_ != nullptr) {
      r_->Shutdown();
    }
  }

 private:
  RuntimeInterfacer* r_;
};

class DisplayOf final : public DisplayWithUpgrade {
 public:
  // patterns_ and sound_ are both built from o.sound; marker_ and net_ are default-constructed
  // because they need no object. display_ is initialised after every adapter it references, and
  // the relays after display_ because they target it.
  explicit DisplayOf(const DisplayObjects& o)
      : config_(o.config),
        sound_(o.sound),
        patterns_(o.sound),
        sensor_(o.sensor, o.aqi, o.usb),
        lcd_(o.lcd),
        aqi_(o.aqi),
        power_(o.power),
        discharging_(o.power),
        powerStater_(o.power),
        sysInfo_(o.sysInfo),
        stats_(o.stats),
        wifi_(o.wifi),
        analogOutput_(o.dataControl),
        netComms_(o.netComms),
        bootTools_(o.runner),
        serial_(o.serialNumbers),
        timezone_(o.timezone),
        storage_(o.storage),
        exit_(o.runtime),
        display_(display::Deps{.logger = o.logger,
                               .config = config_,
                               .backlight = lcd_,
                               .lcd = lcd_,
                               .menu = o.menu,
                               .storage = storage_,
                               .marker = marker_,
                               .exit = exit_,
                               .device = display::Device{.sensor = sensor_,
                                                         .sound = sound_,
                                                         .screenSound = sound_,
                                                         .alertDriver = patterns_,
                                                         .usb = sensor_,
                                                         .aqi = aqi_,
                                                         .aqiFeed = sensor_,
                                                         .power = power_,
                                                         .discharging = discharging_,
                                                         .powerStater = powerStater_,
                                                         .sysInfo = sysInfo_,
                                                         .net = net_,
                                                         .wifi = wifi_,
                                                         .serialNumber = serial_,
                                                         .sensorProvider = sensor_,
                                                         .stats = stats_,
                                                         .timezone = timezone_,
                                                         .analogOutput = analogOutput_,
                                                         .wifiReset = netComms_,
                                                         .bootEnv = bootTools_},
                               .clock = o.clock}),
        dataControl_(o.dataControl),
        configObj_(o.config),
        netCommsObj_(o.netComms),
        exportNotices_(o.executor, display_),
        settingChanges_(o.executor,
                        [this](const std::string& key) { display_.UserSettingChanged(key); }),
        webNotices_(o.executor, display_),
        upgradeNotices_(o.executor, display_) {
    // The display hears export notices and setting changes from the moment it is built:
    // calls made before the UI thread runs wait in the executor until it does, after the
    // display's Init and InitsComplete.
    exportNotices_.Open();
    settingChanges_.Open();
    // Both relays are already open before data control and the configuration are given them.
    dataControl_.RegisterExportEventActions(&exportNotices_);
    configObj_.RegisterUserSettingChange(&settingChanges_);
  }

  // Data control, the configuration and net comms outlive the display: they forget its
  // relays.
  ~DisplayOf() override {
    // Close does not unregister the setting listener, so the destructor does it here. The other
    // two unregistrations repeat Close's, which covers a display destroyed without Close.
    dataControl_.RegisterExportEventActions(nullptr);
    configObj_.UnregisterUserSettingChange(&settingChanges_);
    netCommsObj_.RegisterToWebServer(nullptr);
  }

  std::string_view Name() const override { return "display"; }
  helpers::Error Init() override {
    // display::Display::Init returns nothing, so this step always reports success.
    display_.Init();
    return {};
  }
  // The display starts hearing the web server's notices, then shows its first screen.
  void InitsComplete() override {
    webNotices_.Open();
    // The web relay is opened before being registered with net comms.
    netCommsObj_.RegisterToWebServer(&webNotices_);
    display_.InitsComplete();
    // The upgrade relay opens only after the display has finished its own InitsComplete.
    upgradeNotices_.Open();
  }
  helpers::Error Close() override {
    // Data control and net comms are detached before any relay closes, then the relays close, and
    // the display closes last; only the display's result is returned.
    dataControl_.RegisterExportEventActions(nullptr);
    netCommsObj_.RegisterToWebServer(nullptr);
    exportNotices_.Close();
    settingChanges_.Close();
    webNotices_.Close();
    upgradeNotices_.Close();
    return display_.Close();
  }
  void Update() override { display_.Update(); }
  void ButtonPressed(buttons::ID id, int ms) override { display_.ButtonPressed(id, ms); }
  void ButtonReleased(buttons::ID id) override { display_.ButtonReleased(id); }
  void UpdateFromUserInput() override { display_.UpdateFromUserInput(); }
  // Returns the relay rather than display_, so upgrade calls reach the display through the UI
  // executor.
  tpupgrade::displayer& UpgradeNotices() override { return upgradeNotices_; }
  void CloseConfirmDialog(const std::string& id) override { display_.CloseConfirmDialog(id); }
  void RecoverFromFailedShutdown(bool answer) override {
    display_.RecoverFromFailedShutdown(answer);
  }
  void ShowConfirmDialog(const std::string& id, const std::string& message,
                         tpdisplay::DialogBtnOpts opts, std::function<void(bool)> cb) override {
    display_.ShowConfirmDialog(id, message, opts, std::move(cb));
  }

 private:
  // Destruction runs in reverse of this order: the relays go first, then display_, then the
  // adapters it referenced.
  display::ConfigFor<config::Config> config_;
  SoundRoles sound_;
  sound::PatternDriverFor<sound::Sound> patterns_;
  SensorRoles sensor_;
  LCDRoles lcd_;
  display::AQIerFor<aqi::Aqi> aqi_;
  display::PowererFor<power::Power> power_;
  display::PowerViewerFor<power::Power> discharging_;
  screens::powerStateAdapter<power::Power> powerStater_;
  screens::sysInfoAdapter<halSysInfo::SysInfo> sysInfo_;
  display::SensorStaterFor<sensorStats::SensorStats> stats_;
  NetInfo net_;
  StationView wifi_;
  display::AnalogOutputterFor<dataControl::DataControl> analogOutput_;
  StationModeReset netComms_;
  upgrade::RunnerCommander bootTools_;
  SerialNumbers serial_;
  TimeZones timezone_;
  Storage storage_;
  Marker marker_;
  Exit exit_;
  display::Display display_;
  // Plain references to the original objects, used for registering and unregistering in the
  // constructor, Close and the destructor.
  dataControl::DataControl& dataControl_;
  config::Config& configObj_;
  netcomms::NetComms& netCommsObj_;
  ExportActionsOnUi exportNotices_;
  SettingListenerOnUi settingChanges_;
  WebNoticesOnUi<display::Display> webNotices_;
  UpgradeNoticesOnUi upgradeNotices_;
};

}  // namespace

// DisplayOf lives in an anonymous namespace, so this function is the only way to build one; it is
// returned through its DisplayWithUpgrade base.
std::unique_ptr<DisplayWithUpgrade> NewDisplay(const DisplayObjects& objects) {
  return std::make_unique<DisplayOf>(objects);
}

}  // namespace appMain
