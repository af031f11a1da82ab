// The display object over fakes: the first switch, what a switch records, pop-ups blocking
// switches, the power-down tick, the logged screen description and the Wi-Fi result.
#include "internal/ui/display/display.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "internal/testsupport/testsupport.hpp"
#include "internal/ui/display/displayTestSupport.hpp"

namespace display {
namespace {

using disptest::DisplayRig;
using disptest::M;
using tphalStorage::DBActivityType;

// The logged lines carry the message after "msg=", so matching the whole prefix puts the JSON text
// immediately after the match.
constexpr const char* kDescription = "msg=ScreenObject: ";

// The JSON of a logged description line.
nlohmann::json descriptionOf(const std::string& message) {
  const auto at = message.find(kDescription);
  EXPECT_NE(at, std::string::npos) << message;
  if (at == std::string::npos) return nullptr;
  // With exceptions turned off, parse returns a discarded value on malformed text, so a caller's
  // is_object check fails the test instead of throwing.
  return nlohmann::json::parse(message.substr(at + std::string(kDescription).size()), nullptr,
                               false);
}

// make(false) stops before InitsComplete, so the test can check the menu registration and that
// nothing was recorded before the first switch.
TEST(DisplayTest, InitsCompleteSwitchesToSplashRecordsItAndPushesAFramedImage) {
  DisplayRig rig;
  Display& d = rig.make(false);
  EXPECT_EQ(rig.menu.registered, &d);
  EXPECT_TRUE(rig.marker.numbers.empty());
  EXPECT_TRUE(rig.storage.rows.empty());

  d.InitsComplete();

  // Nothing was current: the switch to the splash takes place and is recorded once.
  EXPECT_EQ(d.CurrentMode(), M::Splash);
  EXPECT_EQ(rig.marker.numbers, std::vector<int>{1});
  ASSERT_EQ(rig.storage.rows.size(), 1U);
  EXPECT_EQ(rig.storage.rows[0].first, DBActivityType::Scrn);
  EXPECT_EQ(rig.storage.rows[0].second, "Splash");
  EXPECT_EQ(rig.messagesWith("Changing screen to").size(), 1U);

  // The fake copies each pushed frame, so the last entry stays valid after the display reuses its
  // buffer.
  ASSERT_FALSE(rig.lcd.images.empty());
  const auto& pushed = rig.lcd.images.back();
  ASSERT_FALSE(pushed.null);
  const QImage& img = pushed.image;
  ASSERT_EQ(img.size(), QSize(240, 320));
  const QColor bg = hvTheme().Color(toolkit::ColorNameBackground, toolkit::ThemeVariant::Light);
  int wrong = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      // The frame is two pixels wide: on 240x320 that is x<2 or x>=238, y<2 or y>=318, which
      // leaves the 236x316 interior copied below.
      const bool frame = x < 2 || y < 2 || x >= img.width() - 2 || y >= img.height() - 2;
      if (frame && img.pixelColor(x, y).rgba() != bg.rgba()) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "frame pixels not in the background colour";
  // The splash paints something inside the frame.
  EXPECT_NE(img.copy(2, 2, 236, 316), QImage(236, 316, img.format()).copy())
      << "nothing drawn inside the frame";
  // LastImage may hold another pixel format; converting it makes the comparison pixel by pixel.
  EXPECT_EQ(img, d.LastImage().convertToFormat(img.format()));

  const QString dir = QStringLiteral(KESTLE_SNAPSHOT_DIR);
  // mkpath creates any missing parent directories, so the PNG save below does not fail on an
  // absent path.
  ASSERT_TRUE(QDir().mkpath(dir));
  EXPECT_TRUE(img.save(dir + "/display-splash.png", "PNG"));
}

// Covers SetScreen's early return when the mode is unchanged and what each kind of switch writes.
TEST(DisplayTest, SwitchRecordsMarkerRowAndRedrawOnlyWhenTheModeChanges) {
  DisplayRig rig;
  Display& d = rig.make();
  rig.clearRecords();

  // The mode already current, and mode 0: nothing at all.
  d.SetScreen("again", M::Splash);
  d.SetScreen("none", M::Current);
  EXPECT_TRUE(rig.marker.numbers.empty());
  EXPECT_TRUE(rig.storage.rows.empty());
  EXPECT_TRUE(rig.lcd.images.empty());
  EXPECT_TRUE(rig.messagesWith("Changing screen to").empty());

  // Upgrade reboot, shutdown and background: the marker, no activity row, a redraw each.
  for (M mode : {M::UpgradeReboot, M::Shutdown, M::Background}) {
    // The loop repeats the same assertions, so the trace labels any failure with the mode's
    // number.
    SCOPED_TRACE(static_cast<int>(mode));
    // Clearing in each pass means each mode's marker, rows and image are counted alone.
    rig.clearRecords();
    d.SetScreen("test", mode);
    EXPECT_EQ(d.CurrentMode(), mode);
    EXPECT_EQ(rig.marker.numbers, std::vector<int>{static_cast<int>(mode)});
    EXPECT_TRUE(rig.storage.rows.empty());
    EXPECT_EQ(rig.lcd.images.size(), 1U);
  }

  // Background has no screen of its own: it shows the sensor summary's tree.
  const QImage background = d.LastImage();
  rig.clearRecords();
  d.SetScreen("test", M::SensorSummary);
  ASSERT_EQ(rig.storage.rows.size(), 1U);
  EXPECT_EQ(rig.storage.rows[0].second, tpdisplay::String(M::SensorSummary));
  // An unchanged image shows that Background drew the summary's tree. The Splash check below shows
  // the comparison can detect a change.
  EXPECT_EQ(d.LastImage(), background);
  d.SetScreen("test", M::Splash);
  EXPECT_NE(d.LastImage(), background);
}

// Checks that an active low-battery pop-up refuses ordinary switches but lets Shutdown through.
TEST(DisplayTest, LowBatteryPopupBlocksAllButBlockingModes) {
  DisplayRig rig;
  Display& d = rig.make();
  d.SetScreen("test", M::SensorSummary);
  // FakePower hands this status to the battery check, half a volt under the configured warning
  // level.
  rig.power.status.VoltageNow = rig.config.power.WarningVoltage - 0.5F;

  d.Update();  // the battery check queues the pop-up and the same tick shows it
  ASSERT_EQ(d.CurrentMode(), M::LowBatteryPopup);
  ASSERT_TRUE(d.PopupScreenShowing().Showing);

  rig.clearRecords();
  // Settings is refused while the pop-up shows, so neither a marker nor a redraw happens.
  d.SetScreen("test", M::Settings);
  EXPECT_EQ(d.CurrentMode(), M::LowBatteryPopup);
  EXPECT_TRUE(rig.marker.numbers.empty());
  EXPECT_TRUE(rig.lcd.images.empty());

  d.SetScreen("test", M::Shutdown);
  EXPECT_EQ(d.CurrentMode(), M::Shutdown);
  EXPECT_EQ(rig.marker.numbers, std::vector<int>{static_cast<int>(M::Shutdown)});
}

TEST(DisplayTest, PoweringDownTickSkipsScreenWorkButStillPushesTheImage) {
  DisplayRig rig;
  Display& d = rig.make();
  d.SetScreen("test", M::SensorSummary);

  // A normal tick reads the snapshot and the battery.
  int sensorReads = rig.sensor.reads;
  int powerReads = rig.power.reads;
  d.Update();
  EXPECT_GT(rig.sensor.reads, sensorReads);
  EXPECT_GT(rig.power.reads, powerReads);

  // With menu.canPowerDown left at true, this Pwr press with 4000 switches to Shutdown and calls
  // the exit's Shutdown once.
  d.ButtonPressed(buttons::ID::Pwr, 4000);
  EXPECT_EQ(d.CurrentMode(), M::Shutdown);
  EXPECT_EQ(rig.exit.shutdowns, 1);

  sensorReads = rig.sensor.reads;
  powerReads = rig.power.reads;
  rig.clearRecords();
  d.Update();
  d.UpdateFromUserInput();
  EXPECT_EQ(rig.sensor.reads, sensorReads);
  EXPECT_EQ(rig.power.reads, powerReads);
  // One frame comes from Update and one from UpdateFromUserInput, so both paths still push while
  // powering down.
  ASSERT_EQ(rig.lcd.images.size(), 2U);
  EXPECT_FALSE(rig.lcd.images[0].null);
  EXPECT_EQ(rig.lcd.images[0].image.size(), QSize(240, 320));
}

TEST(DisplayTest, DescriptionIsLoggedAfterInputOnlyWhenItChanged) {
  DisplayRig rig;
  Display& d = rig.make();
  d.SetScreen("test", M::SensorSummary);
  // This first input pass logs the summary's description and sets the baseline that later passes
  // compare against.
  d.UpdateFromUserInput();
  rig.clearRecords();

  d.UpdateFromUserInput();
  EXPECT_TRUE(rig.messagesWith(kDescription).empty()) << "logged though nothing changed";

  // The fake now reports a confirm dialog, and its newline should come back as a space in the
  // description's Message.
  rig.menu.dialog = "a\nb";
  d.Update();
  EXPECT_TRUE(rig.messagesWith(kDescription).empty()) << "the tick logged the description";

  d.UpdateFromUserInput();
  // The second pass finds the description unchanged, which leaves exactly one line.
  d.UpdateFromUserInput();
  auto lines = rig.messagesWith(kDescription);
  ASSERT_EQ(lines.size(), 1U);
  // The rig logs at DEBUG, so the description line appears with level=debug.
  EXPECT_TRUE(lines[0].starts_with("level=debug ")) << lines[0];
  const nlohmann::json dialog = descriptionOf(lines[0]);
  ASSERT_TRUE(dialog.is_object()) << lines[0];
  EXPECT_EQ(dialog.size(), 1U) << dialog.dump();
  ASSERT_TRUE(dialog.contains("Dialogue")) << dialog.dump();
  EXPECT_EQ(dialog["Dialogue"]["Message"], "a b");

  // The dialog closes: the screen's own description comes back.
  rig.menu.dialog.reset();
  d.UpdateFromUserInput();
  lines = rig.messagesWith(kDescription);
  ASSERT_EQ(lines.size(), 2U);
  const nlohmann::json screen = descriptionOf(lines[1]);
  ASSERT_TRUE(screen.is_object()) << lines[1];
  EXPECT_FALSE(screen.contains("Dialogue")) << screen.dump();

  // With the letter "h" enabled nothing is described.
  rig.logger.SetConditional("h");
  rig.menu.dialog = "c";
  rig.clearRecords();
  // Both the input pass and the following switch are checked while the conditional is set.
  d.UpdateFromUserInput();
  d.SetScreen("test", M::Splash);
  EXPECT_TRUE(rig.messagesWith(kDescription).empty());
}

TEST(DisplayTest, WifiConnectingFollowsTheReconfigurationResult) {
  using R = wifi::ConnectionResult;
  struct tc {
    R result;
    bool err;
    M want;
  };
  // Only Pending without an error keeps the connecting screen. Any error or Unsuccessful leads to
  // WiFiFail, and Successful without an error leads to WifiSuccess.
  for (const tc& c : {tc{R::Pending, false, M::WiFiConnecting}, tc{R::Pending, true, M::WiFiFail},
                      tc{R::Successful, true, M::WiFiFail}, tc{R::Unsuccessful, false, M::WiFiFail},
                      tc{R::Successful, false, M::WifiSuccess}}) {
    SCOPED_TRACE(::testing::Message()
                 << "result " << static_cast<int>(c.result) << " err " << c.err);
    // A fresh rig per case keeps logs and the current mode from carrying over between cases.
    DisplayRig rig;
    Display& d = rig.make();
    d.SetScreen("test", M::WiFiConnecting);
    rig.wifi.result = {c.result,
                       c.err ? helpers::Error::New("association failed") : helpers::Error{}};
    d.Update();
    EXPECT_EQ(d.CurrentMode(), c.want);
    // The failure is logged exactly once, and only for the cases that end in WiFiFail.
    EXPECT_EQ(rig.messagesWith("wifi connection failed").size(), c.want == M::WiFiFail ? 1U : 0U);
  }
}

}  // namespace
}  // namespace display
