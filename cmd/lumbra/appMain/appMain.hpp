// The application builder: builds every object in the fixed order, initialises them, logs
// the start-up banner, starts the threads, runs the 10 ms main loop until the runtime
// interface ends it, and tears everything down in the fixed close order.
//
// The calling thread becomes the UI thread; the main loop runs on a thread of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cmd/lumbra/appMain/components.hpp"
#include "cmd/lumbra/appMain/contracts.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/uiExecutor.hpp"

namespace appMain {

struct Options {
  std::string version;
  std::string commit;
  dbg::Logger& logger;
  RuntimeInterfacer& runtime;
  platform::UiExecutor& executor;
  platform::Clock& clock = platform::DefaultClock();
  // Where the teardown's error line goes (standard output, not the logger).
  std::function<void(std::string_view line)> printLine = nullptr;
};

// Every object of the application, in construction order (so destroyed in the reverse
// order), in the roles the builder runs them in.
struct Built {
  std::unique_ptr<Component> config, uart;
  std::unique_ptr<StorageComponent> storage;
  std::unique_ptr<Component> lcd, usb, pwm, fuelGauge, powerSupply, sysInfo, stats, sensor, sound,
      wifi, powerView;
  std::unique_ptr<SerialNumbersComponent> serialNumbers;
  std::unique_ptr<Component> dataControl, timezone, netComms, menu, aqi, devices;
  std::unique_ptr<DisplayComponent> display;
  std::unique_ptr<Component> upgrade;
  std::unique_ptr<watchdog::Watchdog> watchdog;
  std::unique_ptr<GpioComponent> gpio;
};

// Builds every object in the builder's fixed order. Each step of the factory returns what it
// built, and a step that is wired to earlier objects takes them as arguments, so no step can
// reach an object that is not built yet:
//
//   Configuration(version, commit), SerialPort(), Storage(), LCD(), USBState(), PWMBuzzer(),
//   FuelGauge(), PowerSupply(fuelGauge), SystemInformation(), SensorStatistics(),
//   SensorManager(serialPort, statistics), Sound(pwmBuzzer), Wifi(), PowerView(powerSupply),
//   SerialNumbers(), DataControl(sensorManager, storage, statistics, serialNumbers),
//   TimeZoneControl(), NetComms(wifi, timeZoneControl),
//   Menu(dataControl, sound, sensorManager, serialNumbers, wifi, netComms, executor), AQI(),
//   DisplayDevices(sensorManager, sound, usbState, aqi, powerView, systemInformation,
//                  netComms, wifi, serialNumbers, statistics),
//   Display(lcd, menu, storage, runtime, devices, timeZoneControl, dataControl, executor),
//   Upgrade(display, runtime), Watchdog() (a helpers::Result), GPIO().
//
// Each step returns a std::unique_ptr to its object, which converts to the role in Built. A
// watchdog that cannot be set up ends the process (FATAL).
template <typename Factory>
Built Build(Factory& f, const Options& o) {
  auto config = f.Configuration(o.version, o.commit);
  auto uart = f.SerialPort();
  auto storage = f.Storage();
  auto lcd = f.LCD();
  auto usb = f.USBState();
  auto pwm = f.PWMBuzzer();
  auto fuelGauge = f.FuelGauge();
  auto powerSupply = f.PowerSupply(*fuelGauge);
  auto sysInfo = f.SystemInformation();
  auto stats = f.SensorStatistics();
  auto sensor = f.SensorManager(*uart, *stats);
  auto sound = f.Sound(*pwm);
  auto wifi = f.Wifi();
  auto powerView = f.PowerView(*powerSupply);
  auto serialNumbers = f.SerialNumbers();
  auto dataControl = f.DataControl(*sensor, *storage, *stats, *serialNumbers);
  auto timezone = f.TimeZoneControl();
  auto netComms = f.NetComms(*wifi, *timezone);
  auto menu = f.Menu(*dataControl, *sound, *sensor, *serialNumbers, *wifi, *netComms, o.executor);
  auto aqi = f.AQI();
  auto devices = f.DisplayDevices(*sensor, *sound, *usb, *aqi, *powerView, *sysInfo, *netComms,
                                  *wifi, *serialNumbers, *stats);
  o.logger.Info("Running without the clientapp server");
  auto display =
      f.Display(*lcd, *menu, *storage, o.runtime, *devices, *timezone, *dataControl, o.executor);
  auto upgrade = f.Upgrade(*display, o.runtime);
  auto watchdog = f.Watchdog();
  if (!watchdog) {
    o.logger.Fatal(watchdog.error());
  }
  auto gpio = f.GPIO();
  return Built{
      std::move(config),   std::move(uart),      std::move(storage),       std::move(lcd),
      std::move(usb),      std::move(pwm),       std::move(fuelGauge),     std::move(powerSupply),
      std::move(sysInfo),  std::move(stats),     std::move(sensor),        std::move(sound),
      std::move(wifi),     std::move(powerView), std::move(serialNumbers), std::move(dataControl),
      std::move(timezone), std::move(netComms),  std::move(menu),          std::move(aqi),
      std::move(devices),  std::move(display),   std::move(upgrade),       std::move(*watchdog),
      std::move(gpio)};
}

// Runs what Build built: the Init and InitsComplete steps, the start-up record, the threads
// and the main loop, then the teardown. Returns after the teardown.
void Run(Options options, Built built);

// Builds with factory and runs. Returns after the teardown.
template <typename Factory>
void AppMain(Options options, Factory& factory) {
  Built built = Build(factory, options);
  Run(std::move(options), std::move(built));
}

}  // namespace appMain
