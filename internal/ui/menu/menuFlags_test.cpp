/*
 * Checks the rows whose display flag follows another setting. At start-up the stored Wi-Fi state
 * is switched and decides the hot-spot and network rows. After UserSettingChanged, the Wi-Fi,
 * credentials and analogue-channel settings set their rows, and the flags survive a rebuild of the
 * pages. With the real settings screen drawn on a canvas, the widgets look disabled exactly when
 * the menu treats the rows as disabled, also after a network scan rebuilt the pages behind the
 * screen.
 */
#include <gtest/gtest.h>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/configFor.hpp"
#include "internal/ui/display/screens/commonData.hpp"
#include "internal/ui/display/screens/settingsMenu.hpp"
#include "internal/ui/menu/menuTestSupport.hpp"
#include "internal/ui/toolkit/canvas.hpp"

namespace menu::testing {

namespace keys = tpconfig::keys;

namespace {

class MenuFlags : public MenuTest {
 protected:
  // The display flag of the built row with the purpose; nullopt when it is not built.
  std::optional<MenuDispFlag> flagOf(const std::string& purpose) {
    for (const auto& p : menu_->pages().pages) {
      for (const auto& row : p.pgContentCfg->PageItems) {
        if (row.Purpose == purpose) return row.DispFlag;
      }
    }
    return std::nullopt;
  }
};

struct startCase {
  const char* wifi;
  const char* err;  // the error of switching Wi-Fi on; empty for none
  // command is the one command the Wi-Fi switch should issue; rows is the flag both Wi-Fi rows
  // should end with.
  const char* command;
  MenuDispFlag rows;
};

class MenuStartUp : public MenuFlags, public ::testing::WithParamInterface<startCase> {};

TEST_P(MenuStartUp, SwitchesWifiAndSetsItsRows) {
  const startCase& c = GetParam();
  store(keys::kWifiEnabled, c.wifi);
  // Only a non-empty err makes switching fail.
  if (*c.err != 0) wifi_.onErr = helpers::Error::New(c.err);
  build(false);
  // The table leaves the hot-spot switch out until the start-up decides on it.
  EXPECT_EQ(flagOf(keys::kWifiAccessPoint), std::nullopt);
  menu_->InitsComplete();
  EXPECT_EQ(commands_.Get(), std::vector<std::string>{c.command});
  // The flag follows the stored value, not the switch's result: the failing case still shows both
  // rows.
  EXPECT_EQ(flagOf(keys::kWifiAccessPoint), c.rows);
  EXPECT_EQ(flagOf(keys::kWifiViewNetworks), c.rows);
  // The table row holds the flag too, as setItemDispFlag writes it there, so later rebuilds keep
  // the row in the menu.
  EXPECT_EQ(cfg_->FindConfigMenuItemForPurpose(keys::kWifiAccessPoint)->DispFlag, c.rows);
  if (*c.err != 0) {
    EXPECT_TRUE(logged(std::string("level=error msg=error setting the wifi ON in "
                                   "UserSettingChanged: ") +
                       c.err));
  }
}

INSTANTIATE_TEST_SUITE_P(Wifi, MenuStartUp,
                         ::testing::Values(startCase{"Off", "", "Off", MenuDispFlag::Disabled},
                                           startCase{"On", "", "On", MenuDispFlag::Shown},
                                           startCase{"On", "no wpa", "On", MenuDispFlag::Shown}));

TEST_F(MenuFlags, SettingsThatOtherRowsFollow) {
  build();
  const struct {
    const char* key;
    const char* value;
    bool credentials;
    std::vector<std::pair<const char*, MenuDispFlag>> rows;
  } cases[] = {
      {keys::kAnalogChannel,
       "None",
       true,
       {{keys::kAnalog0VLevel, MenuDispFlag::Disabled},
        {keys::kAnalog5VLevel, MenuDispFlag::Disabled}}},
      {keys::kAnalogChannel,
       "NO₂",
       true,
       {{keys::kAnalog0VLevel, MenuDispFlag::Shown}, {keys::kAnalog5VLevel, MenuDispFlag::Shown}}},
      {keys::kWifiClearPassword, "", false, {{keys::kWifiClearPassword, MenuDispFlag::Disabled}}},
      {keys::kWifiClearPassword, "", true, {{keys::kWifiClearPassword, MenuDispFlag::Shown}}},
      {keys::kWifiEnabled,
       "On",
       true,
       {{keys::kWifiAccessPoint, MenuDispFlag::Shown},
        {keys::kWifiViewNetworks, MenuDispFlag::Shown}}},
      {keys::kWifiEnabled,
       "Off",
       true,
       {{keys::kWifiAccessPoint, MenuDispFlag::Disabled},
        {keys::kWifiViewNetworks, MenuDispFlag::Disabled}}},
  };
  // The cases run in order on one menu, so each starts from the flags the one before left.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // The credentials cases store nothing: that row follows wifi_.credentials alone.
    if (*c.value != 0) store(c.key, c.value);
    wifi_.credentials = c.credentials;
    const int drawn = display_.contentUpdates;
    menu_->UserSettingChanged(c.key);
    for (const auto& [purpose, flag] : c.rows) {
      EXPECT_EQ(flagOf(purpose), flag) << purpose;
    }
    EXPECT_EQ(display_.contentUpdates, drawn);  // no redraw is asked for
  }
  // A written setting reaches the menu through the configuration.
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kAnalogChannel, "None"));
  EXPECT_EQ(flagOf(keys::kAnalog0VLevel), MenuDispFlag::Disabled);
}

TEST_F(MenuFlags, RowsKeepTheirFlagsWhenThePagesAreRebuilt) {
  store(keys::kWifiEnabled, "On");
  store(keys::kAnalogChannel, "None");
  wifi_.credentials = false;
  build();
  ASSERT_EQ(flagOf(keys::kWifiClearPassword), MenuDispFlag::Disabled);
  ASSERT_EQ(flagOf(keys::kAnalog0VLevel), MenuDispFlag::Disabled);
  // Entering a page that a builder fills rebuilds every page.
  display_.data.Data = {channel("NO2", "NO₂", tpsensor::SensorType::Gas)};
  // Entering the page rebuilds every page from the table; the flags survive because
  // setItemDispFlag also wrote them to the table rows.
  open("Span Calibration");
  EXPECT_EQ(flagOf(keys::kWifiClearPassword), MenuDispFlag::Disabled);
  EXPECT_EQ(flagOf(keys::kAnalog0VLevel), MenuDispFlag::Disabled);
  EXPECT_EQ(flagOf(keys::kAnalog5VLevel), MenuDispFlag::Disabled);
  // The hot-spot row, Hidden in the table, was set Shown there at start-up, so the rebuild builds
  // it.
  EXPECT_EQ(flagOf(keys::kWifiAccessPoint), MenuDispFlag::Shown);
}

// The menu with the real settings screen: the rows it draws, refreshed, look as the menu
// treats them (disabled rows are skipped and Ok on them is ignored).
class FlagsOnScreen : public MenuFlags {
 protected:
  // Wires the real settings screen to the menu: the screen reads settings through screenConfig_,
  // and the fake display forwards each draw and selection to it.
  void start() {
    build();
    services_.Config = &screenConfig_;
    services_.Menu = menu_.get();
    common_ = std::make_unique<screens::ScnDataCommon>(services_, clock_);
    screen_ = std::make_unique<screens::SettingsMenuScreen>(
        screens::ScreenDeps{logger_, common_.get(), services_});
    canvas_.SetContent(screen_->Container());
    display_.announcePages = false;  // the screen announces the pages it shows
    display_.onDraw = [this](int selected) {
      // Every draw hands the screen the current page's shared rows object and the selection.
      EXPECT_FALSE(screen_->UpdateMenuPageContent(menu_->MenuPageContent(), selected));
    };
    display_.onSelect = [this](int index) { screen_->SelectListItem(index); };
  }
  // The list draws its rows again and the screen is painted.
  void redraw() {
    // Refresh makes the list read the rows again; Capture paints the canvas so the widget states
    // are current.
    screen_->listBox()->Refresh();
    canvas_.Capture();
  }
  // Whether the row with the purpose on the page drawn looks disabled.
  bool looksDisabled(const std::string& purpose) {
    const int row = rowOf(purpose);
    EXPECT_GE(row, 0) << purpose;
    const auto widget = screen_->rowWidget(row);
    EXPECT_TRUE(widget) << purpose;
    return widget && widget->Disabled();
  }

  // A settings view over the same configuration the menu uses.
  display::ConfigFor<config::Config> screenConfig_{*cfg_};
  screens::ScnIntfCommon services_;
  std::unique_ptr<screens::ScnDataCommon> common_;
  std::unique_ptr<screens::SettingsMenuScreen> screen_;
  toolkit::Canvas canvas_{{240, 320}};
};

TEST_F(FlagsOnScreen, RowsLookAsTheyBehaveAtTheNextRedraw) {
  store(keys::kWifiEnabled, "Off");
  wifi_.credentials = true;
  display_.data.Data = {channel("NO2", "NO₂", tpsensor::SensorType::Gas)};
  start();
  const struct {
    const char* what;
    const char* page;
    std::function<void()> change;
    std::vector<std::pair<const char*, bool>> rows;  // purpose, disabled
  } cases[] = {
      {"Wi-Fi on",
       "Wi-Fi",
       [this] { ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kWifiEnabled, "On")); },
       {{keys::kWifiViewNetworks, false}, {keys::kWifiAccessPoint, false}}},
      {"Wi-Fi off",
       "Wi-Fi",
       [this] { ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kWifiEnabled, "Off")); },
       {{keys::kWifiViewNetworks, true}, {keys::kWifiAccessPoint, true}}},
      {"passwords cleared",
       "Wi-Fi",
       [this] {
         // Choosing the row asks for confirmation and then reports the result, so two dialogs are
         // answered.
         choose(keys::kWifiClearPassword);
         display_.answer(true);
         display_.answer(true);  // "Wi-Fi Passwords cleared ok"
       },
       {{keys::kWifiClearPassword, true}}},
      {"new credentials from the set-up page",
       "Wi-Fi",
       [this] {
         wifi_.credentials = true;
         menu_->WifiCredentialsChanged();
       },
       {{keys::kWifiClearPassword, false}}},
      {"an output channel",
       "Analog Output",
       [this] { ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kAnalogChannel, "NO₂")); },
       {{keys::kAnalog0VLevel, false}, {keys::kAnalog5VLevel, false}}},
      {"no output channel",
       "Analog Output",
       [this] { ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kAnalogChannel, "None")); },
       {{keys::kAnalog0VLevel, true}, {keys::kAnalog5VLevel, true}}},
  };
  // Each case draws the page before the change and again after it without reopening, so the
  // widgets can only follow through the rows object the screen already holds, which
  // setItemDispFlag changes in place.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.page);
    redraw();
    c.change();
    redraw();
    for (const auto& [purpose, disabled] : c.rows) {
      // The menu's flag and the drawn widget are held to the same expectation.
      EXPECT_EQ(flagOf(purpose) == MenuDispFlag::Disabled, disabled) << purpose;
      EXPECT_EQ(looksDisabled(purpose), disabled) << purpose;
    }
  }
}

TEST_F(FlagsOnScreen, RowsFollowTheMenuAfterAScanRebuiltThePagesBehindTheScreen) {
  store(keys::kWifiEnabled, "On");
  start();
  wifi_.SetNetworks(std::vector<wifi::Network>{{"Home", -45, false}});
  open("Wi-Fi Networks");
  // Leaving before the scan returns means its rebuild happens while another page is on screen.
  press(ID::Left);         // back on the Wi-Fi page before the scan is back
  // buildMenu refills each existing page's rows object, so the screen still holds the Wi-Fi page
  // object the menu changes next.
  posts_.WaitAndDrain(1);  // the scan rebuilds every page; the Wi-Fi page is not drawn again
  // Switching Wi-Fi off reaches the menu through the configuration and disables both rows on that
  // same object.
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kWifiEnabled, "Off"));
  redraw();
  EXPECT_TRUE(looksDisabled(keys::kWifiViewNetworks));
  EXPECT_TRUE(looksDisabled(keys::kWifiAccessPoint));
}

}  // namespace
}  // namespace menu::testing
