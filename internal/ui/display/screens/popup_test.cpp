// The pop-up screens: the alarm pop-up with its footer, and the sensor-warning and
// low-battery pop-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/screens/infoTestSupport.hpp"
#include "internal/ui/display/screens/popupScreens.hpp"
#include "internal/ui/display/screens/screensTestSupport.hpp"
#include "internal/ui/display/screens/shownText.hpp"
#include "vorrel/helpers/strings.hpp"

namespace screens {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;
using M = tpdisplay::ScreenMode;
using testing::DescriptionOf;
using testing::ScreensTest;
using testing::shownOn;
using Texts = std::vector<std::string>;

// Takes its argument by value and returns it sorted, so two label lists compare equal whatever
// order the container holds them in.
Texts sorted(Texts t) {
  std::sort(t.begin(), t.end());
  return t;
}

// The screen under test keeps a reference to this double, so flipping `silent` after construction
// changes what later updates see.
class fakeSilenter final : public Silenter {
 public:
  bool silent = false;
  bool Silent() override { return silent; }
};

// 2023-11-14 21:50:00 and 22:05:00 UTC.
const helpers::Time kStart{std::chrono::seconds{1'699'998'600}};
// Fifteen minutes after kStart, so the stop column reads 22:05 when the start reads 21:50.
const helpers::Time kStop = kStart + 15min;

class Popup : public ScreensTest {
 protected:
  // A zero stop time marks the alarm as still running: willHide is then true and no stop column
  // shows.
  void fillRunning(PopupAlarmScreen& s, bool critical = false) {
    s.UpdatePopupScreen("PM2.5", "Warning", "> 35 µg/m³", "41.2 µg/m³", critical, kStart,
                        helpers::kZeroTime);
  }
  // The shown footer lines (the alarm footer's two lines or the default line).
  Texts footerOf(Screen& s) {
    // Only labels starting with "Press" are kept, which is how every footer line in these tests
    // begins, so an empty result means no footer is shown.
    Texts out;
    for (const auto& l : shownOn(s.Container(), *common_).labels) {
      if (l->Text().starts_with("Press")) out.push_back(l->Text());
    }
    return out;
  }
  // One buzzer is shared by every alarm screen built in a test, so a change to it reaches all of
  // them.
  fakeSilenter buzzer_;
};

// The expected backgrounds, 16, 16 and 35, match these modes' rows in screenTable.cpp.
TEST_F(Popup, PopupsShowTheTopBarAndNoBottomBar) {
  PopupAlarmScreen alarm(deps(), buzzer_);
  PopupSensorWarningScreen warning(deps());
  PopupLowBatteryScreen battery(deps());
  const struct {
    Screen* screen;
    M mode;
    int background;
  } cases[] = {{&alarm, M::SensorAlarmPopup, 16},
               {&warning, M::WarningPopup, 16},
               {&battery, M::LowBatteryPopup, 35}};
  for (const auto& c : cases) {
    SCOPED_TRACE(tpdisplay::String(c.mode));
    EXPECT_EQ(c.screen->Mode(), c.mode);
    const auto& parts = c.screen->Container()->Objects();
    // The top bar's container must be among the screen's objects and the bottom bar's must not,
    // matching TopBar true and BottomBar false in the table.
    EXPECT_NE(std::find(parts.begin(), parts.end(), common_->getBkgndTop().container), parts.end());
    EXPECT_EQ(std::find(parts.begin(), parts.end(), common_->getBkgndBot().container), parts.end());
    EXPECT_EQ(c.screen->frame().bkgRect()->FillColor, ThemeColour(c.background));
  }
}

TEST_F(Popup, AnAlarmStillRunningShowsOnlyItsStartAndIsHidden) {
  PopupAlarmScreen s(deps(), buzzer_);
  fillRunning(s);
  // dataUpdated stays true after a new fill until the next Update() clears it.
  EXPECT_TRUE(s.dataUpdated());
  EXPECT_TRUE(s.willHide());
  // The header (start column) and the centre lines, in whichever order the border holds them.
  EXPECT_EQ(sorted(shownOn(s.Container(), *common_).texts()),
            sorted({"Started", "21:50", "Nov 14", "PM2.5", "Exceeded", "Warning Set Point",
                    "> 35 µg/m³", "Peak: 41.2 µg/m³"}));
  EXPECT_EQ(s.frame().bkgRect()->FillColor, ThemeColour(16));
  // The Details record is written under "About". The centre lines appear as "info 0" to "info 4"
  // in display order.
  EXPECT_EQ(DescriptionOf(s.ScreenAsObject()), nlohmann::json::parse(R"({"About": {
      "Title": "Alarm",
      "Details": {"start time title": "Started", "start time label": "21:50",
                  "start date label": "Nov 14", "info 0": "PM2.5", "info 1": "Exceeded",
                  "info 2": "Warning Set Point", "info 3": "> 35 µg/m³",
                  "info 4": "Peak: 41.2 µg/m³"}}})"));
  s.Update();
  EXPECT_FALSE(s.dataUpdated());

  // It stops, now critical: the stop column shows and the background turns red.
  s.UpdatePopupScreen("CO", "Alarm", "> 9 ppm", "12 ppm", true, kStart, kStop);
  EXPECT_FALSE(s.willHide());
  EXPECT_EQ(s.frame().bkgRect()->FillColor, ThemeColour(17));
  const auto description = DescriptionOf(s.ScreenAsObject());
  EXPECT_EQ(description["About"]["Details"]["stop time title"], "Stopped");
  EXPECT_EQ(description["About"]["Details"]["stop time label"], "22:05");
  EXPECT_EQ(description["About"]["Details"]["stop date label"], "Nov 14");
  EXPECT_EQ(description["About"]["Details"]["info 2"], "Alarm Set Point");
  // 11 entries: the eight from the running state plus the three stop-column entries.
  EXPECT_EQ(description["About"]["Details"].size(), 11u);

  // Running again (a zero stop time) hides the stop column again.
  s.UpdatePopupScreen("CO", "Alarm", "> 9 ppm", "12 ppm", false, kStart, helpers::kZeroTime);
  EXPECT_TRUE(s.willHide());
  EXPECT_FALSE(DescriptionOf(s.ScreenAsObject())["About"]["Details"].contains("stop time label"));
}

TEST_F(Popup, AlarmTimesAreLocal) {
  // With a fixed +13h zone, the 21:50 start becomes 10:50 on the next day, so the date label moves
  // on too. The 22:05 stop becomes 11:05.
  helpers::SetLocalZone(helpers::Zone::Fixed("NZDT", 13h));
  PopupAlarmScreen s(deps(), buzzer_);
  s.UpdatePopupScreen("CO", "Alarm", "> 9 ppm", "12 ppm", true, kStart, kStop);
  const auto details = DescriptionOf(s.ScreenAsObject())["About"]["Details"];
  EXPECT_EQ(details["start time label"], "10:50");
  EXPECT_EQ(details["start date label"], "Nov 15");
  EXPECT_EQ(details["stop time label"], "11:05");
}

TEST_F(Popup, TheAlarmFooterShowsOnceReadyAndFollowsTheSound) {
  PopupAlarmScreen s(deps(), buzzer_);
  fillRunning(s);
  // A null Error means the screen change succeeded; it does not make the footer ready.
  EXPECT_FALSE(s.OnScreenChange(true));
  s.Update();
  EXPECT_EQ(footerOf(s), Texts{});  // not ready yet
  s.setReady(true);

  // silent and stopped pick the footer. A sounding alarm gets two lines, the second saying "hide"
  // while running and "dismiss" once stopped. A silent alarm gets one line with the same
  // hide/dismiss choice.
  const struct {
    bool silent;
    bool stopped;
    Texts lines;
  } steps[] = {
      {false, false, {"Press < to silence alarm", "Press > to hide and silence alarm"}},
      {true, false, {"Press any button to hide"}},
      {true, true, {"Press any button to dismiss"}},
      {false, true, {"Press < to silence alarm", "Press > to dismiss and silence alarm"}},
  };
  // The steps run in order on the same screen, so each one also checks the footer's move away from
  // the previous step's state.
  for (const auto& step : steps) {
    buzzer_.silent = step.silent;
    s.UpdatePopupScreen("PM2.5", "Warning", "> 35", "41", false, kStart,
                        step.stopped ? kStop : helpers::kZeroTime);
    s.Update();
    EXPECT_EQ(footerOf(s), step.lines) << step.silent << step.stopped;
  }
  // The footer's own answer: a visibility change, then none.
  buzzer_.silent = true;
  EXPECT_TRUE(s.footer().update());
  EXPECT_FALSE(s.footer().update());
  for (const auto& line : dynamic_cast<alarmFooter&>(s.footer()).footers()) {
    EXPECT_TRUE(line->style.Bold);
  }

  // Leaving (or entering) hides the footer until the display marks it ready again.
  EXPECT_FALSE(s.OnScreenChange(false));
  EXPECT_FALSE(s.ready());
  s.Update();
  EXPECT_EQ(footerOf(s), Texts{});
}

TEST_F(Popup, NotePopupsTakeNewTextsOnlyWhenTheyChange) {
  PopupSensorWarningScreen warning(deps());
  PopupLowBatteryScreen battery(deps());
  const struct {
    popupNoteBase* screen;
    std::string title;
  } cases[] = {{&warning, "Sensor Warning"}, {&battery, "Battery Warning"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    popupNoteBase& s = *c.screen;
    // A note popup shows exactly one picture, before any labels are set.
    EXPECT_EQ(shownOn(s.Container(), *common_).pictures, Texts{"warningwhite.svg"});
    s.updateLabels("NO2", "Aging. Consider Replacing");
    EXPECT_TRUE(s.dataUpdated());
    EXPECT_EQ(shownOn(s.Container(), *common_).texts(),
              (Texts{c.title, "NO2", "Aging. Consider Replacing"}));
    s.Update();
    // The same texts again, after Update() cleared the flag, leave dataUpdated false.
    s.updateLabels("NO2", "Aging. Consider Replacing");
    EXPECT_FALSE(s.dataUpdated());
    s.updateLabels("NO2", "Failed. Please Replace");
    EXPECT_TRUE(s.dataUpdated());
    // The outer Title stays empty; the popup's own title sits in Details under "title".
    EXPECT_EQ(
        DescriptionOf(s.ScreenAsObject()),
        (nlohmann::json{
            {"About",
             {{"Title", ""},
              {"Details",
               {{"title", c.title}, {"source", "NO2"}, {"problem", "Failed. Please Replace"}}}}}}));

    // The default footer: hidden until ready, hidden again on a screen change.
    EXPECT_FALSE(s.OnScreenChange(true));
    s.Update();
    EXPECT_EQ(footerOf(s), Texts{});
    s.setReady(true);
    s.Update();
    EXPECT_EQ(footerOf(s), Texts{"Press any button to dismiss..."});
    // Unlike the alarm case, no Update() is called before checking: the screen change alone
    // removes the footer.
    EXPECT_FALSE(s.OnScreenChange(false));
    EXPECT_EQ(footerOf(s), Texts{});
  }
}

TEST_F(Popup, TextsFromOutsideAreCleanedAndCut) {
  PopupAlarmScreen alarm(deps(), buzzer_);
  PopupSensorWarningScreen warning(deps());
  // A control byte and a byte that is not valid UTF-8, followed by 100,000 characters, so both
  // cleaning and cutting apply.
  const std::string hostile = "\x01\xFE" + std::string(100'000, 'N');
  alarm.UpdatePopupScreen(hostile, hostile, hostile, hostile, false, kStart, kStop);
  const auto& l = alarm.Labels();
  EXPECT_EQ(l.channelLbl->Text(), ShownText(hostile));
  // The cut counts characters, not bytes: the label holds exactly kMaxShownChars runes.
  EXPECT_EQ(helpers::RuneCount(l.channelLbl->Text()), kMaxShownChars);
  // The two leading bytes come out as a blank followed by U+FFFD.
  EXPECT_TRUE(l.channelLbl->Text().starts_with(" \xEF\xBF\xBD"));
  // The set-point caption is the cleaned level text with " Set Point" appended after the cut.
  EXPECT_EQ(l.setPointLbl->Text(), ShownText(hostile) + " Set Point");
  warning.updateLabels(hostile, hostile);
  EXPECT_EQ(warning.sourceLabel().Text(), ShownText(hostile));
  // The same long text again counts as no change.
  warning.updateLabels(hostile, hostile);
  EXPECT_FALSE(warning.dataUpdated());
  // The description still parses as JSON despite the bad bytes in every field.
  EXPECT_FALSE(DescriptionOf(alarm.ScreenAsObject()).is_discarded());
}

TEST_F(Popup, Snapshots) {
  // The top-bar state (logging, 64% battery, Wi-Fi signal, bell icon) is set before any screen is
  // built, so every snapshot shows the same bar.
  config_.settings = {{keys::kLoggingOn, "On"}};
  tphalpower::PowerStatus status;
  status.MonitorEnabled = true;
  status.Charge = 64;
  common_->SetBatteryState(status);
  common_->WifiConnected(-58);
  common_->ShowTopbarIcon(images::IconID::Bell, true);

  PopupAlarmScreen warningAlarm(deps(), buzzer_);
  warningAlarm.OnScreenChange(true);
  warningAlarm.UpdateUserConfigItems("");
  fillRunning(warningAlarm);
  warningAlarm.setReady(true);
  warningAlarm.Update();
  snapshot(warningAlarm, "popup-alarm-warning");

  PopupAlarmScreen critical(deps(), buzzer_);
  // Silencing the shared buzzer before this stopped alarm's update makes its footer the single
  // "Press any button to dismiss" line.
  buzzer_.silent = true;
  critical.UpdatePopupScreen("CO", "Alarm", "> 9 ppm", "12.5 ppm", true, kStart, kStop);
  critical.setReady(true);
  critical.Update();
  snapshot(critical, "popup-alarm-critical-stopped");

  PopupSensorWarningScreen sensor(deps());
  sensor.updateLabels("NO2", "Failed. Please Replace");
  sensor.setReady(true);
  sensor.Update();
  snapshot(sensor, "popup-sensor-warning");

  PopupLowBatteryScreen battery(deps());
  // The battery popup is snapshotted without updateLabels, showing its state as built.
  battery.setReady(true);
  battery.Update();
  snapshot(battery, "popup-low-battery");
}

}  // namespace
}  // namespace screens
