// The settings menu as the builder runs it: menu::Menu over the application's real objects.
#pragma once

#include <memory>

#include "cmd/lumbra/appMain/components.hpp"
#include "internal/config/config.hpp"
#include "internal/dataControl/dataControl.hpp"
#include "internal/netcomms/netcomms.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/uiExecutor.hpp"
#include "internal/sensor/sensor.hpp"
#include "internal/serialnum/serialnum.hpp"
#include "internal/ui/display/screens/services.hpp"
#include "internal/ui/sound/sound.hpp"
#include "internal/wifi/wifi.hpp"

namespace appMain {

// The objects the menu is wired to; each must outlive the menu.
struct MenuObjects {
  dbg::Logger& logger;
  config::Config& config;
  dataControl::DataControl& dataControl;
  sound::Sound& sound;
  sensor::Sensor& sensor;
  const serialnum::SerialNumber& serialNumbers;
  wifi::Wifi& wifi;
  netcomms::NetComms& netComms;
  // The menu's worker hands its results to the UI thread here, and setting changes written
  // on other threads reach the menu through it.
  platform::UiExecutor& executor;
  const platform::Clock& clock;
};

class MenuComponent : public Component {
 public:
  std::string_view Name() const override { return "menu"; }
  virtual screens::Menuer& Menu() = 0;
};

std::unique_ptr<MenuComponent> NewMenu(const MenuObjects& objects);

}  // namespace appMain
