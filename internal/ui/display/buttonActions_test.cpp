/*
 * Tests the button dispatcher against fakes that each append text entries to one shared Log, so a
 * whole expected sequence of calls can be compared at once and order matters. FakeScreen stands
 * for every screen mode and records the keys offered to it, FakeMenu stands for the menu engine's
 * vetoes and clicks, and FakeHost ties them together while delegating brightness to the rig's real
 * lcdBrightness, whose LCD writes, settings store and log sink the tests also inspect. Tests drive
 * either the raw events (ButtonPressed/ButtonReleased) or handleAction and toggleLogging directly.
 */
#include "internal/ui/display/buttonActions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/ui/display/controlTestSupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

using buttons::ID;
using tpdisplay::ScreenMode;
using Log = std::vector<std::string>;

// One screen: takes the keys listed in `takes` (short) and `takesLong`, records what the
// dispatcher asks of it in the shared log.
class FakeScreen final : public screens::Screener, public screens::ScreenUpdater {
 public:
  // The log is held by reference and shared with the host, so it must outlive the screen.
  FakeScreen(ScreenMode mode, Log& log) : mode_(mode), log_(log) {}

  // Records keys whether or not they are taken ("press Up", "long Up"), so a test can see what
  // reached the screen even when nothing was logged.
  std::vector<std::string> offered;  // every key offered, short or long
  std::vector<std::string> takes;
  std::vector<std::string> takesLong;
  // Returned by ShowNextSensor; setting it makes the dispatcher leave the details screen in the
  // ActionTable cases.
  bool pastEnd = false;  // ShowNextSensor ran past the first or last channel
  // With false, Left on the summary screen does nothing at all: no resetLR and no screen switch.
  bool supportsLR = true;

  // Screener
  toolkit::ContainerPtr Container() override { return nullptr; }
  // The screen is its own updater, so ShowNextSensor, ResetLRNavigation and DoGatewayPing land in
  // the same log under this screen's number.
  ScreenUpdater& Updater() override { return *this; }
  ScreenMode Mode() const override { return mode_; }
  bool OnPress(const screens::KeyEvent& key) override { return offer(key, takes, "press"); }
  bool OnLongPress(const screens::KeyEvent& key) override { return offer(key, takesLong, "long"); }
  void SetMenuInfoBarLabel(const std::string&, const std::vector<std::string>&,
                           const std::vector<float>&, int, bool) override {}
  void ShowConfirmDialogOverlay(const std::string&, const std::string&, tpdisplay::DialogBtnOpts,
                                std::function<void(bool)>) override {}
  void CloseConfirmDialog(const std::string&) override {}

  // ScreenUpdater
  void Update() override {}
  helpers::Error OnScreenChange(bool) override { return {}; }
  void UpdateUserConfigItems(const std::string&) override {}
  ScreenMode UpdateSensorData(bool, const tpdisplay::SensorDisplayData&) override {
    return ScreenMode::Current;
  }
  void UpdateTextData(const std::vector<std::string>&) override {}
  // Logs "next <mode> forward|back"; the return value tells the dispatcher whether the channel ran
  // past the end.
  bool ShowNextSensor(bool forward) override {
    log_.push_back(helpers::NewString("next", num(), forward ? "forward" : "back"));
    return pastEnd;
  }
  bool SupportsLRNavigation() override { return supportsLR; }
  // In ActionTable this shows up on screen 2 ("resetLR 2 1" for Right, "resetLR 2 -1" for Left),
  // i.e. the dispatcher resets the target screen before switching to it.
  void ResetLRNavigation(int index) override {
    log_.push_back(helpers::NewString("resetLR", num(), index));
  }
  std::string ScreenNameExtn() override { return ""; }
  std::string SensorHealthStr() override { return ""; }
  helpers::Error UpdateMenuPageContent(std::shared_ptr<const tpmenu::PageContentCfg>,
                                       int) override {
    return {};
  }
  void SelectListItem(int) override {}
  bool UpdateMenuScrn(tpmenu::MenuAction, const screens::MenuEditArgs&) override { return false; }
  screens::MenuQueryAnswer QueryMenuScrn(tpmenu::MenuQuery, const screens::MenuQueryArg&) override {
    return {};
  }
  void UpdtUpgradeProgress(const tpupgrade::UpgradeProgress&) override {}
  // The second argument is bracketed so an empty target still shows, e.g. "ping 14 Local Gateway
  // []".
  void DoGatewayPing(const std::string& a, const std::string& b) override {
    log_.push_back(helpers::NewString("ping", num(), a, "[" + b + "]"));
  }
  std::string ScreenAsObject() override { return ""; }

 private:
  // Log entries name a screen by its mode number, matching the numbers used in the test tables.
  int num() const { return static_cast<int>(mode_); }
  // Every offer is recorded; a log entry "screen <mode> <kind> <key>" and true are produced only
  // when the key name is in the given list, so an empty list means the screen passes every key on.
  bool offer(const screens::KeyEvent& key, const std::vector<std::string>& taken,
             const char* kind) {
    offered.push_back(std::string(kind) + " " + key.Name);
    for (const std::string& k : taken) {
      if (k == key.Name) {
        log_.push_back(helpers::NewString("screen", num(), kind, key.Name));
        return true;
      }
    }
    return false;
  }

  ScreenMode mode_;
  Log& log_;
};

class FakeMenu final : public screens::Menuer {
 public:
  explicit FakeMenu(Log& log) : log_(log) {}

  // Knobs the tests flip: the press click, the veto (false drops the press) and the power-down
  // answer.
  bool allowSound = true;
  bool allowPress = true;
  bool allowPowerDown = true;

  bool AllowButtonPressSound() override { return allowSound; }
  // Only the first value varies with allowPress; the second is fixed true.
  std::pair<bool, bool> CanProcessButtonPress(buttons::ID, int) override {
    return {allowPress, true};
  }
  std::pair<bool, std::string> ConfirmDialogShowing() override { return {false, ""}; }
  // "click" for the first press, "click held" for a repeat whose action ran.
  void DoButtonPressClick(bool held) override { log_.push_back(held ? "click held" : "click"); }
  void HandleMenuBtnAction(buttons::ID id) override {
    log_.push_back(helpers::NewString("menu", buttons::String2(id)));
  }
  std::shared_ptr<const tpmenu::PageContentCfg> MenuPageContent() override { return nullptr; }
  void MenuPageEnterCallBack(const std::string&) override {}
  int MenuPageSelItem(bool) override { return -1; }
  std::string MenuPageSelPurpose() override { return ""; }
  // Logged on every call so tests can count how often a power-down is asked for in one hold.
  bool PowerBtnCanPowerDown() override {
    log_.push_back("canPowerDown");
    return allowPowerDown;
  }
  void RegisterDisplay(screens::MenuDisplayer*) override {}
  void SetConfirmDialogShowing(const std::string&, tpdisplay::DialogBtnOpts,
                               std::function<void(bool)>) override {}
  void ConfirmDialogClosed() override { ++dialogsClosed; }
  int dialogsClosed = 0;
  void WifiCredentialsChanged() override {}

 private:
  Log& log_;
};

// The display as the dispatcher sees it: every call that changes something is recorded in
// the log; the brightness is the real one on the rig's fakes.
class FakeHost final : public buttonHost {
 public:
  // Creates a FakeScreen for each mode 1 to 28 and stores AQI on and log location "USB", so by
  // default navigation includes the AQI screen and the logging dialog reads "Location: USB".
  FakeHost(Log& log, testing::BrightnessRig& rig) : menuer(log), log_(log), rig_(rig) {
    for (int m = 1; m <= 28; ++m) {
      screens_[m] = std::make_unique<FakeScreen>(static_cast<ScreenMode>(m), log);
    }
    rig.settings.stored[keys::kAQIOn] = "On";
    rig.settings.stored[keys::kLogLocation] = "USB";
  }

  // Mode 3, whose screen the tests reach through scr(3).
  ScreenMode mode = ScreenMode::SensorSummary;
  FakeMenu menuer;
  bool usb = false;
  bool powering = false;
  std::function<void()> upgradeCallback;
  // Holds either a value or a failure; ActionTable sets both, and a failure leads to the same
  // switch as false.
  helpers::Result<bool> upgradeFlag = false;
  // Empty means success; when set, SetUserConfigStr still logs the attempt but leaves the stored
  // value unchanged.
  helpers::Error setConfigErr;

  FakeScreen& scr(int m) { return *screens_.at(m); }
  void record(const std::string& entry) { log_.push_back(entry); }
  std::map<std::string, std::string>& settings() { return rig_.settings.stored; }

  ScreenMode currentScreenMode() override { return mode; }
  // A mode with no screen (29 in ActionTable) gets screen 3, as the host contract describes.
  screens::Screener* screen(ScreenMode m) override {
    const auto it = screens_.find(static_cast<int>(m));
    return it == screens_.end() ? screens_.at(3).get() : it->second.get();
  }
  // Also switches mode, so later calls in the same action see the new screen.
  void setScreen(const std::string& reason, ScreenMode m) override {
    log_.push_back(helpers::NewString("setScreen", reason, static_cast<int>(m)));
    mode = m;
  }
  // Always false, so the log shows the call without any alert taking over.
  bool reshowAlerts() override {
    log_.push_back("reshowAlerts");
    return false;
  }
  // The tests expect the logging dialog as "dialog [] <message> 1 none": empty id and no result
  // callback.
  void ShowConfirmDialog(const std::string& id, const std::string& message,
                         tpdisplay::DialogBtnOpts opts, std::function<void(bool)> result) override {
    log_.push_back(helpers::NewString("dialog", "[" + id + "]", message, static_cast<int>(opts),
                                      result ? "callback" : "none"));
  }
  // Goes through the real brightness, so the rig records the LCD writes this causes.
  bool ResetLCDBrightness() override {
    log_.push_back("resetBrightness");
    return rig_.brightness.ResetLCDBrightness();
  }
  lcdBrightness& brightness() override { return rig_.brightness; }
  bool poweringDown() override { return powering; }
  void setPoweringDown(bool on) override {
    log_.push_back(helpers::NewString("poweringDown", on));
    powering = on;
  }
  screens::Menuer& menu() override { return menuer; }
  void StandardBeep(int count) override { log_.push_back(helpers::NewString("beep", count)); }
  bool USBIsConnected() override { return usb; }
  void Reboot() override { log_.push_back("reboot"); }
  void Shutdown() override { log_.push_back("shutdown"); }
  std::string UserConfigStr(const std::string& key) override {
    return rig_.settings.UserConfigStr(key);
  }
  helpers::Error SetUserConfigStr(const std::string& key, const std::string& value) override {
    log_.push_back(helpers::NewString("set", key, value));
    if (!setConfigErr) {
      rig_.settings.stored[key] = value;
    }
    return setConfigErr;
  }
  tpconfig::DisplayConfig DisplaySettings() override { return {}; }
  std::function<void()> upgradeProgressCallback() override { return upgradeCallback; }
  helpers::Result<bool> CheckUpgradeAvailable() override {
    log_.push_back("checkUpgrade");
    return upgradeFlag;
  }
  // Always fails; mode 10 Ok still switches to screen 3 after "resetUpgrade", so the failure does
  // not block the switch.
  helpers::Error ResetUpgradeAvailable() override {
    log_.push_back("resetUpgrade");
    return helpers::Error::New("fw_setenv missing");
  }

 private:
  Log& log_;
  testing::BrightnessRig& rig_;
  std::map<int, std::unique_ptr<FakeScreen>> screens_;
};

class ButtonsTest : public ::testing::Test {
 protected:
  // Starts each test at the user's level with empty LCD and sink records, so the writes a test
  // checks are only its own.
  ButtonsTest() {
    rig.brightness.ResetLCDBrightness();  // at the user's level (75)
    rig.lcd.writes.clear();
    rig.sink.Clear();
  }

  // A press with its repeats at the given held times.
  void hold(ID id, const std::vector<int>& repeats) {
    // A press event (held time 0) followed by each repeat; no release is sent.
    btn.ButtonPressed(id, 0);
    for (int ms : repeats) btn.ButtonPressed(id, ms);
  }

  // Declaration order is construction order: host needs log and rig, and btn needs host and
  // rig.logger.
  Log log;
  testing::BrightnessRig rig;
  FakeHost host{log, rig};
  dispBtnActions btn{host, rig.logger};
};

// A press that wakes the dimmed LCD clicks, but reaches neither the menu engine nor the
// screen; the next press is an ordinary one.
TEST_F(ButtonsTest, WakingPressIsConsumed) {
  // Dimming writes 1 to the LCD, so the press that follows finds the display dimmed.
  rig.brightness.updateLCDBrightness(tpmenu::LCDBrightness::Dimmed, false);
  host.menuer.allowPress = false;  // would log "ignored" if it were asked
  btn.ButtonPressed(ID::Up, 0);
  // Click and brightness reset only: no reshowAlerts, so the waking press stops before the action
  // table.
  EXPECT_EQ(log, (Log{"click", "resetBrightness"}));
  // 1 from the dimming above, then 75 from the wake-up.
  EXPECT_EQ(rig.lcd.writes, (std::vector<int>{1, 75}));
  EXPECT_TRUE(host.scr(3).offered.empty());
  EXPECT_FALSE(rig.sink.Contains("Button press ignored"));
  btn.ButtonReleased(ID::Up);

  host.menuer.allowPress = true;
  log.clear();
  btn.ButtonPressed(ID::Up, 0);
  // The brightness reset is asked for on every press, but only now does the press go on to Up's
  // action on the summary screen.
  EXPECT_EQ(log, (Log{"click", "resetBrightness", "reshowAlerts"}));
  EXPECT_TRUE(rig.sink.Contains("Button pressed: Up/sw2"));
}

// Pwr toggles between the user's level and dimmed, and never goes through the wake-up:
// from any other level (one auto-dim step down) it goes back to the user's level.
TEST_F(ButtonsTest, PowerButtonTogglesDim) {
  // With the click off, an empty log at the end shows Pwr never calls ResetLCDBrightness.
  host.menuer.allowSound = false;
  for (int i = 0; i < 2; ++i) {
    btn.ButtonPressed(ID::Pwr, 0);
    btn.ButtonReleased(ID::Pwr);
  }
  rig.brightness.updateLCDBrightness(tpmenu::LCDBrightness::Level2, false);
  btn.ButtonPressed(ID::Pwr, 0);
  // Trace: first Pwr 75→1, second 1→75, Level2 writes 40, third Pwr goes 40→75 rather than
  // dimming.
  EXPECT_EQ(rig.lcd.writes, (std::vector<int>{1, 75, 40, 75}));
  EXPECT_TRUE(log.empty());
}

// A short Pwr press while Up auto-repeats in the settings menu does not dim; once Up is
// released it does.
TEST_F(ButtonsTest, PowerPressDuringAutoRepeatDoesNotDim) {
  host.mode = ScreenMode::Settings;
  // Up stays held after an auto-repeat step in the settings menu.
  hold(ID::Up, {1000});
  btn.ButtonPressed(ID::Pwr, 0);
  btn.ButtonReleased(ID::Pwr);
  EXPECT_TRUE(rig.lcd.writes.empty());

  btn.ButtonReleased(ID::Up);
  btn.ButtonPressed(ID::Pwr, 0);
  // Only the dimming write, 1: Pwr dims as usual once Up is up.
  EXPECT_EQ(rig.lcd.writes, std::vector<int>{1});
}

// Holding Pwr: the long press at 1000 ms does nothing but the held click; the first repeat
// at 4000 ms powers down once, rebooting with USB attached, else powering off.
TEST_F(ButtonsTest, HoldingPowerPowersDownOnce) {
  for (bool usb : {true, false}) {
    SCOPED_TRACE(usb);
    host.usb = usb;
    // Reset because the previous iteration left the flag set by setPoweringDown(true).
    host.powering = false;
    host.mode = ScreenMode::SensorSummary;
    log.clear();
    // 1000 is the long press (held click only); 1250 and 3750 add nothing because the long-press
    // flag is already set and 4000 is not reached.
    hold(ID::Pwr, {1000, 1250, 3750});
    EXPECT_EQ(log, (Log{"click", "click held"}));
    log.clear();
    btn.ButtonPressed(ID::Pwr, 4000);
    btn.ButtonPressed(ID::Pwr, 4250);
    // 4250 and 9000 add nothing after the power-down, so it runs once per hold.
    btn.ButtonPressed(ID::Pwr, 9000);
    EXPECT_EQ(log, (Log{"canPowerDown", "poweringDown true", "beep 3", "resetBrightness",
                        "setScreen Powerdown 13", usb ? "reboot" : "shutdown"}));
    EXPECT_TRUE(
        rig.sink.Contains(std::string("USB connected status: ") + (usb ? "true" : "false")));
    btn.ButtonReleased(ID::Pwr);
  }
}

// A refused power-down is not asked again during the same hold.
TEST_F(ButtonsTest, RefusedPowerDownWaitsForRelease) {
  host.menuer.allowPowerDown = false;
  host.menuer.allowSound = false;
  // Refused at 4000 and not asked at 4250 or 4500; the flag clears on release, so the next hold
  // asks again.
  hold(ID::Pwr, {4000, 4250, 4500});
  EXPECT_EQ(log, Log{"canPowerDown"});
  btn.ButtonReleased(ID::Pwr);
  hold(ID::Pwr, {4000});
  EXPECT_EQ(log, (Log{"canPowerDown", "canPowerDown"}));
  EXPECT_FALSE(host.powering);
}

// Holding Up in the settings menu: nothing before 600 ms; each repeat with a new step count
// moves the selection once; at 1000 ms the long press is offered to the screen too.
TEST_F(ButtonsTest, AutoRepeatInSettingsMenu) {
  host.mode = ScreenMode::Settings;
  host.menuer.allowSound = false;
  btn.ButtonPressed(ID::Up, 0);
  // The first press goes straight to the menu engine; the settings screen is mode 7.
  EXPECT_EQ(log, (Log{"resetBrightness", "menu Up"}));
  log.clear();
  // Cleared so the check below sees only what the repeats offered.
  host.scr(7).offered.clear();

  btn.ButtonPressed(ID::Up, 300);
  btn.ButtonPressed(ID::Up, 599);
  // Repeats below 600 ms only reset brightness; they move nothing.
  EXPECT_EQ(log, (Log{"resetBrightness", "resetBrightness"}));
  log.clear();

  // 1000 moves and is also the long press; 1040 gives no new step and does nothing; 1250 and 1500
  // each move once: three moves in all.
  for (int ms : {1000, 1040, 1250, 1500}) btn.ButtonPressed(ID::Up, ms);
  std::erase(log, "resetBrightness");
  EXPECT_EQ(log, (Log{"menu Up", "menu Up", "menu Up"}));
  // The screen is offered a short press only on repeats that move the selection, plus the long
  // press at 1000.
  EXPECT_EQ(host.scr(7).offered,
            (std::vector<std::string>{"press Up", "long Up", "press Up", "press Up"}));
}

// The held click sounds for a repeat whose action ran; the first press clicks when the
// menu engine allows the sound.
TEST_F(ButtonsTest, HeldClickOnlyWhenARepeatActs) {
  host.mode = ScreenMode::Settings;
  hold(ID::Down, {1000, 1040, 1250});
  std::erase(log, "resetBrightness");
  // Press: click then move. 1000: move then held click. 1040: nothing. 1250: move then held click.
  EXPECT_EQ(log, (Log{"click", "menu Down", "menu Down", "click held", "menu Down", "click held"}));
}

// A press the menu engine does not let through is logged (first press only) and dropped.
TEST_F(ButtonsTest, VetoedPressIsDropped) {
  host.menuer.allowPress = false;
  host.menuer.allowSound = false;
  hold(ID::Ok, {1000});
  // Brightness is reset for both events, but nothing reaches the screen, and the ignored message
  // appears once for the press and its repeat.
  EXPECT_EQ(log, (Log{"resetBrightness", "resetBrightness"}));
  EXPECT_TRUE(host.scr(3).offered.empty());
  const auto msgs = rig.sink.Messages();
  EXPECT_EQ(std::count_if(msgs.begin(), msgs.end(),
                          [](const std::string& m) {
                            return m.find(
                                       "Button press ignored: Ok/sw6 (consumed by another "
                                       "screen)") != std::string::npos;
                          }),
            1);
}

// One long-press case: screen mode, button, expected return and log.
struct longCase {
  int mode;
  ID id;
  bool handled;
  Log log;
};

// Long presses the screen does not take: Left opens the settings menu from the sensor
// screens and leaves it for the summary; Ok toggles logging; the rest is not handled.
TEST_F(ButtonsTest, LongPresses) {
  const std::vector<longCase> cases{
      {2, ID::Left, true, {"setScreen Left longPush 7"}},
      {3, ID::Left, true, {"setScreen Left longPush 7"}},
      {4, ID::Left, true, {"setScreen Left longPush 7"}},
      {7, ID::Left, true, {"setScreen Left longPush 3"}},
      {3, ID::Ok, true, {"set dLoggingOn On", "dialog [] Logging turned On\nLocation: USB 1 none"}},
      {3, ID::Down, false, {}},
      {7, ID::Ok, false, {}},
      {14, ID::Left, false, {}},
      {14, ID::Pwr, true, {}},
      {24, ID::Left, false, {}},
  };
  for (const longCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << buttons::String(c.id));
    host.mode = static_cast<ScreenMode>(c.mode);
    // Each case starts with no logging setting stored, so Ok toggles to "On".
    host.settings().erase(keys::kLoggingOn);
    log.clear();
    EXPECT_EQ(btn.handleAction(c.id, true), c.handled);
    EXPECT_EQ(log, c.log);
  }

  // A screen that takes the long press keeps it.
  host.mode = ScreenMode::SensorSummary;
  // The screen now takes long Left, so the settings switch from the table above no longer happens.
  host.scr(3).takesLong = {"Left"};
  log.clear();
  EXPECT_TRUE(btn.handleAction(ID::Left, true));
  EXPECT_EQ(log, Log{"screen 3 long Left"});
}

struct loggingCase {
  const char* stored;
  bool failWrite;
  const char* dialog;
};

// Long Ok on a sensor screen: "On" becomes "Off", anything else "On" (with the log
// location); a failed write shows the error.
TEST_F(ButtonsTest, LongOkTogglesLogging) {
  // Only "On" turns off; "Off", empty and unknown text all turn on and name the location.
  const std::vector<loggingCase> cases{
      {"On", false, "Logging turned Off"},
      {"Off", false, "Logging turned On\nLocation: USB"},
      {"", false, "Logging turned On\nLocation: USB"},
      {"maybe", false, "Logging turned On\nLocation: USB"},
      {"On", true, "Logging State Err:\ndisk full"},
  };
  for (const loggingCase& c : cases) {
    SCOPED_TRACE(c.stored);
    host.settings()[keys::kLoggingOn] = c.stored;
    // A failing write leaves the setting as is and shows the error text in the dialog.
    host.setConfigErr = c.failWrite ? helpers::Error::New("disk full") : helpers::Error{};
    log.clear();
    btn.toggleLogging();
    // Exactly the write attempt and the dialog.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], std::string("dialog [] ") + c.dialog + " 1 none");
  }

  // The whole road: Ok held for 1000 ms on the AQI screen.
  host.setConfigErr = {};
  host.settings()[keys::kLoggingOn] = "On";
  host.mode = ScreenMode::SensorAQI;
  host.menuer.allowSound = false;
  // Ok held to the 1000 ms repeat: the long press reaches toggleLogging through the real event
  // path.
  hold(ID::Ok, {1000});
  EXPECT_EQ(host.settings()[keys::kLoggingOn], "Off");
}

// One short-press case; setup changes the fake host before the press.
struct actionCase {
  int mode;
  ID id;
  bool handled;
  Log log;
  // Set up before the press.
  std::function<void(FakeHost&)> setup = nullptr;
};

// Short presses the screen does not take, by screen mode.
TEST_F(ButtonsTest, ActionTable) {
  const auto aqiOff = [](FakeHost& h) { h.settings()[keys::kAQIOn] = "Off"; };
  // Screen 2 reports running past its first or last channel.
  const auto pastEnd = [](FakeHost& h) { h.scr(2).pastEnd = true; };
  // Points the table shows: a failed upgrade check acts like no upgrade; from details (2) past the
  // end forward goes to 3, back goes to 4, or to 3 when AQI is off; from the summary (3) Right
  // goes to 4, or to details at index 1 when AQI is off; mode 29 falls back to screen 3 yet is not
  // handled.
  const std::vector<actionCase> cases{
      {1, ID::Ok, true, {"checkUpgrade", "setScreen action.Splash 3"}},
      {1,
       ID::Up,
       true,
       {"checkUpgrade", "setScreen upgradeAvailable 10"},
       [](FakeHost& h) { h.upgradeFlag = true; }},
      {1,
       ID::Left,
       true,
       {"checkUpgrade", "setScreen action.Splash 3"},
       [](FakeHost& h) { h.upgradeFlag = helpers::Fail(helpers::Error::New("no fw_printenv")); }},
      {2, ID::Up, true, {"reshowAlerts"}},
      {2, ID::Down, true, {}},
      {2, ID::Right, true, {"next 2 forward"}},
      {2, ID::Right, true, {"next 2 forward", "setScreen action.FirstNonDetail 3"}, pastEnd},
      {2, ID::Left, true, {"next 2 back", "setScreen action.LastNonDetail 4"}, pastEnd},
      {2,
       ID::Left,
       true,
       {"next 2 back", "setScreen action.FirstNonDetail 3"},
       [&](FakeHost& h) {
         pastEnd(h);
         aqiOff(h);
       }},
      {3, ID::Up, true, {"reshowAlerts"}},
      {3, ID::Ok, true, {}},
      {3, ID::Right, true, {"setScreen action.SensorScroll 4"}},
      {3, ID::Right, true, {"resetLR 2 1", "setScreen action.SensorScroll 2"}, aqiOff},
      {3, ID::Left, true, {"resetLR 2 -1", "setScreen action.SensorScroll 2"}},
      {3, ID::Left, true, {}, [](FakeHost& h) { h.scr(3).supportsLR = false; }},
      {4, ID::Left, true, {"setScreen action.SensorScroll 3"}},
      {4, ID::Right, true, {"resetLR 2 1", "setScreen action.SensorScroll 2"}},
      {4, ID::Up, true, {"reshowAlerts"}},
      {5, ID::Ok, true, {}},
      {6, ID::Left, true, {}},
      {23, ID::Ok, true, {}},
      {7, ID::Down, true, {"menu Down"}},
      {8, ID::Ok, true, {}},
      {9, ID::Ok, true, {"setScreen action.UpdgradeReboot 12"}},
      {9,
       ID::Ok,
       true,
       {"setScreen action.UpdgradeReboot 12", "callback"},
       [](FakeHost& h) { h.upgradeCallback = [&h] { h.record("callback"); }; }},
      {10, ID::Ok, true, {"resetUpgrade", "setScreen action.UpgradeBootSuccess 3"}},
      {11, ID::Up, true, {"setScreen action.UpgradeFail 3"}},
      {12, ID::Ok, true, {}},
      {13, ID::Ok, true, {}},
      {25, ID::Ok, true, {}},
      {14, ID::Up, true, {"ping 14 Remote Internet [8.8.8.8]"}},
      {14, ID::Down, true, {"ping 14 Local Gateway []"}},
      {14, ID::Ok, true, {"setScreen action.AboutKestle 7"}},
      {14, ID::Right, true, {"setScreen action.AboutKestle 7"}},
      {15, ID::Down, true, {"setScreen action.AboutBat 7"}},
      {16, ID::Right, true, {"setScreen action.AboutSens 22"}},
      {16, ID::Up, true, {"setScreen action.AboutSens 7"}},
      {17, ID::Ok, true, {}},
      {18, ID::Ok, true, {}},
      {19, ID::Ok, true, {"setScreen action.Calibrate 7"}},
      {20, ID::Left, true, {"setScreen action.Calibrate 7"}},
      {21, ID::Up, true, {"setScreen action.Calibrate 7"}},
      {22, ID::Left, true, {"setScreen action.CurSensCalib 16"}},
      {22, ID::Ok, true, {"setScreen action.CurSensCalib 7"}},
      {26, ID::Ok, true, {"setScreen action.Wifi 7"}},
      {27, ID::Left, true, {"setScreen action.Wifi 7"}},
      {24, ID::Ok, false, {}},
      {28, ID::Up, false, {}},
      {29, ID::Up, false, {}},
  };
  // Fresh log, rig, host and dispatcher per case, so mode, settings and brightness cannot carry
  // over.
  for (const actionCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << buttons::String(c.id));
    Log caseLog;
    testing::BrightnessRig caseRig;
    FakeHost h(caseLog, caseRig);
    dispBtnActions b(h, caseRig.logger);
    h.mode = static_cast<ScreenMode>(c.mode);
    if (c.setup) c.setup(h);
    EXPECT_EQ(b.handleAction(c.id, false), c.handled);
    EXPECT_EQ(caseLog, c.log);
    // The missing-callback message is expected only in mode 9 and only when no callback is set.
    EXPECT_EQ(caseRig.sink.Contains("Upgrade 'success callback' to REBOOT is not set"),
              c.mode == 9 && !h.upgradeCallback);
  }
}

// A press the screen takes goes no further.
TEST_F(ButtonsTest, ScreenTakesThePress) {
  // Ok is offered to the screen under the key name "KP_Enter", not "Ok".
  host.scr(3).takes = {"Up", "KP_Enter"};
  EXPECT_TRUE(btn.handleAction(ID::Up, false));
  EXPECT_TRUE(btn.handleAction(ID::Ok, false));
  EXPECT_EQ(log, (Log{"screen 3 press Up", "screen 3 press KP_Enter"}));
}

// The held-button record: from the first press event to the release, readable from another
// thread while the UI thread presses.
TEST_F(ButtonsTest, ButtonIsPressedFromPressToRelease) {
  // With presses vetoed no action runs, yet the held-button record still follows press and
  // release.
  host.menuer.allowPress = false;
  EXPECT_FALSE(btn.ButtonIsPressed(ID::Down));
  btn.ButtonPressed(ID::Down, 0);
  EXPECT_TRUE(btn.ButtonIsPressed(ID::Down));
  btn.ButtonPressed(ID::Down, 1000);
  EXPECT_TRUE(btn.ButtonIsPressed(ID::Down));
  btn.ButtonReleased(ID::Down);
  EXPECT_FALSE(btn.ButtonIsPressed(ID::Down));

  std::atomic<bool> stop = false;
  // Reads the record on another thread while the loop below presses and releases, exercising the
  // record's own mutex.
  std::thread reader([&] {
    while (!stop) (void)btn.ButtonIsPressed(ID::Left);
  });
  for (int i = 0; i < 200; ++i) {
    btn.ButtonPressed(ID::Left, 0);
    btn.ButtonReleased(ID::Left);
  }
  stop = true;
  reader.join();
  // After the last release Left is no longer recorded as held.
  EXPECT_FALSE(btn.ButtonIsPressed(ID::Left));
}

}  // namespace
}  // namespace display
