// The Wi-Fi station as the builder runs it: wifi::Wifi with the ICMP echo client of its
// internet check, the application's command runner and clock, and the support folder for its
// hot-spot file. Built, it is registered with
// the configuration as the credential clearer of a factory reset; closing (or destroying)
// it takes that registration back first, so the configuration never calls a closed station.
#pragma once

#include "cmd/lumbra/appMain/components.hpp"
#include "internal/config/config.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "internal/wifi/icmpPinger.hpp"
#include "internal/wifi/wifi.hpp"

namespace appMain {

class WifiComponent final : public Component {
 public:
  WifiComponent(dbg::Logger& logger, config::Config& config, platform::CommandRunner& runner,
                platform::Clock& clock)
      : config_(config), wifi_(logger, pinger_, options(config, runner, clock)) {
    config_.RegisterWifiConfig(&wifi_);
  }
  ~WifiComponent() override { config_.RegisterWifiConfig(nullptr); }

  std::string_view Name() const override { return "wifi"; }
  void Update() override { wifi_.Update(); }
  helpers::Error Close() override {
    config_.RegisterWifiConfig(nullptr);
    return wifi_.Close();
  }
  wifi::Wifi& Station() { return wifi_; }

 private:
  static wifi::Options options(const config::Config& config, platform::CommandRunner& runner,
                               platform::Clock& clock) {
    wifi::Options opts;
    opts.Runner = &runner;
    opts.Clock = &clock;
    opts.SupportDirectory = config.SupportSettings();
    // Under a device root (host runs, tests) nothing leaves this machine: the internet check
    // pings the loop-back address, so a simulated link reads "connected".
    if (!platform::DeviceRoot().empty()) {
      opts.InternetHost = "127.0.0.1";
    }
    return opts;
  }

  config::Config& config_;
  wifi::ICMPPinger pinger_;
  wifi::Wifi wifi_;
};

}  // namespace appMain
