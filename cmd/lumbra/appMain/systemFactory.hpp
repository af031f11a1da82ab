// Builds the application's real objects and wires each to the objects it needs.
#pragma once

#include <memory>

#include "cmd/lumbra/appMain/appMain.hpp"
#include "internal/config/config.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/platform/uiExecutor.hpp"
#include "internal/watchdog/notifier.hpp"

namespace appMain {

// The objects the factory builds, each with the package object it wraps.
class ConfigComponent;
class UARTComponent;
class StorageOf;
class LCDComponent;
class USBComponent;
class PWMComponent;
class FuelGaugeComponent;
class PowerSupplyComponent;
class SysInfoComponent;
class StatisticsComponent;
class SensorManagerComponent;
class SoundComponent;
class WifiComponent;
class PowerViewComponent;
class SerialNumbersOf;
class DataControlComponent;
class TimeZoneControlComponent;
class NetCommsComponent;
class MenuComponent;
class AQIComponent;
class DeviceBundle;
class DisplayWithUpgrade;
class UpgradeComponent;
class GpioButtons;

// The steps of Build (appMain.hpp) over the application's real objects: each step takes the
// objects it is wired to.
class SystemFactory final {
 public:
  SystemFactory(dbg::Logger& logger, config::Config& config, platform::CommandRunner& runner,
                platform::Clock& clock = platform::DefaultClock());
  ~SystemFactory();

  std::unique_ptr<ConfigComponent> Configuration(const std::string& version,
                                                 const std::string& commit);
  std::unique_ptr<UARTComponent> SerialPort();
  std::unique_ptr<StorageOf> Storage();
  std::unique_ptr<LCDComponent> LCD();
  std::unique_ptr<USBComponent> USBState();
  std::unique_ptr<PWMComponent> PWMBuzzer();
  std::unique_ptr<FuelGaugeComponent> FuelGauge();
  std::unique_ptr<PowerSupplyComponent> PowerSupply(FuelGaugeComponent& fuelGauge);
  std::unique_ptr<SysInfoComponent> SystemInformation();
  std::unique_ptr<StatisticsComponent> SensorStatistics();
  std::unique_ptr<SensorManagerComponent> SensorManager(UARTComponent& port,
                                                        StatisticsComponent& stats);
  std::unique_ptr<SoundComponent> Sound(PWMComponent& pwm);
  std::unique_ptr<WifiComponent> Wifi();
  std::unique_ptr<PowerViewComponent> PowerView(PowerSupplyComponent& supply);
  std::unique_ptr<SerialNumbersOf> SerialNumbers();
  std::unique_ptr<DataControlComponent> DataControl(SensorManagerComponent& sensor,
                                                    StorageOf& storage, StatisticsComponent& stats,
                                                    SerialNumbersOf& serialNumbers);
  std::unique_ptr<TimeZoneControlComponent> TimeZoneControl();
  std::unique_ptr<NetCommsComponent> NetComms(WifiComponent& wifi,
                                              TimeZoneControlComponent& timezone);
  // executor: the menu's worker and the setting changes of other threads reach it there.
  std::unique_ptr<MenuComponent> Menu(DataControlComponent& dataControl, SoundComponent& sound,
                                      SensorManagerComponent& sensor,
                                      SerialNumbersOf& serialNumbers, WifiComponent& wifi,
                                      NetCommsComponent& netComms, platform::UiExecutor& executor);
  std::unique_ptr<AQIComponent> AQI();
  std::unique_ptr<DeviceBundle> DisplayDevices(
      SensorManagerComponent& sensor, SoundComponent& sound, USBComponent& usb, AQIComponent& aqi,
      PowerViewComponent& power, SysInfoComponent& sysInfo, NetCommsComponent& netComms,
      WifiComponent& wifi, SerialNumbersOf& serialNumbers, StatisticsComponent& stats);
  // runtime: where the display's reboot and power-off requests go. executor: calls from
  // other threads reach the display there.
  std::unique_ptr<DisplayWithUpgrade> Display(LCDComponent& lcd, MenuComponent& menu,
                                              StorageOf& storage, RuntimeInterfacer& runtime,
                                              DeviceBundle& devices,
                                              TimeZoneControlComponent& timezone,
                                              DataControlComponent& dataControl,
                                              platform::UiExecutor& executor);
  std::unique_ptr<UpgradeComponent> Upgrade(DisplayWithUpgrade& display,
                                            RuntimeInterfacer& runtime);
  helpers::Result<std::unique_ptr<watchdog::Watchdog>> Watchdog();
  std::unique_ptr<GpioButtons> GPIO();

 private:
  dbg::Logger& logger_;
  config::Config& config_;
  platform::CommandRunner& runner_;
  platform::Clock& clock_;
  watchdog::SystemdNotifier notifier_;
};

// The objects above are complete only where the factory is defined: Build is made there.
extern template Built Build<SystemFactory>(SystemFactory& f, const Options& o);

}  // namespace appMain
