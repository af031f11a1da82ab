// The display as the builder runs it: the display object over the application's real
// objects, each reached through the small interface the display declares for it.
#pragma once

#include <memory>

#include "cmd/lumbra/appMain/components.hpp"
#include "internal/aqi/aqi.hpp"
#include "internal/config/config.hpp"
#include "internal/dataControl/dataControl.hpp"
#include "internal/hal/halLCD/halLCD.hpp"
#include "internal/hal/halStorage/halStorage.hpp"
#include "internal/hal/halSysInfo/halSysInfo.hpp"
#include "internal/hal/halUSB/halUSB.hpp"
#include "internal/netcomms/netcomms.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/platform/uiExecutor.hpp"
#include "internal/power/power.hpp"
#include "internal/sensor/sensor.hpp"
#include "internal/sensor/sensorStats/sensorStats.hpp"
#include "internal/serialnum/serialnum.hpp"
#include "internal/timedatectl/timedatectl.hpp"
#include "internal/ui/display/screens/services.hpp"
#include "internal/ui/sound/sound.hpp"
#include "internal/upgrade/tpupgrade/tpupgrade.hpp"
#include "internal/wifi/wifi.hpp"

namespace appMain {

// The objects the display is wired to; each must outlive the display.
struct DisplayObjects {
  dbg::Logger& logger;
  config::Config& config;
  halLCD::LCD& lcd;
  halUSB::USB& usb;
  sound::Sound& sound;
  sensor::Sensor& sensor;
  aqi::Aqi& aqi;
  power::Power& power;
  halSysInfo::SysInfo& sysInfo;
  sensorStats::SensorStats& stats;
  const serialnum::SerialNumber& serialNumbers;
  halStorage::Storage& storage;
  timedatectl::TimeDateControl& timezone;
  screens::Menuer& menu;
  dataControl::DataControl& dataControl;
  wifi::Wifi& wifi;
  // The hot-spot's way back to station mode; the display hears the web server's notices.
  netcomms::NetComms& netComms;
  platform::CommandRunner& runner;
  // Calls from other threads (export notices, setting listeners) reach the display here.
  platform::UiExecutor& executor;
  RuntimeInterfacer* runtime = nullptr;  // none: reboot and power-off requests are dropped
  platform::Clock& clock;
};

// The display component, with the display as the upgrade manager sees it.
class DisplayWithUpgrade : public DisplayComponent {
 public:
  // The upgrade questions and progress; the calls reach the display on the UI thread, from
  // InitsComplete until Close.
  virtual tpupgrade::displayer& UpgradeNotices() = 0;
};

// Builds the display and its adapters.
std::unique_ptr<DisplayWithUpgrade> NewDisplay(const DisplayObjects& objects);

}  // namespace appMain
