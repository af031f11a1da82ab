// Net comms as the builder runs it: netcomms::NetComms (the set-up web server and the DHCP
// switch) over the configuration, the Wi-Fi station and the time-zone control, each reached
// through the small interface net comms declares. The web server tells the display through
// the relay the display component registers (RegisterToWebServer), on the UI thread.
#pragma once

#include <string>
#include <vector>

#include "cmd/lumbra/appMain/components.hpp"
#include "internal/config/config.hpp"
#include "internal/netcomms/netcomms.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/timedatectl/timedatectl.hpp"
#include "internal/wifi/wifi.hpp"

namespace appMain {

class NetCommsComponent final : public Component {
 public:
  NetCommsComponent(dbg::Logger& logger, config::Config& config, wifi::Wifi& wifi,
                    const timedatectl::TimeDateControl& timezone, platform::CommandRunner& runner)
      : config_(config),
        wifi_(wifi),
        timezone_(timezone),
        comms_(logger, config_, wifi_, timezone_, options(runner)) {}

  std::string_view Name() const override { return "net comms"; }
  helpers::Error Init() override {
    comms_.Init();
    return {};
  }
  void InitsComplete() override { comms_.InitsComplete(); }
  void Update() override { comms_.Update(); }
  helpers::Error Close() override { return comms_.Close(); }
  netcomms::NetComms& Comms() { return comms_; }

 private:
  class Config final : public netcomms::configer {
   public:
    explicit Config(config::Config& c) : c_(c) {}
    tpconfig::NetworkConfig NetworkSettings() override { return c_.NetworkSettings(); }
    helpers::Error SetUserConfigStr(const std::string& key, const std::string& value) override {
      return c_.SetUserConfigStr(key, value);
    }
    tpconfig::SupportConfig SupportSettings() override {
      return tpconfig::SupportConfig{.Directory = c_.SupportSettings()};
    }

   private:
    config::Config& c_;
  };

  class Station final : public netcomms::wifier {
   public:
    explicit Station(wifi::Wifi& w) : w_(w) {}
    helpers::Result<std::vector<std::string>> SSIDList() override { return w_.SSIDList(); }
    helpers::Error SetWifiCredentials(const std::string& ssid, const std::string& passphrase,
                                      bool reconfigure) override {
      return w_.SetWifiCredentials(ssid, passphrase, reconfigure);
    }
    helpers::Error DisableAccessPoint() override { return w_.DisableAccessPoint(); }
    helpers::Error Off() override { return w_.Off(); }
    helpers::Error On() override { return w_.On(); }

   private:
    wifi::Wifi& w_;
  };

  // The zones the time-zone tool lists (none when it fails: every name is then refused).
  class Zones final : public netcomms::timezone {
   public:
    explicit Zones(const timedatectl::TimeDateControl& c) : c_(c) {}
    std::vector<std::string> TimezoneNames() override {
      return c_.TimezoneNames().value_or(std::vector<std::string>{});
    }
    helpers::Error SetTimezone(const std::string& name) override { return c_.SetTimezone(name); }

   private:
    const timedatectl::TimeDateControl& c_;
  };

  static netcomms::Options options(platform::CommandRunner& runner) {
    netcomms::Options opts;
    opts.Runner = &runner;
    return opts;
  }

  Config config_;
  Station wifi_;
  Zones timezone_;
  netcomms::NetComms comms_;
};

}  // namespace appMain
