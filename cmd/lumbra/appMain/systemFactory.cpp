/*
 * SystemFactory is the factory that the Build template is instantiated with at the end of this
 * file. Each method constructs one component from the shared logger, configuration, command runner
 * and clock, plus the components passed as arguments. Those arguments set the build order: the
 * power supply needs the fuel gauge, the menu needs data control, and the upgrade needs the
 * display. The wrappers defined here fit core objects to Component's Name, Init, InitsComplete,
 * Update and Close hooks. Components hand out references to their inner objects, so each argument
 * must outlive whatever is built from it.
 */
#include "cmd/lumbra/appMain/systemFactory.hpp"

#include "cmd/lumbra/appMain/dataControlComponent.hpp"
#include "cmd/lumbra/appMain/displayComponent.hpp"
#include "cmd/lumbra/appMain/halComponents.hpp"
#include "cmd/lumbra/appMain/menuComponent.hpp"
#include "cmd/lumbra/appMain/netcommsComponent.hpp"
#include "cmd/lumbra/appMain/upgradeComponent.hpp"
#include "cmd/lumbra/appMain/wifiComponent.hpp"
#include "internal/aqi/aqi.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "internal/power/power.hpp"
#include "internal/sensor/sensor.hpp"
#include "internal/serialnum/serialnum.hpp"
#include "internal/timedatectl/timedatectl.hpp"
#include "internal/ui/sound/adapters.hpp"
#include "internal/ui/sound/sound.hpp"

namespace appMain {

// The configuration as a main-loop participant.
class ConfigComponent final : public Component {
 public:
  // Only a reference is held; the configuration is owned outside the factory. Close still closes
  // it, as the last step of this participant.
  explicit ConfigComponent(config::Config& config) : config_(config) {}
  std::string_view Name() const override { return "configuration"; }
  void InitsComplete() override { config_.InitsComplete(); }
  void Update() override { config_.Update(); }
  helpers::Error Close() override { return config_.Close(); }

 private:
  config::Config& config_;
};

class PowerViewComponent final : public Component {
 public:
  // The view reads the supply through the power::halPowerer interface; the factory passes the
  // PowerSupply held by PowerSupplyComponent.
  PowerViewComponent(dbg::Logger& logger, power::halPowerer& supply, platform::Clock& clock)
      : view_(logger, supply, clock) {}
  std::string_view Name() const override { return "power view"; }
  void InitsComplete() override { view_.InitsComplete(); }
  helpers::Error Close() override { return view_.Close(); }
  power::Power& View() { return view_; }

 private:
  power::Power view_;
};

class SerialNumbersOf final : public SerialNumbersComponent {
 public:
  // SerialNumber is handed the logger's address, so the logger must outlive this component.
  explicit SerialNumbersOf(dbg::Logger& logger) : numbers_(&logger) {}
  std::string_view Name() const override { return "serial numbers"; }
  std::string Box() const override { return numbers_.Box(); }
  std::string SOM() const override { return numbers_.SOM(); }
  // The menu and the device bundle both take this const reference rather than a copy.
  const serialnum::SerialNumber& Numbers() const { return numbers_; }

 private:
  serialnum::SerialNumber numbers_;
};

class StatisticsComponent final : public Component {
 public:
  // The statistics are built with a 300-second duration and the clock; the factory hands them to
  // the sensor manager, data control and display.
  explicit StatisticsComponent(const platform::Clock& clock)
      : stats_(std::chrono::seconds(300), clock) {}
  std::string_view Name() const override { return "sensor statistics"; }
  sensorStats::SensorStats& Stats() { return stats_; }

 private:
  sensorStats::SensorStats stats_;
};

class AQIComponent final : public Component {
 public:
  AQIComponent(dbg::Logger& logger, const config::Config& config, const platform::Clock& clock)
      : configer_(config), aqi_(logger, configer_, clock) {}
  std::string_view Name() const override { return "aqi"; }
  helpers::Error Close() override { return aqi_.Close(); }
  aqi::Aqi& Calculator() { return aqi_; }

 private:
  aqi::ConfigerFor<config::Config> configer_;
  aqi::Aqi aqi_;
};

// The sensor manager on the head's serial port, feeding the statistics.
class SensorManagerComponent final : public Component {
 public:
  // configer_ and stater_ are declared before manager_, so sensor::New receives references to
  // adapters that already exist; the UART port and statistics come from their own components.
  SensorManagerComponent(dbg::Logger& logger, config::Config& config, halUART::UART& port,
                         sensorStats::SensorStats& stats, platform::Clock& clock)
      : configer_(config),
        stater_(stats),
        manager_(sensor::New(logger, configer_, port, stater_, clock)) {}
  std::string_view Name() const override { return "sensor manager"; }
  void InitsComplete() override { manager_->InitsComplete(); }
  void Update() override { manager_->Update(); }
  helpers::Error Close() override { return manager_->Close(); }
  sensor::Sensor& Manager() { return *manager_; }

 private:
  sensor::ConfigerFor<config::Config> configer_;
  sensor::StaterFor<sensorStats::SensorStats> stater_;
  std::unique_ptr<sensor::Sensor> manager_;
};

class TimeZoneControlComponent final : public Component {
 public:
  explicit TimeZoneControlComponent(platform::CommandRunner& runner) : control_(runner) {}
  std::string_view Name() const override { return "time-zone control"; }
  timedatectl::TimeDateControl& Control() { return control_; }

 private:
  timedatectl::TimeDateControl control_;
};

// The buzzer's sound patterns.
class SoundComponent final : public Component {
 public:
  // driver_ and configer_ come first in declaration order because sound_ is constructed with
  // references to both.
  SoundComponent(dbg::Logger& logger, halPWM::PWM& pwm, config::Config& config)
      : driver_(pwm), configer_(config), sound_(logger, driver_, configer_) {}
  std::string_view Name() const override { return "sound"; }
  helpers::Error Init() override {
    sound_.Init();
    return {};
  }
  helpers::Error Close() override { return sound_.Close(); }
  sound::Sound& Sound() { return sound_; }

 private:
  sound::DriverFor<halPWM::PWM> driver_;
  sound::ConfigerFor<config::Config> configer_;
  sound::Sound sound_;
};

// The display's device bundle: the objects the display and its screens reach as devices.
class DeviceBundle final : public Component {
 public:
  // The bundle only holds references, and each object stays owned by its component; the display
  // reads several of its objects from here instead of taking each component separately.
  DeviceBundle(sensor::Sensor& sensor, sound::Sound& sound, halUSB::USB& usb, aqi::Aqi& aqi,
               power::Power& power, halSysInfo::SysInfo& sysInfo, netcomms::NetComms& netComms,
               wifi::Wifi& wifi, const serialnum::SerialNumber& serialNumbers,
               sensorStats::SensorStats& stats)
      : sensor(sensor),
        sound(sound),
        usb(usb),
        aqi(aqi),
        power(power),
        sysInfo(sysInfo),
        netComms(netComms),
        wifi(wifi),
        serialNumbers(serialNumbers),
        stats(stats) {}
  std::string_view Name() const override { return "display devices"; }

  sensor::Sensor& sensor;
  sound::Sound& sound;
  halUSB::USB& usb;
  aqi::Aqi& aqi;
  power::Power& power;
  halSysInfo::SysInfo& sysInfo;
  netcomms::NetComms& netComms;
  wifi::Wifi& wifi;
  const serialnum::SerialNumber& serialNumbers;
  sensorStats::SensorStats& stats;
};

SystemFactory::SystemFactory(dbg::Logger& logger, config::Config& config,
                             platform::CommandRunner& runner, platform::Clock& clock)
    : logger_(logger), config_(config), runner_(runner), clock_(clock) {
}

// The destructor is defaulted here, where every component type this file defines is complete.
SystemFactory::~SystemFactory() = default;

// Version and commit are written into the configuration before the component wraps it, so they are
// set before any later component is built.
std::unique_ptr<ConfigComponent> SystemFactory::Configuration(const std::string& version,
                                                              const std::string& commit) {
  config_.SetLumbraVersion(version);
  config_.SetLumbraCommit(commit);
  return std::make_unique<ConfigComponent>(config_);
}

std::unique_ptr<UARTComponent> SystemFactory::SerialPort() {
  // The UART options are read from the sensor settings at build time.
  return std::make_unique<UARTComponent>(logger_, config_.SensorSettings().UARTData);
}

std::unique_ptr<StorageOf> SystemFactory::Storage() {
  return std::make_unique<StorageOf>(logger_, config_, clock_);
}

std::unique_ptr<LCDComponent> SystemFactory::LCD() {
  return std::make_unique<LCDComponent>(logger_, config_);
}

std::unique_ptr<USBComponent> SystemFactory::USBState() {
  // The state-file location from the USB settings is resolved through DevicePath before
  // halUSB::New builds the USB object that the component then owns.
  return std::make_unique<USBComponent>(
      halUSB::New(logger_, platform::DevicePath(config_.USBSettings().StateFileLocation), clock_));
}

std::unique_ptr<PWMComponent> SystemFactory::PWMBuzzer() {
  return std::make_unique<PWMComponent>(logger_);
}

std::unique_ptr<FuelGaugeComponent> SystemFactory::FuelGauge() {
  return std::make_unique<FuelGaugeComponent>();
}

// The fuel gauge component itself is passed as the supply's fuelGauger, so gauge readings reach
// the supply through its forwarding methods.
std::unique_ptr<PowerSupplyComponent> SystemFactory::PowerSupply(FuelGaugeComponent& fuelGauge) {
  return std::make_unique<PowerSupplyComponent>(logger_, fuelGauge);
}

std::unique_ptr<SysInfoComponent> SystemFactory::SystemInformation() {
  return std::make_unique<SysInfoComponent>(logger_, runner_);
}

std::unique_ptr<StatisticsComponent> SystemFactory::SensorStatistics() {
  return std::make_unique<StatisticsComponent>(clock_);
}

std::unique_ptr<SensorManagerComponent> SystemFactory::SensorManager(UARTComponent& port,
                                                                     StatisticsComponent& stats) {
  // The sensor manager gets the port and statistics objects by reference, so the serial port and
  // statistics components must outlive it.
  return std::make_unique<SensorManagerComponent>(logger_, config_, port.Port(), stats.Stats(),
                                                  clock_);
}

std::unique_ptr<SoundComponent> SystemFactory::Sound(PWMComponent& pwm) {
  return std::make_unique<SoundComponent>(logger_, pwm.PWM(), config_);
}

std::unique_ptr<WifiComponent> SystemFactory::Wifi() {
  return std::make_unique<WifiComponent>(logger_, config_, runner_, clock_);
}

std::unique_ptr<PowerViewComponent> SystemFactory::PowerView(PowerSupplyComponent& supply) {
  return std::make_unique<PowerViewComponent>(logger_, supply.Supply(), clock_);
}

std::unique_ptr<SerialNumbersOf> SystemFactory::SerialNumbers() {
  return std::make_unique<SerialNumbersOf>(logger_);
}

std::unique_ptr<DataControlComponent> SystemFactory::DataControl(SensorManagerComponent& sensor,
                                                                 StorageOf& storage,
                                                                 StatisticsComponent& stats,
                                                                 SerialNumbersOf& serialNumbers) {
  // Data control is wired to the sensor manager, storage, statistics and serial numbers, so those
  // four components are built before it.
  return std::make_unique<DataControlComponent>(logger_, config_, sensor.Manager(), storage.Store(),
                                                stats.Stats(), serialNumbers.Numbers(), clock_);
}

std::unique_ptr<TimeZoneControlComponent> SystemFactory::TimeZoneControl() {
  return std::make_unique<TimeZoneControlComponent>(runner_);
}

std::unique_ptr<NetCommsComponent> SystemFactory::NetComms(WifiComponent& wifi,
                                                           TimeZoneControlComponent& timezone) {
  // Net comms reaches the Wi-Fi station and time-zone control through its own small interfaces,
  // adapted inside NetCommsComponent.
  return std::make_unique<NetCommsComponent>(logger_, config_, wifi.Station(), timezone.Control(),
                                             runner_);
}

std::unique_ptr<MenuComponent> SystemFactory::Menu(DataControlComponent& dataControl,
                                                   SoundComponent& sound,
                                                   SensorManagerComponent& sensor,
                                                   SerialNumbersOf& serialNumbers,
                                                   WifiComponent& wifi, NetCommsComponent& netComms,
                                                   platform::UiExecutor& executor) {
  // The executor comes from the caller; the menu uses it both to post work to the UI thread and to
  // relay setting changes.
  return NewMenu(MenuObjects{.logger = logger_,
                             .config = config_,
                             .dataControl = dataControl.Control(),
                             .sound = sound.Sound(),
                             .sensor = sensor.Manager(),
                             .serialNumbers = serialNumbers.Numbers(),
                             .wifi = wifi.Station(),
                             .netComms = netComms.Comms(),
                             .executor = executor,
                             .clock = clock_});
}

std::unique_ptr<AQIComponent> SystemFactory::AQI() {
  return std::make_unique<AQIComponent>(logger_, config_, clock_);
}

std::unique_ptr<DeviceBundle> SystemFactory::DisplayDevices(
    SensorManagerComponent& sensor, SoundComponent& sound, USBComponent& usb, AQIComponent& aqi,
    PowerViewComponent& power, SysInfoComponent& sysInfo, NetCommsComponent& netComms,
    WifiComponent& wifi, SerialNumbersOf& serialNumbers, StatisticsComponent& stats) {
  // Each reference is taken from the inner object of its component, so the bundle is valid only
  // while all ten components live.
  return std::make_unique<DeviceBundle>(
      sensor.Manager(), sound.Sound(), usb.USB(), aqi.Calculator(), power.View(), sysInfo.Info(),
      netComms.Comms(), wifi.Station(), serialNumbers.Numbers(), stats.Stats());
}

std::unique_ptr<DisplayWithUpgrade> SystemFactory::Display(
    LCDComponent& lcd, MenuComponent& menu, StorageOf& storage, RuntimeInterfacer& runtime,
    DeviceBundle& devices, TimeZoneControlComponent& timezone, DataControlComponent& dataControl,
    platform::UiExecutor& executor) {
  // Most device references come from the bundle, while storage, time zone, menu and data control
  // come from their own components; runtime is passed by address.
  return NewDisplay(DisplayObjects{.logger = logger_,
                                   .config = config_,
                                   .lcd = lcd.LCD(),
                                   .usb = devices.usb,
                                   .sound = devices.sound,
                                   .sensor = devices.sensor,
                                   .aqi = devices.aqi,
                                   .power = devices.power,
                                   .sysInfo = devices.sysInfo,
                                   .stats = devices.stats,
                                   .serialNumbers = devices.serialNumbers,
                                   .storage = storage.Store(),
                                   .timezone = timezone.Control(),
                                   .menu = menu.Menu(),
                                   .dataControl = dataControl.Control(),
                                   .wifi = devices.wifi,
                                   .netComms = devices.netComms,
                                   .runner = runner_,
                                   .executor = executor,
                                   .runtime = &runtime,
                                   .clock = clock_});
}

std::unique_ptr<UpgradeComponent> SystemFactory::Upgrade(DisplayWithUpgrade& display,
                                                         RuntimeInterfacer& runtime) {
  // Upgrade notices are taken from the display, so the display must be built before the upgrade
  // component.
  return std::make_unique<UpgradeComponent>(logger_, config_, display.UpgradeNotices(), &runtime,
                                            runner_, clock_);
}

helpers::Result<std::unique_ptr<watchdog::Watchdog>> SystemFactory::Watchdog() {
  // Building the watchdog can fail, so the caller gets a Result rather than a component; the
  // factory's notifier_ is passed by address.
  return watchdog::Watchdog::New(&logger_, &notifier_, clock_);
}

std::unique_ptr<GpioButtons> SystemFactory::GPIO() {
  return std::make_unique<GpioButtons>(logger_, clock_);
}

// This explicit instantiation compiles the Build template for SystemFactory in this file, where
// every component type above is complete.
template Built Build<SystemFactory>(SystemFactory& f, const Options& o);

}  // namespace appMain
