#include <gtest/gtest.h>

#include "internal/ui/menu/menuTestSupport.hpp"

namespace menu::testing {
namespace {

class MenuFlags : public MenuTest {
 protected:
  // The display flag of the built row with the purpose; nullopt when it is not built.
  std::optional<MenuDispFlag> flagOf(const std::string& purpose) {
    for (const auto& p : menu_->pages().pages) {
      for (const auto& row : p.pgContentCfg.PageItems) {
        if (row.Purpose == purpose) return row.DispFlag;
      }
    }
    return std::nullopt;
  }
};

struct startCase {
  const char* wifi;
  const char* err;  // the error of switching Wi-Fi on; empty for none
  const char* command;
  MenuDispFlag rows;
};

class MenuStartUp : public MenuFlags, public ::testing::WithParamInterface<startCase> {};

TEST_P(MenuStartUp, SwitchesWifiAndSetsItsRows) {
  const startCase& c = GetParam();
  store("dWifiEnabled", c.wifi);
  if (*c.err != 0) wifi_.onErr = helpers::Error::New(c.err);
  build(false);
  // The table leaves the hot-spot switch out until the start-up decides on it.
  EXPECT_EQ(flagOf("tWifiAccessPoint"), std::nullopt);
  menu_->InitsComplete();
  EXPECT_EQ(commands_.Get(), std::vector<std::string>{c.command});
  EXPECT_EQ(flagOf("tWifiAccessPoint"), c.rows);
  EXPECT_EQ(flagOf("aWifiViewNetworks"), c.rows);
  EXPECT_EQ(cfg_->FindConfigMenuItemForPurpose("tWifiAccessPoint")->DispFlag, c.rows);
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
      {"dAnalogChannel",
       "None",
       true,
       {{"dAnalog0VLevel", MenuDispFlag::Disabled}, {"dAnalog5VLevel", MenuDispFlag::Disabled}}},
      {"dAnalogChannel",
       "NO₂",
       true,
       {{"dAnalog0VLevel", MenuDispFlag::Shown}, {"dAnalog5VLevel", MenuDispFlag::Shown}}},
      {"aWifiClearPassword", "", false, {{"aWifiClearPassword", MenuDispFlag::Disabled}}},
      {"aWifiClearPassword", "", true, {{"aWifiClearPassword", MenuDispFlag::Shown}}},
      {"dWifiEnabled",
       "On",
       true,
       {{"tWifiAccessPoint", MenuDispFlag::Shown}, {"aWifiViewNetworks", MenuDispFlag::Shown}}},
      {"dWifiEnabled",
       "Off",
       true,
       {{"tWifiAccessPoint", MenuDispFlag::Disabled},
        {"aWifiViewNetworks", MenuDispFlag::Disabled}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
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
  ASSERT_FALSE(cfg_->SetUserConfigStr("dAnalogChannel", "None"));
  EXPECT_EQ(flagOf("dAnalog0VLevel"), MenuDispFlag::Disabled);
}

TEST_F(MenuFlags, RowsKeepTheirFlagsWhenThePagesAreRebuilt) {
  store("dWifiEnabled", "On");
  store("dAnalogChannel", "None");
  wifi_.credentials = false;
  build();
  ASSERT_EQ(flagOf("aWifiClearPassword"), MenuDispFlag::Disabled);
  ASSERT_EQ(flagOf("dAnalog0VLevel"), MenuDispFlag::Disabled);
  // Entering a page that a builder fills rebuilds every page.
  display_.data.Data = {channel("NO2", "NO₂", tpsensor::SensorType::Gas)};
  open("Span Calibration");
  EXPECT_EQ(flagOf("aWifiClearPassword"), MenuDispFlag::Disabled);
  EXPECT_EQ(flagOf("dAnalog0VLevel"), MenuDispFlag::Disabled);
  EXPECT_EQ(flagOf("dAnalog5VLevel"), MenuDispFlag::Disabled);
  EXPECT_EQ(flagOf("tWifiAccessPoint"), MenuDispFlag::Shown);
}

}  // namespace
}  // namespace menu::testing
