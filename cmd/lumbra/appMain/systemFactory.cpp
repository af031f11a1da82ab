#include "cmd/lumbra/appMain/systemFactory.hpp"

#include "cmd/lumbra/appMain/displayComponent.hpp"
#include "cmd/lumbra/appMain/halComponents.hpp"
#include "cmd/lumbra/appMain/menuComponent.hpp"
#include "cmd/lumbra/appMain/netcommsComponent.hpp"
#include "cmd/lumbra/appMain/upgradeComponent.hpp"
#include "cmd/lumbra/appMain/wifiComponent.hpp"
#include "internal/aqi/aqi.hpp"
#include "internal/dataControl/dataControl.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "internal/power/power.hpp"
#include "internal/sensor/sensor.hpp"
#include "internal/serialnum/serialnum.hpp"
#include "internal/timedatectl/timedatectl.hpp"
#include "internal/ui/sound/adapters.hpp"
#include "internal/ui/sound/sound.hpp"

namespace appMain {

namespace {

// The configuration as a main-loop participant.
class ConfigComponent final : public Component {
 public:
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
  explicit SerialNumbersOf(dbg::Logger& logger) : numbers_(&logger) {}
  std::string_view Name() const override { return "serial numbers"; }
  std::string Box() const override { return numbers_.Box(); }
  std::string SOM() const override { return numbers_.SOM(); }
  const serialnum::SerialNumber& Numbers() const { return numbers_; }

 private:
  serialnum::SerialNumber numbers_;
};

class StatisticsComponent final : public Component {
 public:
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

// Logging of the readings, the exports and the analogue output.
class DataControlComponent final : public Component {
 public:
  DataControlComponent(dbg::Logger& logger, config::Config& config, sensor::Sensor& sensor,
                       halStorage::Storage& storage, sensorStats::SensorStats& stats,
                       const serialnum::SerialNumber& numbers, platform::Clock& clock)
      : configer_(config),
        sensorer_(sensor),
        storer_(storage),
        stater_(stats),
        serial_(numbers),
        control_(dataControl::DataControl::New(logger, configer_, sensorer_, storer_, stater_,
                                               serial_, dac_, {.clock = clock})) {}
  std::string_view Name() const override { return "data control"; }
  void InitsComplete() override { control_->InitsComplete(); }
  void Update() override { control_->Update(); }
  helpers::Error Close() override { return control_->Close(); }
  dataControl::DataControl& Control() { return *control_; }

 private:
  dataControl::ConfigerFor<config::Config> configer_;
  dataControl::SensorerFor<sensor::Sensor> sensorer_;
  dataControl::StorageFor storer_;
  dataControl::SensorStaterFor<sensorStats::SensorStats> stater_;
  dataControl::SerialNumberFor<serialnum::SerialNumber> serial_;
  dataControl::DACOutput dac_;
  std::unique_ptr<dataControl::DataControl> control_;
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

}  // namespace

SystemFactory::SystemFactory(dbg::Logger& logger, config::Config& config,
                             platform::CommandRunner& runner, platform::Clock& clock)
    : logger_(logger), config_(config), runner_(runner), clock_(clock) {
}

SystemFactory::~SystemFactory() = default;

std::unique_ptr<Component> SystemFactory::Configuration(const std::string& version,
                                                        const std::string& commit) {
  config_.SetLumbraVersion(version);
  config_.SetLumbraCommit(commit);
  return std::make_unique<ConfigComponent>(config_);
}

std::unique_ptr<Component> SystemFactory::SerialPort() {
  auto port = std::make_unique<UARTComponent>(logger_, config_.SensorSettings().UARTData);
  uart_ = &port->Port();
  return port;
}

std::unique_ptr<StorageComponent> SystemFactory::Storage() {
  auto storage = std::make_unique<StorageOf>(logger_, config_, clock_);
  storage_ = &storage->Store();
  return storage;
}

std::unique_ptr<Component> SystemFactory::LCD() {
  auto lcd = std::make_unique<LCDComponent>(logger_, config_);
  lcd_ = &lcd->LCD();
  return lcd;
}

std::unique_ptr<Component> SystemFactory::USBState() {
  auto usb = std::make_unique<USBComponent>(
      halUSB::New(logger_, platform::DevicePath(config_.USBSettings().StateFileLocation), clock_));
  usb_ = &usb->USB();
  return usb;
}

std::unique_ptr<Component> SystemFactory::PWMBuzzer() {
  auto pwm = std::make_unique<PWMComponent>(logger_);
  pwm_ = &pwm->PWM();
  return pwm;
}

std::unique_ptr<Component> SystemFactory::FuelGauge() {
  auto gauge = std::make_unique<FuelGaugeComponent>();
  fuelGauge_ = gauge.get();
  return gauge;
}

std::unique_ptr<Component> SystemFactory::PowerSupply() {
  auto supply = std::make_unique<PowerSupplyComponent>(logger_, *fuelGauge_);
  powerSupply_ = &supply->Supply();
  return supply;
}

std::unique_ptr<Component> SystemFactory::SystemInformation() {
  auto info = std::make_unique<SysInfoComponent>(logger_, runner_);
  sysInfo_ = &info->Info();
  return info;
}

std::unique_ptr<Component> SystemFactory::SensorStatistics() {
  auto stats = std::make_unique<StatisticsComponent>(clock_);
  stats_ = &stats->Stats();
  return stats;
}

std::unique_ptr<Component> SystemFactory::SensorManager() {
  auto manager =
      std::make_unique<SensorManagerComponent>(logger_, config_, *uart_, *stats_, clock_);
  sensor_ = &manager->Manager();
  return manager;
}

std::unique_ptr<Component> SystemFactory::Sound() {
  auto s = std::make_unique<SoundComponent>(logger_, *pwm_, config_);
  sound_ = &s->Sound();
  return s;
}

std::unique_ptr<Component> SystemFactory::Wifi() {
  auto station = std::make_unique<WifiComponent>(logger_, config_, runner_, clock_);
  wifi_ = &station->Station();
  return station;
}

std::unique_ptr<Component> SystemFactory::PowerView() {
  auto view = std::make_unique<PowerViewComponent>(logger_, *powerSupply_, clock_);
  powerView_ = &view->View();
  return view;
}

std::unique_ptr<SerialNumbersComponent> SystemFactory::SerialNumbers() {
  auto numbers = std::make_unique<SerialNumbersOf>(logger_);
  serialNumbers_ = &numbers->Numbers();
  return numbers;
}

std::unique_ptr<Component> SystemFactory::DataControl() {
  auto control = std::make_unique<DataControlComponent>(logger_, config_, *sensor_, *storage_,
                                                        *stats_, *serialNumbers_, clock_);
  dataControl_ = &control->Control();
  return control;
}

std::unique_ptr<Component> SystemFactory::TimeZoneControl() {
  auto control = std::make_unique<TimeZoneControlComponent>(runner_);
  timezone_ = &control->Control();
  return control;
}

std::unique_ptr<Component> SystemFactory::NetComms() {
  auto comms = std::make_unique<NetCommsComponent>(logger_, config_, *wifi_, *timezone_, runner_);
  netComms_ = &comms->Comms();
  return comms;
}

std::unique_ptr<Component> SystemFactory::Menu() {
  auto menu = NewMenu(MenuObjects{.logger = logger_,
                                  .config = config_,
                                  .dataControl = *dataControl_,
                                  .sound = *sound_,
                                  .sensor = *sensor_,
                                  .serialNumbers = *serialNumbers_,
                                  .wifi = *wifi_,
                                  .netComms = *netComms_,
                                  .executor = *executor_,
                                  .clock = clock_});
  menu_ = &menu->Menu();
  return menu;
}

std::unique_ptr<Component> SystemFactory::AQI() {
  auto calculator = std::make_unique<AQIComponent>(logger_, config_, clock_);
  aqi_ = &calculator->Calculator();
  return calculator;
}

std::unique_ptr<Component> SystemFactory::DisplayDevices() {
  return std::make_unique<NullComponent>("display devices");
}

std::unique_ptr<DisplayComponent> SystemFactory::Display() {
  auto display = NewDisplay(DisplayObjects{.logger = logger_,
                                           .config = config_,
                                           .lcd = *lcd_,
                                           .usb = *usb_,
                                           .sound = *sound_,
                                           .sensor = *sensor_,
                                           .aqi = *aqi_,
                                           .power = *powerView_,
                                           .sysInfo = *sysInfo_,
                                           .stats = *stats_,
                                           .serialNumbers = *serialNumbers_,
                                           .storage = *storage_,
                                           .timezone = *timezone_,
                                           .menu = *menu_,
                                           .dataControl = *dataControl_,
                                           .wifi = *wifi_,
                                           .netComms = *netComms_,
                                           .runner = runner_,
                                           .executor = *executor_,
                                           .runtime = runtime_,
                                           .clock = clock_});
  upgradeDisplay_ = &display->UpgradeNotices();
  return display;
}

std::unique_ptr<Component> SystemFactory::Upgrade() {
  return std::make_unique<UpgradeComponent>(logger_, config_, *upgradeDisplay_, runtime_, runner_,
                                            clock_);
}

helpers::Result<std::unique_ptr<watchdog::Watchdog>> SystemFactory::Watchdog() {
  return watchdog::Watchdog::New(&logger_, &notifier_, clock_);
}

std::unique_ptr<GpioComponent> SystemFactory::GPIO() {
  return std::make_unique<GpioButtons>(logger_, clock_);
}

}  // namespace appMain
