// The screen frame, the shared bars and the confirm dialog.
#include <gtest/gtest.h>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/screens/baseScreens.hpp"
#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/screensTestSupport.hpp"
#include "internal/ui/toolkit/layouts.hpp"

namespace screens {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;
using testing::ScreensTest;
using M = tpdisplay::ScreenMode;

// An information screen of any mode, showing one label.
class plainScreen final : public InfoScreenBase {
 public:
  // withContent false makes the builder return null, so the frame builds no container.
  plainScreen(const ScreenDeps& deps, M mode, bool withContent = true) {
    build(deps, FrameFor(mode), [withContent]() -> toolkit::ContainerPtr {
      if (!withContent) return nullptr;
      return toolkit::NewVBox({toolkit::NewLabel("content")});
    });
  }
};

// The object directly under a border container: its top, bottom and centre.
struct frameParts {
  toolkit::Object top, bottom;
  std::shared_ptr<toolkit::Container> stack;
};
// Children are matched by identity against the shared bar containers; any other child is cast to
// the centre stack.
frameParts partsOf(const toolkit::ContainerPtr& c, ScnDataCommon& common) {
  frameParts p;
  for (const auto& o : c->Objects()) {
    if (o == common.getBkgndTop().container) {
      p.top = o;
    } else if (o == common.getBkgndBot().container) {
      p.bottom = o;
    } else {
      p.stack = std::dynamic_pointer_cast<toolkit::Container>(o);
    }
  }
  return p;
}

class Frame : public ScreensTest {};

// Expected bars and background colour for each mode, taken from the screen table.
TEST_F(Frame, BarsBackgroundAndOverlayFollowTheScreenTable) {
  const struct {
    M mode;
    bool top, bottom;
    int background;
  } cases[] = {
      {M::SensorSummary, true, true, 5},     {M::SensorAlarmPopup, true, false, 16},
      {M::Splash, false, false, 10},         {M::Settings, false, false, 0},
      {M::LowBatteryPopup, true, false, 35}, {M::CalibrationFailed, false, false, 28},
  };
  for (const auto& c : cases) {
    plainScreen s(deps(), c.mode);
    ASSERT_TRUE(s.Container()) << tpdisplay::String(c.mode);
    const frameParts p = partsOf(s.Container(), *common_);
    EXPECT_EQ(p.top != nullptr, c.top) << tpdisplay::String(c.mode);
    EXPECT_EQ(p.bottom != nullptr, c.bottom) << tpdisplay::String(c.mode);
    ASSERT_TRUE(p.stack);
    const auto& stack = p.stack->Objects();
    // Background (when there is one), the content, the shared overlay on top.
    ASSERT_EQ(stack.size(), c.background != 0 ? 3u : 2u) << tpdisplay::String(c.mode);
    // Every frame shares the same overlay, and it is the last child of the stack.
    EXPECT_EQ(stack.back(), common_->ConfirmDialog().overlay);
    EXPECT_EQ(s.frame().bkgRect() != nullptr, c.background != 0);
    if (c.background != 0) {
      EXPECT_EQ(s.frame().bkgRect()->FillColor, ThemeColour(c.background));
    }
  }
  // The table maps CalibrationFailed to the prep-fail type and CalibrationPrepFailed to the fail
  // type. Current and Background have no spec.
  EXPECT_EQ(SpecFor(M::CalibrationFailed)->Type, "CalibrationPrepFailScreen");
  EXPECT_EQ(SpecFor(M::CalibrationPrepFailed)->Type, "CalibrationFailScreen");
  EXPECT_FALSE(SpecFor(M::Current));
  EXPECT_FALSE(SpecFor(M::Background));
}

TEST_F(Frame, AScreenWithoutContentHasNoContainer) {
  plainScreen s(deps(), M::Splash, false);
  EXPECT_FALSE(s.Container());
}

// The test clock starts at 22:13:20, as the Advance steps show. Splash has no top bar, so its
// Update leaves the placeholder.
TEST_F(Frame, ClockAndDateChangeOnAMinuteChangeOnlyOnScreensWithTheTopBar) {
  plainScreen summary(deps(), M::SensorSummary);
  plainScreen splash(deps(), M::Splash);
  auto& top = common_->getBkgndTop();
  auto& bot = common_->getBkgndBot();
  EXPECT_EQ(top.clock->Text, "11:35");
  splash.Update();
  EXPECT_EQ(top.clock->Text, "11:35");  // no top bar, no clock
  // lastClockMinute starts at -1, so this first refresh always happens.
  summary.Update();                     // first refresh: the minute was never shown
  EXPECT_EQ(top.clock->Text, "22:13");
  EXPECT_EQ(bot.dateLabel->Text, "Nov 14/23");
  // The marker shows whether a refresh rewrote the clock.
  top.clock->SetText("marker");
  clock_.Advance(30s);  // 22:13:50, same minute
  summary.Update();
  EXPECT_EQ(top.clock->Text, "marker");
  clock_.Advance(20s);  // 22:14:10
  summary.Update();
  EXPECT_EQ(top.clock->Text, "22:14");
  // Months are English whatever the machine's locale; the day has no leading zero.
  clock_.SetWall(helpers::Time{std::chrono::seconds{1'704'153'600}});  // 2024-01-02 00:00
  summary.Update();
  EXPECT_EQ(bot.dateLabel->Text, "Jan 2/24");
}

// Visibility is a case-sensitive check against "Off", so "off" and empty values still show the
// icon.
TEST_F(Frame, UserSettingsRefreshLoggingIconAndLocation) {
  plainScreen summary(deps(), M::SensorSummary);
  plainScreen popup(deps(), M::SensorAlarmPopup);
  auto& logIcon = common_->getBkgndTop().icon.at(images::IconID::LogEnabled);
  EXPECT_FALSE(logIcon->Visible());
  for (const auto& [value, shown] : std::vector<std::pair<std::string, bool>>{
           {"On", true}, {"Off", false}, {"off", true}, {"", true}}) {
    config_.settings[keys::kLoggingOn] = value;
    summary.UpdateUserConfigItems(keys::kLoggingOn);
    EXPECT_EQ(logIcon->Visible(), shown) << value;
  }
  const std::string before = common_->getBkgndBot().locationLabel->Text;
  config_.settings[keys::kLogLocation] = "07";
  // The popup frame has no bottom bar, so the location label must keep its old text.
  popup.UpdateUserConfigItems(keys::kLogLocation);  // no bottom bar
  EXPECT_EQ(common_->getBkgndBot().locationLabel->Text, before);
  summary.UpdateUserConfigItems(keys::kLogLocation);
  EXPECT_EQ(common_->getBkgndBot().locationLabel->Text, "Location 07");
}

TEST_F(Frame, BatteryTextColourAndIndicator) {
  using tphalpower::ChargingState;
  tphalpower::PowerStatus discharging;
  discharging.MonitorEnabled = true;
  discharging.Charge = 76;
  discharging.ChargeState = ChargingState::Discharging;
  // Ninety minutes left is written as "1h 30m" in time-left mode.
  discharging.TimeTill = 90min;
  tphalpower::PowerStatus charging = discharging;
  charging.ChargeState = ChargingState::FastCharge;
  const struct {
    std::string label;
    tphalpower::PowerStatus status;
    std::string text;
    QColor colour;
    battery::ChargeState state;
  } cases[] = {
      {"Time left", discharging, "1h 30m", ThemeColour(32), battery::ChargeState::NotCharging},
      {"Time left", charging, "76%", ThemeColour(31), battery::ChargeState::FastCharging},
      {"Percent", discharging, "76%", ThemeColour(32), battery::ChargeState::NotCharging},
      {"Percent", charging, "76%", QColor(Qt::black), battery::ChargeState::FastCharging},
  };
  auto& top = common_->getBkgndTop();
  for (const auto& c : cases) {
    config_.settings[keys::kBatteryLabel] = c.label;
    common_->SetBatteryState(c.status);
    EXPECT_EQ(top.battLabel->Text(), c.text) << c.label;
    EXPECT_EQ(top.battLabel->colour, c.colour) << c.label;
    EXPECT_EQ(top.batteryIndicator->percentage, 76);
    EXPECT_EQ(top.batteryIndicator->chargeState, c.state) << c.label;
  }
  // The gauge off: nothing changes.
  tphalpower::PowerStatus off = charging;
  off.MonitorEnabled = false;
  // Charge 3 would change the gauge if the status were applied, so 76 proves nothing changed.
  off.Charge = 3;
  common_->SetBatteryState(off);
  EXPECT_EQ(top.batteryIndicator->percentage, 76);
}

TEST_F(Frame, AlertFooterWifiAndStatusIcons) {
  auto& bot = common_->getBkgndBot();
  // drawn starts false, so the first update reports true and the second false.
  EXPECT_TRUE(bot.update());
  EXPECT_FALSE(bot.update());
  common_->ShowAlertFooter(true);
  EXPECT_TRUE(bot.alertLabel->Visible());
  EXPECT_FALSE(bot.locationLabel->Visible());
  EXPECT_FALSE(bot.dateLabel->Visible());
  EXPECT_TRUE(bot.update());
  common_->ShowAlertFooter(true);  // no change: still drawn
  EXPECT_FALSE(bot.update());
  common_->ShowAlertFooter(false);
  EXPECT_TRUE(bot.locationLabel->Visible());
  EXPECT_FALSE(bot.alertLabel->Visible());

  auto& top = common_->getBkgndTop();
  common_->WifiConnected(-61.5);
  EXPECT_EQ(top.wifiIndicator->State, wifi::IndicatorState::Connected);
  // The -61.5 double round-trips exactly to float.
  EXPECT_EQ(top.wifiIndicator->rssi, -61.5f);
  common_->WifiNoInternet();
  EXPECT_EQ(top.wifiIndicator->State, wifi::IndicatorState::NoInternet);
  common_->WifiDisconnected();
  EXPECT_EQ(top.wifiIndicator->State, wifi::IndicatorState::Disconnected);

  common_->ShowTopbarIcon(images::IconID::Bell, true);
  EXPECT_TRUE(top.icon.at(images::IconID::Bell)->Visible());
  common_->ShowTopbarIcon(images::IconID::Tick, true);  // not a status icon: ignored
  // Asking for an unmapped icon must not add a map entry.
  EXPECT_EQ(top.icon.size(), 4u);
}

TEST_F(Frame, UnitTextByKindOfReading) {
  // Replaces all settings, so only the two unit keys exist.
  config_.settings = {{keys::kUnitsGas, "ppb"}, {keys::kUnitsPM, "mg/m³"}};
  EXPECT_EQ((UnitText{tpsensor::SensorType::Gas, &config_}.String()), "ppb");
  EXPECT_EQ((UnitText{tpsensor::SensorType::PM, &config_}.String()), "mg/m³");
  EXPECT_EQ((UnitText{tpsensor::SensorType::Unknown, &config_}.String()), "");
}

// Two frames share common_: a_ is a summary screen with bars, b_ a settings screen without. record
// appends "name=yes" or "name=no" to results_ in call order.
class Dialog : public ScreensTest {
 protected:
  void SetUp() override {
    a_ = std::make_unique<plainScreen>(deps(), M::SensorSummary);
    b_ = std::make_unique<plainScreen>(deps(), M::Settings);
  }
  confirmDialog& dialog() { return common_->ConfirmDialog(); }
  std::unique_ptr<plainScreen> a_, b_;
  std::vector<std::string> results_;
  std::function<void(bool)> record(std::string name) {
    return [this, name](bool r) { results_.push_back(name + (r ? "=yes" : "=no")); };
  }
};

TEST_F(Dialog, ShowsWithTheHintOfItsOptionsAndAnswersThroughTheMenu) {
  const struct {
    tpdisplay::DialogBtnOpts opts;
    bool hintShown;
    std::string hint;
  } cases[] = {
      {tpdisplay::DialogBtnOpts::NoHint, false, "--"},
      {tpdisplay::DialogBtnOpts::PressOk, true, "Press Ok to continue"},
      {tpdisplay::DialogBtnOpts::CancelOrConfirm, true, "LEFT: Cancel   OK: Confirm"},
      {static_cast<tpdisplay::DialogBtnOpts>(9), true, "LEFT: Cancel   OK: Confirm"},
  };
  for (const auto& c : cases) {
    a_->ShowConfirmDialogOverlay("clear", "Clear the log?", c.opts, record("clear"));
    EXPECT_TRUE(dialog().overlay->Visible());
    EXPECT_EQ(dialog().message->Text, "Clear the log?");
    EXPECT_EQ(dialog().hint->Visible(), c.hintShown);
    if (c.hintShown) {
      EXPECT_EQ(dialog().hint->Text, c.hint);
    }
    EXPECT_EQ(menu_.dialogOpts, c.opts);
    ASSERT_TRUE(menu_.dialogHandler);
    // Answers through the handler given to the menu, which must hide the overlay and call the
    // callback with true.
    menu_.dialogHandler(true);
    EXPECT_FALSE(dialog().overlay->Visible());
  }
  EXPECT_EQ(results_, std::vector<std::string>(4, "clear=yes"));
}

TEST_F(Dialog, ASecondDialogCancelsTheFirstAndClosingNeedsTheRightName) {
  a_->ShowConfirmDialogOverlay("one", "First", tpdisplay::DialogBtnOpts::PressOk, record("one"));
  // Opening from b_ cancels a_'s dialog because both use the shared overlay.
  b_->ShowConfirmDialogOverlay("two", "Second", tpdisplay::DialogBtnOpts::PressOk, record("two"));
  EXPECT_EQ(results_, std::vector<std::string>{"one=no"});
  EXPECT_EQ(dialog().message->Text, "Second");
  EXPECT_TRUE(sink_.Contains("ShowConfirmDialogOverlay() called when already open"));

  a_->CloseConfirmDialog("one");  // not the one showing
  EXPECT_TRUE(dialog().overlay->Visible());
  EXPECT_EQ(menu_.dialogsClosed, 0);
  // A frame other than the opener can close the dialog by its id.
  a_->CloseConfirmDialog("two");
  EXPECT_FALSE(dialog().overlay->Visible());
  EXPECT_EQ(results_, (std::vector<std::string>{"one=no", "two=no"}));
  EXPECT_EQ(menu_.dialogsClosed, 1) << "the menu learns that no dialog shows";
  a_->CloseConfirmDialog("two");  // nothing shows: nothing happens
  EXPECT_EQ(results_.size(), 2u);
  EXPECT_EQ(menu_.dialogsClosed, 1);
}

TEST_F(Dialog, TheOverlayIsHiddenBeforeTheCallbackWhichMayOpenAnother) {
  bool hiddenInCallback = false;
  // This callback is not recorded; it opens a second dialog from inside the answer.
  a_->ShowConfirmDialogOverlay(
      "first", "First", tpdisplay::DialogBtnOpts::CancelOrConfirm, [&](bool) {
        hiddenInCallback = !dialog().overlay->Visible();
        a_->ShowConfirmDialogOverlay("next", "Next", tpdisplay::DialogBtnOpts::PressOk,
                                     record("next"));
      });
  // The overlay must already be hidden inside the callback, and the dialog opened there must stay
  // showing.
  menu_.dialogHandler(false);
  EXPECT_TRUE(hiddenInCallback);
  EXPECT_TRUE(dialog().overlay->Visible());
  EXPECT_EQ(dialog().message->Text, "Next");
  menu_.dialogHandler(true);
  EXPECT_EQ(results_, std::vector<std::string>{"next=yes"});
}

TEST_F(Dialog, WithoutASharedOverlayTheCallbackGetsFalse) {
  // No shared data, so no overlay exists; the callback gets false and the error names the id.
  plainScreen lone(ScreenDeps{logger_, nullptr, services_}, M::SensorSummary);
  lone.ShowConfirmDialogOverlay("x", "Power off?", tpdisplay::DialogBtnOpts::CancelOrConfirm,
                                record("x"));
  EXPECT_EQ(results_, std::vector<std::string>{"x=no"});
  EXPECT_TRUE(
      sink_.Contains("PROGRAMMER ERROR ShowConfirmDialogOverlay() called with no "
                     "confirmDialog(): x"));
}

// An information screen's description uses its mode name as the title.
TEST_F(Frame, InformationScreensDescribeThemselvesByTheirModeName) {
  plainScreen shutdown(deps(), M::Shutdown);
  EXPECT_EQ(testing::DescriptionOf(shutdown.ScreenAsObject()),
            nlohmann::json::parse(R"({"Generic": {"Title": "Shutdown"}})"));
}

TEST_F(Frame, PressAnyButtonLine) {
  const PressAnyButton p = pressAnyButtonTo("continue");
  EXPECT_EQ(p.label->Text(), "Press any button to continue...");
  EXPECT_EQ(p.label->FontSize(), 13);
  EXPECT_EQ(p.label->fillmode, flexlabel::FillMode::FillSpace);
  // The spacer's minimum size is 0 wide and 10 high.
  EXPECT_EQ(p.spacer->MinSize(), (toolkit::Size{0, 10}));
}

TEST_F(Dialog, Snapshot) {
  // No battery label setting is present, so the battery shows the percentage.
  config_.settings = {{keys::kLoggingOn, "On"}, {keys::kLogLocation, "03"}};
  tphalpower::PowerStatus status;
  status.MonitorEnabled = true;
  status.Charge = 82;
  status.ChargeState = tphalpower::ChargingState::Charging;
  common_->SetBatteryState(status);
  common_->WifiConnected(-55);
  // The screen change and Update draw the bars before the dialog opens over them.
  a_->OnScreenChange(true);
  a_->Update();
  a_->ShowConfirmDialogOverlay("clear", "Clear all data?",
                               tpdisplay::DialogBtnOpts::CancelOrConfirm, record("clear"));
  snapshot(*a_, "frame-dialog");
}

}  // namespace
}  // namespace screens
