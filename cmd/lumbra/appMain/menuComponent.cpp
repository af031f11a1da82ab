/*
 * Builds the menu component by wrapping each application object in the menu's adapter type and
 * handing the bundle to menu::Menu, together with a post function that queues work on the UI
 * executor and a Wi-Fi passphrase check. ConfigOnUi sits between the configuration and the menu.
 * It registers a SettingListenerOnUi relay with the configuration, so a setting change written on
 * any thread calls the menu's listener on the UI thread. On Close the relay is shut before the
 * menu, and the destructor unregisters the relay and the level converter from the configuration.
 */
#include "cmd/lumbra/appMain/menuComponent.hpp"

#include "cmd/lumbra/appMain/uiRelay.hpp"
#include "internal/ui/menu/adapters.hpp"
#include "internal/ui/menu/menu.hpp"
#include "internal/wifi/wifi.hpp"

namespace appMain {

namespace {

// The configuration, except that the menu's setting listener is called on the UI thread:
// settings written on other threads (data control, the web server) reach it there.
class ConfigOnUi final : public menu::ConfigerFor<config::Config> {
 public:
  // The lambda reads listener_, which is declared before relay_ and so is already
  // null-initialised; a change arriving before RegisterUserSettingChange is dropped.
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
  // The listener is stored before the relay is opened and registered, so a change delivered right
  // after registration already finds its target.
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
  // Every adapter and config_ are declared before menu_, so they exist when menu_ takes references
  // to them in Services, and they are destroyed after it.
  explicit MenuOf(const MenuObjects& o)
      : config_(o.config, o.executor),
        dataControl_(o.dataControl),
        sound_(o.sound),
        sensor_(o.sensor),
        serial_(o.serialNumbers),
        wifi_(o.wifi),
        network_(o.netComms),
        menu_(o.logger,
              menu::Services{.config = config_,
                             .dataControl = dataControl_,
                             .sound = sound_,
                             .sensor = sensor_,
                             .wifi = wifi_,
                             .network = network_,
                             .serialNum = serial_},
              menu::Options{.post = [&executor = o.executor](
                                        std::function<void()> fn) { executor.Post(std::move(fn)); },
                            .passwordValidator =
                                [](const std::string& text) { return wifi::CheckPassphrase(text); },
                            .clock = o.clock}) {}

  void InitsComplete() override { menu_.InitsComplete(); }
  // The relay is closed first, so no setting change is delivered to the menu while the menu is
  // closing.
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
  menu::WifierFor<wifi::Wifi> wifi_;
  menu::NetworkerFor<netcomms::NetComms> network_;
  menu::Menu menu_;
};

}  // namespace

// The caller owns the result through the MenuComponent interface; every object in MenuObjects must
// outlive it.
std::unique_ptr<MenuComponent> NewMenu(const MenuObjects& objects) {
  return std::make_unique<MenuOf>(objects);
}

}  // namespace appMain
