#include "cmd/lumbra/appMain/menuComponent.hpp"

#include "cmd/lumbra/appMain/uiRelay.hpp"
#include "internal/ui/menu/adapters.hpp"
#include "internal/ui/menu/menu.hpp"
#include "internal/wifi/wpaconf/credentials.hpp"

namespace appMain {

namespace {

// The station; its hot-spot mode is not part of the application yet.
class StationOnly final : public menu::wifier {
 public:
  explicit StationOnly(wifi::Wifi& w) : w_(w) {}
  helpers::Error ClearWifiCredentials(bool reconfigure) override {
    return w_.ClearWifiCredentials(reconfigure);
  }
  bool CredentialsDefined() override { return w_.CredentialsDefined(); }
  helpers::Error EnableAccessPoint(const std::string&, const std::string&, const std::string&,
                                   const std::string&) override {
    return helpers::Error::New("the hot-spot is not available");
  }
  helpers::Result<std::vector<wifi::Network>> NetworkList() override { return w_.NetworkList(); }
  helpers::Error Off() override { return w_.Off(); }
  helpers::Error On() override { return w_.On(); }
  helpers::Error SetWifiCredentials(const std::string& ssid, const std::string& passphrase,
                                    bool reconfigure) override {
    return w_.SetWifiCredentials(ssid, passphrase, reconfigure);
  }

 private:
  wifi::Wifi& w_;
};

// Net comms is not part of the application yet.
class NoNetwork final : public menu::networker {
 public:
  std::pair<std::string, helpers::Error> ResetAllAccessPtServices() override { return {}; }
  helpers::Error StartDHCPServer() override {
    return helpers::Error::New("the DHCP server is not available");
  }
  void StartWebServer() override {}
  helpers::Error StopDHCPClient() override {
    return helpers::Error::New("the DHCP client is not available");
  }
};

// The configuration, except that the menu's setting listener is called on the UI thread:
// settings written on other threads (data control, the web server) reach it there.
class ConfigOnUi final : public menu::ConfigerFor<config::Config> {
 public:
  ConfigOnUi(config::Config& c, platform::UiExecutor& executor)
      : ConfigerFor(c), c_(c), relay_(executor, [this](const std::string& key) {
          if (listener_ != nullptr) {
            listener_->UserSettingChanged(key);
          }
        }) {}
  // The configuration outlives the menu: it forgets the relay and the level converter.
  ~ConfigOnUi() override {
    c_.UnregisterUserSettingChange(&relay_);
    c_.RegisterSensorValMenuOptions(nullptr);
  }
  void RegisterUserSettingChange(tpconfig::UserSettingChanger* listener) override {
    listener_ = listener;
    relay_.Open();
    c_.RegisterUserSettingChange(&relay_);
  }
  void Close() { relay_.Close(); }

 private:
  config::Config& c_;
  tpconfig::UserSettingChanger* listener_ = nullptr;
  SettingListenerOnUi relay_;
};

class MenuOf final : public MenuComponent {
 public:
  explicit MenuOf(const MenuObjects& o)
      : config_(o.config, o.executor),
        dataControl_(o.dataControl),
        sound_(o.sound),
        sensor_(o.sensor),
        serial_(o.serialNumbers),
        wifi_(o.wifi),
        menu_(o.logger,
              menu::Services{.config = config_,
                             .dataControl = dataControl_,
                             .sound = sound_,
                             .sensor = sensor_,
                             .wifi = wifi_,
                             .network = network_,
                             .serialNum = serial_},
              menu::Options{
                  .post = [&executor = o.executor](
                              std::function<void()> fn) { executor.Post(std::move(fn)); },
                  .passwordValidator =
                      [](const std::string& text) { return wpaconf::ValidatePassword(text); },
                  .clock = o.clock}) {}

  void InitsComplete() override { menu_.InitsComplete(); }
  helpers::Error Close() override {
    config_.Close();
    return menu_.Close();
  }
  screens::Menuer& Menu() override { return menu_; }

 private:
  ConfigOnUi config_;
  menu::DataControllerFor<dataControl::DataControl> dataControl_;
  menu::SounderFor<sound::Sound> sound_;
  menu::SensorProviderFor<sensor::Sensor> sensor_;
  menu::SerialNumerFor<const serialnum::SerialNumber> serial_;
  StationOnly wifi_;
  NoNetwork network_;
  menu::Menu menu_;
};

}  // namespace

std::unique_ptr<MenuComponent> NewMenu(const MenuObjects& objects) {
  return std::make_unique<MenuOf>(objects);
}

}  // namespace appMain
