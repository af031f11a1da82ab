/*
 * Tests the clears started from the Logging page's "Clear Logs" row and from the Wi-Fi page. They
 * cover the question each held-button set gives, what the fake data control clears, which settings
 * survive a reset, the access point reset, and the dialogs and log lines shown on success and
 * failure. Each outcome dialog is answered so the next step starts with no dialog showing.
 */
#include <gtest/gtest.h>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/testsupport/memoryStore.hpp"
#include "internal/ui/menu/menuTestSupport.hpp"

namespace menu::testing {

namespace keys = tpconfig::keys;

namespace {

using tphalStorage::ClearDataType;

class MenuClear : public MenuTest {
 protected:
  // Chooses "Clear Logs" with the buttons held and answers the question with Ok.
  void clearWith(std::set<ID> held) {
    open("Logging");
    select(keys::kClearSensLogs);
    display_.pressed = std::move(held);
    press(ID::Ok);
    display_.pressed.clear();
    display_.answer(true);
  }
};

// Each held-button set gives its question with CancelOrConfirm, then one clear, then the outcome
// notice with PressOk.
TEST_F(MenuClear, TheButtonsHeldChooseWhatIsCleared) {
  const struct {
    std::set<ID> held;
    const char* question;
    std::vector<ClearDataType> cleared;
    const char* outcome;
  } cases[] = {
      {{},
       "Please confirm clearing\nthe sensor logs...",
       {ClearDataType::ClearSensorLog},
       "Sensor logs cleared"},
      {{ID::Pwr},
       "Please confirm clearing\nancillary logs...",
       {ClearDataType::ClearActivityLog},
       "Ancillary logs cleared"},
      {{ID::Right},
       "Reset all USER SETTINGS\nto factory defaults?\n\n(except Wi-Fi passwords)",
       {ClearDataType::ClearSettings},
       "User Settings restored\nto factory defaults"},
      {{ID::Right, ID::Pwr},
       "RESET **EVERYTHING**\nTO FACTORY DEFAULTS?",
       {ClearDataType::ClearAll},
       "ALL data restored\nto factory defaults"},
  };
  build();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    // Each case starts with no recorded dialogs or clears. The final answer closes the outcome
    // notice.
    display_.dialogs.clear();
    data_.cleared.clear();
    clearWith(c.held);
    ASSERT_GE(display_.dialogs.size(), 2u);
    EXPECT_EQ(display_.dialogs.front().message, c.question);
    EXPECT_EQ(display_.dialogs.front().opts, DialogBtnOpts::CancelOrConfirm);
    EXPECT_EQ(data_.cleared, c.cleared);
    EXPECT_EQ(display_.lastDialog(), c.outcome);
    EXPECT_EQ(display_.lastOpts(), DialogBtnOpts::PressOk);
    display_.answer(true);
  }
  // Left on the question clears nothing.
  data_.cleared.clear();
  open("Logging");
  choose(keys::kClearSensLogs);
  display_.answer(false);
  EXPECT_TRUE(data_.cleared.empty());
}

// Four settings are seeded. A settings reset keeps the three preserved ones, and the log tag goes
// back to its default "Fence". A factory reset keeps none of them. Both leave only the Wi-Fi
// enabled setting written back as "Off".
TEST_F(MenuClear, AResetOfTheSettingsKeepsThreeSettingsAndAFactoryResetNone) {
  const auto seed = [this] {
    for (const char* key : {keys::kCalibGain, keys::kSysMonName, keys::kLanguage, keys::kLogTag}) {
      store(key, std::string("kept-") + key);
    }
  };
  build();
  seed();
  clearWith({ID::Right});
  EXPECT_EQ(store_.Values(), (std::map<std::string, std::string>{
                                 {keys::kCalibGain, "kept-dCalibGain"},
                                 {keys::kSysMonName, "kept-dSysMonName"},
                                 {keys::kLanguage, "kept-dLanguage"},
                                 {keys::kWifiEnabled, "Off"}}));  // written back to its default
  EXPECT_EQ(cfg_->UserConfigStr(keys::kLogTag), "Fence");
  display_.answer(true);

  seed();
  display_.dialogs.clear();
  clearWith({ID::Right, ID::Pwr});
  EXPECT_EQ(store_.Values(), (std::map<std::string, std::string>{{keys::kWifiEnabled, "Off"}}));
  // The wait notice shows while the reset runs and is closed before the outcome.
  ASSERT_EQ(display_.dialogs.size(), 3u);
  EXPECT_EQ(display_.dialogs[1].id, "ClrInProg");
  EXPECT_EQ(display_.dialogs[1].message, "Resetting to factory defaults\nPlease wait...");
  EXPECT_EQ(display_.dialogs[1].opts, DialogBtnOpts::NoHint);
  EXPECT_TRUE(display_.called("CloseConfirmDialog ClrInProg"));
  EXPECT_TRUE(logged("level=info msg=ALL data restored to factory defaults"));
}

TEST_F(MenuClear, AFactoryResetTakesTheHotSpotDown) {
  build();
  clearWith({ID::Right, ID::Pwr});
  EXPECT_FALSE(display_.called("ResetAllAccessPtServices"));  // no hot-spot running
  display_.answer(true);
  // A false result means the setting was stored without an error.
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kWifiAccessPoint, "On"));
  clearWith({ID::Right, ID::Pwr});
  EXPECT_TRUE(display_.called("ResetAllAccessPtServices"));
  display_.answer(true);
  // A reset of the settings alone leaves it.
  display_.calls.clear();
  clearWith({ID::Right});
  EXPECT_FALSE(display_.called("ResetAllAccessPtServices"));
}

// A failed clear is logged twice, once by clearLogData and once with the outcome, and its message
// is shown after the failure text.
TEST_F(MenuClear, FailuresAreShownAndLogged) {
  build();
  data_.clearErr = helpers::Error::New("database is locked");
  clearWith({});
  EXPECT_EQ(display_.lastDialog(), "Error clearing\nSensor logs\n\ndatabase is locked");
  EXPECT_EQ(display_.lastOpts(), DialogBtnOpts::PressOk);
  EXPECT_TRUE(logged("level=error msg=ERROR clearing data: ClearSensorLog database is locked"));
  EXPECT_TRUE(logged("level=error msg=Error clearing Sensor logs  database is locked"));
  display_.answer(true);

  clearWith({ID::Right});
  EXPECT_EQ(display_.lastDialog(), "An error occured\nresetting Settings\n\ndatabase is locked");
}

// failingWrites forwards to the fake data control, but turns off store writes once the clear has
// run, so every restore fails. The menu is rebuilt by hand around it. The outcome still reports
// success, because restore errors are only logged.
TEST_F(MenuClear, APreservedSettingThatCannotBeRestoredIsLoggedOnly) {
  store(keys::kLanguage, "English");
  // The store takes no writes once the table is cleared.
  struct failingWrites final : DataController {
    FakeDataControl& d;
    testsupport::MemoryStore& s;
    failingWrites(FakeDataControl& d, testsupport::MemoryStore& s) : d(d), s(s) {}
    helpers::Error ClearData(tphalStorage::ClearDataType k) override {
      auto err = d.ClearData(k);
      s.SetFailWrites(true);
      return err;
    }
    void ExportData(const std::string&, const std::string&, helpers::Time) override {}
    helpers::Error LogUserActivity(const std::string&, tphalStorage::DBActivityType,
                                   const std::string&) override {
      return {};
    }
    helpers::Error SetSettingsValue(const std::string& k, const std::string& v) override {
      return d.SetSettingsValue(k, v);
    }
    helpers::Result<std::string> SettingsValue(const std::string& k) override {
      return d.SettingsValue(k);
    }
  } failing(data_, store_);
  menu_ = std::make_unique<Menu>(
      logger_, Services{*configer_, failing, sound_, sensor_, wifi_, network_, serial_}, Options{});
  display_.menu = menu_.get();
  menu_->RegisterDisplay(&display_);
  menu_->InitsComplete();
  clearWith({ID::Right});
  EXPECT_TRUE(
      logged("level=error msg=Error restoring preserved data for setting: dLanguage "
             "English settings store: write failed"));
  EXPECT_EQ(display_.lastDialog(), "User Settings restored\nto factory defaults");
  // Writes are turned back on so the shared store works for the rest of the fixture.
  store_.SetFailWrites(false);
}

// Clearing the Wi-Fi passwords asks first, sends "ClearWifiCredentials true", shows success, and
// leaves the row no longer selected.
TEST_F(MenuClear, ClearingTheWifiPasswordsAsksAndDisablesTheRow) {
  build();
  open("Wi-Fi");
  choose(keys::kWifiClearPassword);
  EXPECT_EQ(display_.lastDialog(), "Please confirm clearing\nall Wi-Fi Passwords...");
  display_.answer(true);
  EXPECT_EQ(commands_.Get().back(), "ClearWifiCredentials true");
  EXPECT_EQ(display_.lastDialog(), "Wi-Fi Passwords\ncleared ok");
  EXPECT_NE(menu_->MenuPageSelPurpose(), keys::kWifiClearPassword);
  display_.answer(true);

  // Credentials are set again and UserSettingChanged is called, so the row can be chosen again;
  // this time the clear fails.
  wifi_.credentials = true;
  wifi_.clearErr = helpers::Error::New("read-only file system");
  menu_->UserSettingChanged(keys::kWifiClearPassword);
  choose(keys::kWifiClearPassword);
  display_.answer(true);
  EXPECT_EQ(display_.lastDialog(), "Error clearing\nWi-Fi passwords\n\nread-only file system");
  EXPECT_TRUE(logged("level=error msg=Error clearing Wi-Fi passwords  read-only file system"));
}

}  // namespace
}  // namespace menu::testing
