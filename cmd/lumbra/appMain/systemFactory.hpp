// Builds the application's real objects (and the stand-ins of those not part of it yet) and
// wires each to the objects it needs.
#pragma once

#include <memory>

#include "cmd/lumbra/appMain/components.hpp"
#include "cmd/lumbra/appMain/nullPackages.hpp"
#include "internal/config/config.hpp"
#include "internal/hal/halPower/halPower.hpp"
#include "internal/hal/halStorage/halStorage.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/platform/uiExecutor.hpp"
#include "internal/sensor/sensorStats/sensorStats.hpp"
#include "internal/watchdog/notifier.hpp"

namespace halLCD {
class LCD;
}
namespace halUSB {
class USB;
}
namespace halPWM {
class PWM;
}
namespace halSysInfo {
class SysInfo;
}
namespace power {
class Power;
}
namespace timedatectl {
class TimeDateControl;
}
namespace sound {
class Sound;
}
namespace screens {
class Menuer;
}

namespace aqi {
class Aqi;
}
namespace dataControl {
class DataControl;
}
namespace halUART {
class UART;
}
namespace sensor {
class Sensor;
}
namespace serialnum {
class SerialNumber;
}
namespace wifi {
class Wifi;
}
namespace netcomms {
class NetComms;
}
namespace upgrade {
class displayer;
}

namespace appMain {

class SystemFactory final : public Factory {
 public:
  SystemFactory(dbg::Logger& logger, config::Config& config, platform::CommandRunner& runner,
                platform::Clock& clock = platform::DefaultClock());
  ~SystemFactory() override;

  // Where the display's reboot and power-off requests go (none: they are dropped).
  void SetRuntime(RuntimeInterfacer* runtime) { runtime_ = runtime; }
  // The UI thread's executor: calls from other threads reach the display and the menu
  // through it. Must be set before the display and the menu are built.
  void SetExecutor(platform::UiExecutor* executor) { executor_ = executor; }

  std::unique_ptr<Component> Configuration(const std::string& version,
                                           const std::string& commit) override;
  std::unique_ptr<Component> SerialPort() override;
  std::unique_ptr<StorageComponent> Storage() override;
  std::unique_ptr<Component> LCD() override;
  std::unique_ptr<Component> USBState() override;
  std::unique_ptr<Component> PWMBuzzer() override;
  std::unique_ptr<Component> FuelGauge() override;
  std::unique_ptr<Component> PowerSupply() override;
  std::unique_ptr<Component> SystemInformation() override;
  std::unique_ptr<Component> SensorStatistics() override;
  std::unique_ptr<Component> SensorManager() override;
  std::unique_ptr<Component> Sound() override;
  std::unique_ptr<Component> Wifi() override;
  std::unique_ptr<Component> PowerView() override;
  std::unique_ptr<SerialNumbersComponent> SerialNumbers() override;
  std::unique_ptr<Component> DataControl() override;
  std::unique_ptr<Component> TimeZoneControl() override;
  std::unique_ptr<Component> NetComms() override;
  std::unique_ptr<Component> Menu() override;
  std::unique_ptr<Component> AQI() override;
  std::unique_ptr<Component> DisplayDevices() override;
  std::unique_ptr<DisplayComponent> Display() override;
  std::unique_ptr<Component> Upgrade() override;
  helpers::Result<std::unique_ptr<watchdog::Watchdog>> Watchdog() override;
  std::unique_ptr<GpioComponent> GPIO() override;

 private:
  dbg::Logger& logger_;
  config::Config& config_;
  platform::CommandRunner& runner_;
  platform::Clock& clock_;
  watchdog::SystemdNotifier notifier_;

  // The typed objects later steps are wired to (owned by the builder's components).
  power::halPowerer* powerSupply_ = nullptr;
  halPower::fuelGauger* fuelGauge_ = nullptr;
  halStorage::Storage* storage_ = nullptr;
  sensorStats::SensorStats* stats_ = nullptr;
  aqi::Aqi* aqi_ = nullptr;
  halUART::UART* uart_ = nullptr;
  sensor::Sensor* sensor_ = nullptr;
  const serialnum::SerialNumber* serialNumbers_ = nullptr;
  dataControl::DataControl* dataControl_ = nullptr;
  halLCD::LCD* lcd_ = nullptr;
  halUSB::USB* usb_ = nullptr;
  halPWM::PWM* pwm_ = nullptr;
  halSysInfo::SysInfo* sysInfo_ = nullptr;
  power::Power* powerView_ = nullptr;
  timedatectl::TimeDateControl* timezone_ = nullptr;
  sound::Sound* sound_ = nullptr;
  wifi::Wifi* wifi_ = nullptr;
  netcomms::NetComms* netComms_ = nullptr;
  upgrade::displayer* upgradeDisplay_ = nullptr;
  screens::Menuer* menu_ = nullptr;
  RuntimeInterfacer* runtime_ = nullptr;
  platform::UiExecutor* executor_ = nullptr;
};

}  // namespace appMain
