// The display's menu services over fakes: the keyboard and time-zone road driven by button
// presses, a secret kept out of the logged description, and the settings screen reached
// whatever screen is current.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/display.hpp"
#include "internal/ui/display/displayTestSupport.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

using buttons::ID;
using disptest::DisplayRig;
using disptest::M;

class MenuServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.timezone.zones = {{.Name = "Europe/Paris", .Zone = "CET", .Offset = std::chrono::hours(1)},
                           {.Name = "Europe/Rome", .Zone = "CET", .Offset = std::chrono::hours(1)}};
    d_ = &rig_.make();
  }
  void press(ID id) {
    d_->ButtonPressed(id, 0);
    d_->ButtonReleased(id);
    d_->UpdateFromUserInput();
  }
  // The time-zone search as the menu opens it: the submitted text lists the zones.
  void openSearch() {
    d_->DoKeyboard(
        "System: Time Zone", "City/TZ", false,
        [this](const std::string& text) { d_->DoTimezoneSelect(text); },
        [this] { d_->SetScreen("SysTimeZone", M::Settings); },
        [](const std::string&) { return helpers::Error{}; }, false);
  }
  // On the first key ("1"): type it, then go to Submit (Up wraps to the last row, Left wraps
  // to its last key) and press it.
  void typeOneAndSubmit() {
    press(ID::Ok);
    press(ID::Up);
    press(ID::Left);
    press(ID::Ok);
  }

  DisplayRig rig_;
  Display* d_ = nullptr;
};

TEST_F(MenuServicesTest, SearchListChooseStoresTheZoneAndReturnsToTheSettings) {
  openSearch();
  EXPECT_EQ(d_->CurrentMode(), M::KeyboardEdit);
  typeOneAndSubmit();
  EXPECT_EQ(d_->CurrentMode(), M::TimezoneSelect);
  EXPECT_EQ(rig_.timezone.queries, std::vector<std::string>{"1"});
  EXPECT_EQ(rig_.messagesWith("Do timezone select string:").size(), 1U);

  press(ID::Down);
  press(ID::Ok);
  EXPECT_EQ(rig_.timezone.set, std::vector<std::string>{"Europe/Rome"});
  EXPECT_EQ(rig_.config.settings[keys::kSystemTimezone], "Europe/Rome");
  EXPECT_EQ(d_->CurrentMode(), M::Settings);
}

TEST_F(MenuServicesTest, AFailedZoneIsLoggedNotStoredAndLeftGoesBackToTheKeyboard) {
  rig_.timezone.setError = helpers::Error::New("timedatectl failed");
  openSearch();
  typeOneAndSubmit();
  press(ID::Left);
  EXPECT_EQ(d_->CurrentMode(), M::KeyboardEdit) << "Left searches again";
  typeOneAndSubmit();
  press(ID::Ok);
  EXPECT_EQ(rig_.timezone.set, std::vector<std::string>{"Europe/Paris"});
  EXPECT_EQ(rig_.config.settings.count(keys::kSystemTimezone), 0U);
  EXPECT_EQ(rig_.messagesWith("error setting timezone:").size(), 1U);
  EXPECT_EQ(d_->CurrentMode(), M::Settings);
}

TEST_F(MenuServicesTest, ASearchWithoutResultLeavesWithoutAChange) {
  rig_.timezone.zones.clear();
  openSearch();
  typeOneAndSubmit();
  press(ID::Ok);
  EXPECT_TRUE(rig_.timezone.set.empty());
  EXPECT_EQ(d_->CurrentMode(), M::Settings);
}

TEST_F(MenuServicesTest, ASecretNeverReachesTheLoggedDescription) {
  std::string submitted;
  d_->DoKeyboard(
      "HomeNet", "Password", true,
      [&](const std::string& t) {
        submitted = t;
        d_->SetScreen("DoKeyboard", M::WiFiConnecting);
      },
      [] {}, [](const std::string&) { return helpers::Error{}; }, true);
  typeOneAndSubmit();
  EXPECT_EQ(submitted, "1");
  std::string logged;
  for (const std::string& m : rig_.messagesWith("ScreenObject: ")) logged += m;
  EXPECT_NE(logged.find(R"("input":"********")"), std::string::npos) << logged;
  EXPECT_EQ(logged.find(R"("input":"1")"), std::string::npos) << logged;

  // The next opening is not a secret: the search text is shown.
  openSearch();
  press(ID::Ok);
  EXPECT_EQ(disptest::LastDescription(rig_)["About"]["Details"]["input"], "1");
}

// The password road as the menu drives it, with a save that fails after Submit: the
// station's verdict on such a save is unsuccessful with the save's error at once
// (wifi::Wifi::SetWifiCredentials with reconfigure), so the next update leaves the
// connection screen for the failure screen.
TEST_F(MenuServicesTest, ASaveThatFailsAfterSubmitShowsTheFailureAtTheNextUpdate) {
  const helpers::Error saveErr = helpers::Error::New("open /etc/wpa_supplicant.conf: read-only");
  d_->DoKeyboard(
      "HomeNet", "Password", true,
      [&](const std::string&) {
        d_->UpdateScreenTextData(M::WiFiConnecting, {"HomeNet"});
        d_->SetScreen("DoKeyboard", M::WiFiConnecting);
        rig_.wifi.result = {wifi::ConnectionResult::Unsuccessful, saveErr};
      },
      [] {}, [](const std::string&) { return helpers::Error{}; }, true);
  press(ID::Ok);  // "1", then to Submit
  press(ID::Up);
  press(ID::Left);
  d_->ButtonPressed(ID::Ok, 0);
  d_->ButtonReleased(ID::Ok);
  EXPECT_EQ(d_->CurrentMode(), M::WiFiConnecting);
  d_->UpdateFromUserInput();  // the update that follows the press
  EXPECT_EQ(d_->CurrentMode(), M::WiFiFail);
  EXPECT_EQ(rig_.messagesWith("wifi connection failed: err: " + saveErr.Message()).size(), 1U);
}

TEST_F(MenuServicesTest, TheSettingsScreenGetsThePageAndTheEditsWhateverIsCurrent) {
  tpmenu::PageItemCfg row;
  row.PageName = "Units";
  row.Text = "Gas units";
  row.Purpose = keys::kUnitsGas;
  row.HasValue = true;
  rig_.menu.page->PageItems = {row};
  rig_.menu.selected = 0;
  rig_.config.settings[keys::kUnitsGas] = "ppm";

  d_->UpdateMenuContent();
  EXPECT_EQ(rig_.menu.entered, std::vector<std::string>{"Units"});
  EXPECT_FALSE(d_->Navigate(ID::Up)) << "the settings screen is not current";
  // A query reaches the settings screen while the summary is current.
  auto answer = d_->OnQueryScreen(tpmenu::MenuQuery::OnScreenSetting, {.Setting = keys::kUnitsGas});
  EXPECT_EQ(answer.Setting.Value, "ppm");
  EXPECT_FALSE(answer.Setting.IsEditing);

  d_->SetScreen("test", M::Settings);
  d_->UpdateFromUserInput();
  EXPECT_TRUE(d_->OnUpdateScreen(tpmenu::MenuAction::StartEdit, {}));
  EXPECT_TRUE(d_->OnUpdateScreen(tpmenu::MenuAction::ValueChanged,
                                 {.Value = "ppb", .Purpose = keys::kUnitsGas}));
  answer = d_->OnQueryScreen(tpmenu::MenuQuery::OnScreenSetting, {.Setting = keys::kUnitsGas});
  EXPECT_EQ(answer.Setting.Value, "ppb");
  EXPECT_TRUE(answer.Setting.IsEditing);
  d_->UpdateFromUserInput();
  const nlohmann::json j = disptest::LastDescription(rig_);
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["Menu"]["Title"], "Settings: Units");
}

}  // namespace
}  // namespace display
