/*
 * These tests drive the menu's row actions through the MenuTest fixture. Each test builds the
 * pages, opens a page and chooses or selects a row, then answers dialogs and runs keyboard
 * callbacks the fake display captured. Results are checked against the fake display's recorded
 * calls, the fake data controller's exports, the fake Wi-Fi commands, the sound clicks and the
 * log. The network test also waits for the worker's posted scan result before pressing a row.
 */
#include <gtest/gtest.h>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/menu/menuTestSupport.hpp"

namespace menu::testing {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;

class MenuActions : public MenuTest {};

TEST_F(MenuActions, RowsThatOpenAScreen) {
  const struct {
    const char* page;
    const char* purpose;
    const char* call;
  } cases[] = {
      {"About", keys::kAboutKestle, "DoAboutKestle"},
      {"About", keys::kAboutBattery, "DoAboutBattery"},
      {"About", keys::kAboutSensorHead, "DoAboutSensorHead"},
      {"LCD", keys::kLCDAutoDim, "ResetLCDBrightness"},
  };
  build();
  for (const auto& c : cases) {
    // Recorded calls are cleared for each case, so a call left over from an earlier row cannot
    // satisfy the check.
    display_.calls.clear();
    open(c.page);
    choose(c.purpose);
    EXPECT_TRUE(display_.called(c.call)) << c.purpose;
    EXPECT_TRUE(logged(std::string("USER selected menu action ") + c.purpose));
  }
}

TEST_F(MenuActions, ReZeroAsksFirst) {
  build();
  display_.data.Data = {channel("NO2", "NO₂", tpsensor::SensorType::Gas)};
  open("Calibrate");
  choose(keys::kCalibRezero);
  ASSERT_EQ(display_.lastDialog(), "Ready for\nZero Calibration? ");
  EXPECT_EQ(display_.lastOpts(), DialogBtnOpts::CancelOrConfirm);
  // Answering no must not start calibration. The row is then chosen again, because a dialog's
  // callback belongs to the dialog that was answered.
  display_.answer(false);
  EXPECT_FALSE(display_.called("DoCalibrationStart"));
  choose(keys::kCalibRezero);
  display_.answer(true);
  EXPECT_TRUE(display_.called("DoCalibrationStart"));
}

// "Today" expects midnight of the test day, 1'699'920'000 s. "Last Week" expects 604'800 s
// earlier, 1'699'315'200 s. "All logs" and the unknown "Forever" expect the zero time with no
// start line.
TEST_F(MenuActions, TheExportQuestionNamesTheSpanAndKeepsItUntilAnswered) {
  // 2023-11-14 22:13:20 UTC (the test zone).
  const struct {
    const char* interval;
    const char* shownInterval;
    const char* startLine;
    helpers::Time from;
  } cases[] = {
      {"All logs", "All logs", "", helpers::Time{}},
      {"Last Week", "Last Week", "\n(starting November 07/2023)",
       helpers::Time{std::chrono::seconds{1'699'315'200}}},
      {"Today", "Today", "\n(starting November 14/2023)",
       helpers::Time{std::chrono::seconds{1'699'920'000}}},
      {"Forever", "All logs", "", helpers::Time{}},
  };
  build();
  open("Export via USB");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    store(keys::kExportSensLogsFormat, "CSV");
    store(keys::kExportSensLogsInterval, c.interval);
    data_.exports.clear();
    choose(keys::kExportSensLogs);
    EXPECT_EQ(display_.lastDialog(), std::string("Confirm Export to CSV\nFor: ") + c.shownInterval +
                                         c.startLine +
                                         "\n\nNote: Any existing exported\nCSV files will be "
                                         "deleted\n");
    // A change of the settings now does not change the pending question.
    store(keys::kExportSensLogsFormat, "Cloud");
    store(keys::kExportSensLogsInterval, "Today");
    display_.answer(true);
    ASSERT_EQ(data_.exports.size(), 1u);
    EXPECT_EQ(data_.exports[0].format, "CSV");
    EXPECT_EQ(data_.exports[0].interval, c.shownInterval);
    EXPECT_EQ(data_.exports[0].from, c.from);
  }
  // Left exports nothing.
  data_.exports.clear();
  choose(keys::kExportSensLogs);
  display_.answer(false);
  EXPECT_TRUE(data_.exports.empty());
}

TEST_F(MenuActions, TheTimeZoneSearchOpensTheKeyboard) {
  build();
  open("System");
  choose(keys::kSystemTimezone);
  ASSERT_TRUE(display_.keyboard);
  const auto& k = *display_.keyboard;
  EXPECT_EQ(k.title, "System: Time Zone");
  EXPECT_EQ(k.label, "City/TZ");
  EXPECT_FALSE(k.alwaysValid);
  EXPECT_FALSE(k.secret);
  // A false Error means the time-zone validator accepts even empty text.
  EXPECT_FALSE(k.validator(""));
  k.submit("Auck");
  EXPECT_TRUE(display_.called("DoTimezoneSelect Auck"));
  k.cancel();
  // 7 is the recorded numeric value of ScreenMode::Settings, and 25 below is
  // ScreenMode::WiFiConnecting.
  EXPECT_TRUE(display_.called("SetScreen SysTimeZone 7"));
}

TEST_F(MenuActions, ANetworkRowAsksForItsPassword) {
  const helpers::Error tooShort = helpers::Error::New("invalid password length");
  // The validator rejects texts shorter than 8 characters. The check at 622 shows the menu hands
  // this same validator to the keyboard.
  validator_ = [&](const std::string& text) {
    return text.size() < 8 ? tooShort : helpers::Error();
  };
  build();
  // Storing the credentials fails, so the test can check that the error is logged and the screens
  // still switch.
  wifi_.setErr = helpers::Error::New("disk full");
  // The purpose of a network row carries the SSID after "aWifiSelectNetworks-".
  store(keys::kWifiEnabled, "On");
  menu_->UserSettingChanged(keys::kWifiEnabled);
  wifi_.SetNetworks(std::vector<wifi::Network>{{"My Net-2", -40, false}});
  open("Wi-Fi Networks");
  // The scan runs on the worker. This waits for its one posted result and runs it, after which the
  // scanned SSID is the page's only row.
  posts_.WaitAndDrain(1);
  ASSERT_EQ(display_.shownTexts(), std::vector<std::string>{"My Net-2"});
  // Old Wi-Fi commands are cleared, so only the credentials call from the submit remains.
  commands_.Clear();
  press(ID::Ok);
  ASSERT_TRUE(display_.keyboard);
  const auto& k = *display_.keyboard;
  EXPECT_EQ(k.title, "My Net-2");
  EXPECT_EQ(k.label, "Password");
  EXPECT_TRUE(k.alwaysValid);
  EXPECT_TRUE(k.secret);
  EXPECT_EQ(k.validator("short"), tooShort);
  k.submit("secret123");
  EXPECT_TRUE(display_.called("UpdateScreenTextData 25 [My Net-2]"));
  EXPECT_TRUE(display_.called("SetScreen DoKeyboard 25"));
  EXPECT_EQ(commands_.Get(),
            std::vector<std::string>{"SetWifiCredentials My Net-2 secret123 true"});
  EXPECT_TRUE(logged("level=error msg=setting wifi credentials: disk full"));
  k.cancel();
  EXPECT_TRUE(display_.called("SetScreen DoKeyboard 7"));
}

TEST_F(MenuActions, ClicksFollowTheVolumeOnScreen) {
  build();
  open("System");
  select(keys::kButtonVolume);
  EXPECT_TRUE(menu_->AllowButtonPressSound());
  press(ID::Ok);
  // While the volume itself is edited the display's own click stays quiet.
  EXPECT_FALSE(menu_->AllowButtonPressSound());
  // dialled is the volume the fake display reports as on screen, which DoButtonPressClick reads.
  display_.dialled = "Very High";
  sound_.clicks.clear();
  menu_->DoButtonPressClick(true);
  EXPECT_EQ(sound_.clicks, (std::vector<std::pair<int, bool>>{{4, true}}));
  press(ID::Left);  // cancel
  EXPECT_TRUE(menu_->AllowButtonPressSound());
  sound_.clicks.clear();
  menu_->DoButtonPressClick(false);
  // After the cancel the on-screen volume maps to level 2, and the unheld flag is passed through.
  EXPECT_EQ(sound_.clicks, (std::vector<std::pair<int, bool>>{{2, false}}));
}

}  // namespace
}  // namespace menu::testing
