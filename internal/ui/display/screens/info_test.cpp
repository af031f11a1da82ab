// The information screens: splash, upgrade, shut-down, calibration and Wi-Fi screens, and
// the cutting of texts from outside.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "internal/ui/display/screens/calibrationInfoScreens.hpp"
#include "internal/ui/display/screens/infoScreens.hpp"
#include "internal/ui/display/screens/infoTestSupport.hpp"
#include "internal/ui/display/screens/screensTestSupport.hpp"
#include "internal/ui/display/screens/shownText.hpp"
#include "internal/ui/display/screens/upgradeScreens.hpp"
#include "internal/ui/display/screens/wifiScreens.hpp"

namespace screens {
namespace {

using M = tpdisplay::ScreenMode;
using testing::DescriptionOf;
using testing::ScreensTest;
using testing::shownOn;
using tpupgrade::UpgradeState;
using Texts = std::vector<std::string>;

// The standard press hint, as withPressHint appends it; several cases below expect it as a shown
// text.
const std::string kContinue = "Press any button to continue...";

class Info : public ScreensTest {
 protected:
  // Every information screen, as the display builds it.
  std::unique_ptr<Screen> make(M mode) {
    // Modes that are not information screens give nullptr, which the ASSERT in the loop turns into
    // a failure.
    switch (mode) {
      case M::Splash:
        return std::make_unique<SplashScreen>(deps());
      case M::UpgradeProgress:
        return std::make_unique<UpgradeProgressScreen>(deps());
      case M::UpgradeSuccess:
        return std::make_unique<UpgradeSuccessScreen>(deps());
      case M::UpgradeBootSuccess:
        return std::make_unique<UpgradeBootSuccessScreen>(deps());
      case M::UpgradeFail:
        return std::make_unique<UpgradeFailScreen>(deps());
      case M::UpgradeReboot:
        return std::make_unique<UpgradeRebootScreen>(deps());
      case M::Shutdown:
        return std::make_unique<ShutdownScreen>(deps());
      case M::CalibrationConfirmed:
        return std::make_unique<CalibrationConfirmScreen>(deps());
      case M::CalibrationInProgress:
        return std::make_unique<CalibratingScreen>(deps());
      case M::CalibrationFinished:
        return std::make_unique<CalibratedScreen>(deps());
      case M::CalibrationFailed:
        return std::make_unique<CalibrationPrepFailScreen>(deps());
      case M::CalibrationPrepFailed:
        return std::make_unique<CalibrationFailScreen>(deps());
      case M::WiFiConnecting:
        return std::make_unique<WiFiConnectingScreen>(deps());
      case M::WiFiFail:
        return std::make_unique<WiFiFailScreen>(deps());
      case M::WifiSuccess:
        return std::make_unique<WiFiSuccessScreen>(deps());
      default:
        return nullptr;
    }
  }
};

// Each case gives a mode, the theme colour index of its background, the picture file names and
// shown texts in tree order, and a snapshot name, where an empty name skips the snapshot.
TEST_F(Info, EveryScreenShowsItsPicturesLinesAndBackgroundWithoutBars) {
  config_.version = "v2.4.0";
  const struct {
    M mode;
    int background;
    std::vector<std::string> pictures;
    Texts texts;
    std::string snapshot;
  } cases[] = {
      {M::Splash, 10, {"splash.png"}, {"Press any button to start...", ""}, "info-splash"},
      {M::UpgradeProgress, 26, {"info.svg"}, {"Updating", "--", "0%", ""}, ""},
      {M::UpgradeSuccess,
       27,
       {"upgradePass.svg"},
       {"Update installed", "successfully", "", kContinue, ""},
       ""},
      {M::UpgradeBootSuccess,
       27,
       {"upgradePass.svg"},
       {"Device Updated", "Successfully", "Version: v2.4.0", kContinue},
       "info-upgrade-boot-success"},
      {M::UpgradeFail,
       28,
       {"upgradeFail.svg"},
       {"Update", "Failed", "Current version retained", kContinue, ""},
       ""},
      {M::UpgradeReboot, 26, {}, {"Rebooting..."}, "info-upgrade-reboot"},
      {M::Shutdown, 1, {}, {"Shutting", "Down..."}, "info-shutdown"},
      {M::CalibrationConfirmed,
       26,
       {},
       {"Preparing", "for calibration"},
       "info-calibration-preparing"},
      {M::CalibrationInProgress, 26, {}, {"Calibration", "in progress"}, "info-calibrating"},
      {M::CalibrationFinished,
       27,
       {"upgradePass.svg"},
       {"Calibration", "Complete", kContinue},
       "info-calibration-complete"},
      {M::CalibrationFailed,
       28,
       {"upgradeFail.svg"},
       {"Calibration", "failed to start", kContinue},
       "info-calibration-failed-to-start"},
      {M::CalibrationPrepFailed,
       28,
       {"upgradeFail.svg"},
       {"Calibration failed", "reset the sensor", kContinue},
       "info-calibration-failed"},
      {M::WiFiConnecting, 1, {"info.svg", "upgrading.svg"}, {"Connecting to", "Wi-Fi", ""}, ""},
      {M::WiFiFail,
       2,
       {"bellWhite.svg"},
       {"Wi-Fi connection", "failed", kContinue},
       "info-wifi-failed"},
      {M::WifiSuccess,
       27,
       {"upgradePass.svg"},
       {"Wi-Fi", "connected", "successfully", kContinue},
       "info-wifi-connected"},
  };
  for (const auto& c : cases) {
    // The mode's name is attached to every failure inside the loop, so a failing case can be told
    // apart from the others.
    SCOPED_TRACE(tpdisplay::String(c.mode));
    auto screen = make(c.mode);
    // ASSERT_TRUE ends the whole test at the first screen that is missing or has no container,
    // because later checks dereference both.
    ASSERT_TRUE(screen && screen->Container());
    EXPECT_EQ(screen->Mode(), c.mode);
    // No information screen has a top or bottom bar, so shownOn only ever meets the screen's own
    // widgets.
    EXPECT_FALSE(screen->frame().hasTopBar());
    EXPECT_FALSE(screen->frame().hasBotBar());
    ASSERT_TRUE(screen->frame().bkgRect());
    EXPECT_EQ(screen->frame().bkgRect()->FillColor, ThemeColour(c.background));
    // shownOn skips hidden widgets, the background, the bars and any confirm dialog, so texts and
    // pictures come only from what the screen itself shows.
    const auto shown = shownOn(screen->Container(), *common_);
    EXPECT_EQ(shown.pictures, c.pictures);
    EXPECT_EQ(shown.texts(), c.texts);
    for (const auto& label : shown.labels) {
      // Every shown label must be white and centred, the defaults of infoLabel.
      EXPECT_EQ(label->colour, QColor(Qt::white)) << label->Text();
      EXPECT_EQ(label->alignment, toolkit::TextAlign::Center) << label->Text();
    }
    // The main lines are the large ones; the press hint is small.
    EXPECT_EQ(shown.labels.front()->FontSize(), c.mode == M::Splash ? 13 : 25);
    // The upgrade progress screen describes itself with an "Update" object of version and
    // progress, tested below, so it is left out of the generic description check.
    if (c.mode != M::UpgradeProgress) {
      EXPECT_EQ(DescriptionOf(screen->ScreenAsObject()),
                (nlohmann::json{{"Generic", {{"Title", tpdisplay::String(c.mode)}}}}));
    }
    if (!c.snapshot.empty()) {
      snapshot(*screen, c.snapshot);
    }
  }
  // Mode 20 describes itself by its own name although it shows "failed to start".
  EXPECT_EQ(DescriptionOf(make(M::CalibrationFailed)->ScreenAsObject()),
            nlohmann::json::parse(R"({"Generic": {"Title": "Calibration failed"}})"));
}

TEST_F(Info, UpgradeProgressFollowsTheInstallerReports) {
  // Before any report the description holds the placeholder version "--" and "0%", with no status.
  UpgradeProgressScreen screen(deps());
  EXPECT_EQ(DescriptionOf(screen.ScreenAsObject()),
            nlohmann::json::parse(R"({"Update": {"Version": "--", "Progress": "0%"}})"));
  // Each step gives a report (state, progress, information) and the version, percentage, status
  // line and bar value that must follow from it.
  const struct {
    UpgradeState state;
    int progress;
    std::string information;
    std::string version, percent, status;
    double bar;
  } steps[] = {
      // Initialising: the information names the version being installed.
      {UpgradeState::Initialising, 0, "2.1.0", "2.1.0", "0%", "Initialising...", 0},
      {UpgradeState::Connecting, 3, "socket open", "2.1.0", "3%", "Preparing...", 0.03},
      {UpgradeState::InProgress, 45, "writing rootfs", "2.1.0", "45%", "writing rootfs", 0.45},
      // An unknown state changes the status line only.
      {UpgradeState::UnknownState, 90, "odd", "2.1.0", "45%", "[Unknown State] odd", 0.45},
      {UpgradeState::Successful, 100, "done", "2.1.0", "100%", "done", 1.0},
  };
  // The steps run in order on one screen, so each expected value also depends on the steps before
  // it; the unknown state, for example, keeps the earlier 45%.
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(tpupgrade::String(s.state)));
    screen.UpdtUpgradeProgress({"firmware", s.state, s.progress, s.information});
    EXPECT_EQ(screen.versionLabel().Text(), s.version);
    EXPECT_EQ(screen.progressLabel().Text(), s.percent);
    EXPECT_EQ(screen.statusLabel().Text(), s.status);
    // The bar takes progress divided by 100, so 3 gives 0.03 and 100 gives 1.0.
    EXPECT_DOUBLE_EQ(screen.progressBar().Value, s.bar);
  }
  EXPECT_EQ(DescriptionOf(screen.ScreenAsObject()),
            nlohmann::json::parse(
                R"({"Update": {"Version": "2.1.0", "Progress": "100%", "Status": "done"}})"));

  // Leaving and coming back keeps the last report.
  screen.UpdtUpgradeProgress({"firmware", UpgradeState::InProgress, 62, "verifying"});
  // An empty helpers::Error converts to false, so EXPECT_FALSE means the screen change reported no
  // error.
  EXPECT_FALSE(screen.OnScreenChange(false));
  EXPECT_FALSE(screen.OnScreenChange(true));
  EXPECT_EQ(screen.progressLabel().Text(), "62%");
  EXPECT_EQ(screen.statusLabel().Text(), "verifying");

  // The bar shows no percentage of its own: the label above it does.
  const auto bars = shownOn(screen.Container(), *common_).bars;
  ASSERT_EQ(bars.size(), 1u);
  // Every text object the bar's renderer draws must be empty, so the percentage appears only in
  // the label above the bar.
  for (const auto& o : bars.front()->Renderer().Objects()) {
    if (auto text = std::dynamic_pointer_cast<toolkit::Text>(o)) {
      EXPECT_EQ(text->Content, "");
    }
  }
  snapshot(screen, "info-upgrade-progress");
}

TEST_F(Info, UpgradeResultScreensTakeTheVersionAndTheClosingReport) {
  UpgradeSuccessScreen success(deps());
  UpgradeFailScreen fail(deps());
  const std::string closed = "System Upgrade module closed ok";

  // Both result screens get the same Successful report, but only the success screen takes its
  // information as the version line.
  success.UpdtUpgradeProgress({"firmware", UpgradeState::Successful, 100, "Version 2.1.0"});
  fail.UpdtUpgradeProgress({"firmware", UpgradeState::Successful, 100, "Version 2.1.0"});
  EXPECT_EQ(success.versionLabel().Text(), "Version 2.1.0");
  EXPECT_EQ(fail.versionLabel().Text(), "Current version retained");  // only Done counts
  EXPECT_EQ(success.doneLabel().Text(), "");

  // Both result screens are driven through their shared base class, so the Done handling is
  // checked once for each of them.
  for (upgradeResultScreen* screen : std::initializer_list<upgradeResultScreen*>{&success, &fail}) {
    // A Done report sets the closing line to a fixed text whatever its information says, and
    // leaves the version line alone.
    screen->UpdtUpgradeProgress({"firmware", UpgradeState::Done, 100, "ignored"});
    EXPECT_EQ(screen->doneLabel().Text(), closed);
    EXPECT_NE(screen->versionLabel().Text(), "ignored");
  }
  // The closing line has a different font size on each result screen: 7 on success, 8 on fail.
  EXPECT_EQ(success.doneLabel().FontSize(), 7);
  EXPECT_EQ(fail.doneLabel().FontSize(), 8);
  snapshot(success, "info-upgrade-success");
  snapshot(fail, "info-upgrade-failed");

  // Showing a result screen again empties the closing line; the version stays.
  for (upgradeResultScreen* screen : std::initializer_list<upgradeResultScreen*>{&success, &fail}) {
    // Leaving a result screen keeps its closing line; only entering it again empties that line.
    EXPECT_FALSE(screen->OnScreenChange(false));
    EXPECT_EQ(screen->doneLabel().Text(), closed);
    EXPECT_FALSE(screen->OnScreenChange(true));
    EXPECT_EQ(screen->doneLabel().Text(), "");
  }
  EXPECT_EQ(success.versionLabel().Text(), "Version 2.1.0");
}

TEST_F(Info, TheBootSuccessVersionIsFixedWhenBuilt) {
  config_.version = "v3.0.0";
  UpgradeBootSuccessScreen screen(deps());
  // Changing the configured version after construction must not reach the screen, neither on entry
  // nor through a progress report.
  config_.version = "v3.0.1";
  EXPECT_FALSE(screen.OnScreenChange(true));
  screen.UpdtUpgradeProgress({"firmware", UpgradeState::Successful, 100, "v9"});
  EXPECT_EQ(screen.versionLabel().Text(), "Version: v3.0.0");
}

TEST_F(Info, PushedTextsReplaceTheSplashAndNetworkLines) {
  SplashScreen splash(deps());
  WiFiConnectingScreen connecting(deps());
  // Each reader returns the line that pushed texts replace on the screen with the same index in
  // screens.
  const std::function<std::string()> lines[] = {
      [&] { return splash.loggingLabel().Text(); },
      [&] { return connecting.ssidLabel().Text(); },
  };
  Screen* screens[] = {&splash, &connecting};
  for (int i = 0; i < 2; ++i) {
    Screen& s = *screens[i];
    s.UpdateTextData({"first", "second"});
    EXPECT_EQ(lines[i](), "first");
    s.UpdateTextData({});  // nothing to show: the line stays
    EXPECT_EQ(lines[i](), "first");
    // A name from outside: control characters blanked, bad bytes replaced, cut.
    s.UpdateTextData({"Caf\xC3\xA9\n\xFF" + std::string(500, 'x')});
    // C, a, f, é, the blank for the newline and the replacement for 0xFF make six characters, so
    // kMaxShownChars - 6 x's fill the rest of the limit.
    EXPECT_EQ(lines[i](), "Café \xEF\xBF\xBD" + std::string(kMaxShownChars - 6, 'x'));
  }
  splash.UpdateTextData({"(Sensor data logging is Active)"});
  connecting.UpdateTextData({"Workshop 5G"});
  snapshot(splash, "info-splash-logging");
  snapshot(connecting, "info-wifi-connecting");
}

TEST(ShownText, CutsOnCharactersAndCleansBytes) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes, one character
  // Each case gives an input, a limit in characters and the expected output.
  const struct {
    std::string in;
    std::size_t max;
    std::string out;
  } cases[] = {
      {"", 5, ""},
      {"Office", 6, "Office"},
      {"Office", 3, "Off"},
      {euro + euro + euro, 2, euro + euro},           // never inside a sequence
      {"a\xE2\x82", 5, "a\xEF\xBF\xBD\xEF\xBF\xBD"},  // truncated sequence: each byte replaced
      {"\xC0\xAF", 5, "\xEF\xBF\xBD\xEF\xBF\xBD"},    // overlong form
      {"tab\there\r\x7F", 20, "tab here  "},          // C0 and DEL
      {"x\xC2\x85y", 5, "x y"},                       // C1 (NEL)
  };
  for (const auto& c : cases) {
    // The input is printed on failure, since several cases differ only in their bytes.
    EXPECT_EQ(ShownText(c.in, c.max), c.out) << c.in;
  }
  // Each of the 2^20 bad bytes becomes the three-byte replacement character, and the cut keeps
  // kMaxShownChars characters, so the result is kMaxShownChars × 3 bytes.
  EXPECT_EQ(ShownText(std::string(1 << 20, '\xFF')).size(), kMaxShownChars * 3);
}

}  // namespace
}  // namespace screens
