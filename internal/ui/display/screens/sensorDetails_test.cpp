// The sensor details screen.
#include "internal/ui/display/screens/sensorDetails.hpp"
#include "internal/ui/display/screens/shownText.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "internal/ui/display/screens/screensTestSupport.hpp"
#include "internal/ui/display/screens/sensorTestSupport.hpp"

namespace screens {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;
using testing::DescriptionOf;
using testing::FakeStorage;
using testing::SensorChannel;
using testing::SensorSnapshot;
using tpdisplay::DisplayDetail;
using tpdisplay::SensorDisplayStateFlag;
using M = tpdisplay::ScreenMode;

// The settings, the 1 s interval and the fake storage are filled in before the screen is made,
// because the constructor builds the screen from deps() at once.
class SensorDetails : public testing::ScreensTest {
 protected:
  SensorDetails() {
    config_.settings = {
        {keys::kUnitsGas, "ppb"}, {keys::kUnitsPM, "µg/m³"}, {keys::kLogLocation, "03"}};
    config_.display.SensorValueUpdateInterval = 1s;
    services_.Storage = &storage_;
    screen_ = std::make_unique<SensorDetailsScreen>(deps());
  }

  // Hands the data over and refreshes the page (the interval has passed).
  void show(const tpdisplay::SensorDisplayData& data) {
    screen_->UpdateSensorData(true, data);
    // Two seconds is past the 1 s interval, so this Update redraws the page from the data just
    // handed over rather than keeping the previous texts.
    clock_.Advance(2s);
    screen_->Update();
  }
  // Statistics whose full window started `ago` before now.
  DisplayDetail withStats(DisplayDetail ch, std::chrono::nanoseconds ago, int samples = 30) {
    // The one-minute window's first sample is capped at 60 s back, while the full window starts
    // the whole `ago` back; the page's titles are then worked out from the full window's start.
    ch.OneMinStatsData.FirstSampTime = clock_.Now() - std::min<std::chrono::nanoseconds>(ago, 60s);
    // The four figures are sample count, average, maximum and minimum; only the one-minute average
    // and the full window's average, maximum and minimum reach the page.
    ch.OneMinStatsData.Stats = {samples, 12.25f, 14, 11};
    ch.FullStatsData.FirstSampTime = clock_.Now() - ago;
    ch.FullStatsData.Stats = {samples, 10.5f, 15.126f, 2};
    return ch;
  }
  const SensorDetailsScreen::Labels& l() const { return screen_->labels(); }

  FakeStorage storage_;
  std::unique_ptr<SensorDetailsScreen> screen_;
};

TEST_F(SensorDetails, BuiltWithItsTitlesSizesAndColours) {
  EXPECT_EQ(l().statusTitle->Text(), "Sensor State");
  EXPECT_EQ(l().statusNote->Text(), "State");
  EXPECT_TRUE(l().statusNote->style.Italic);
  EXPECT_EQ(l().avg1Title->Text(), "Average (1 min)");
  EXPECT_EQ(l().avgTitle->Text(), "Average (5 min)");
  EXPECT_EQ(l().maxTitle->Text(), "Maximum (5 min)");
  EXPECT_EQ(l().minTitle->Text(), "Minimum (5min)");
  EXPECT_EQ(l().name->FontSize(), 20);
  EXPECT_EQ(l().name->colour, ThemeColour(12));
  EXPECT_EQ(l().name->alignment, toolkit::TextAlign::Center);
  EXPECT_EQ(l().name->fillmode, flexlabel::FillMode::FillSpace);
  EXPECT_EQ(l().value->FontSize(), 50);
  EXPECT_EQ(l().value->colour, ThemeColour(13));
  EXPECT_EQ(l().status->FontSize(), 15);
  EXPECT_EQ(l().stp->FontSize(), 10);
  EXPECT_FALSE(l().stp->Visible());
  // Background 5 and both bars come from the frame the screen is built with, so a change to that
  // frame shows up here.
  EXPECT_EQ(screen_->frame().bkgColour(), 5);
  EXPECT_TRUE(screen_->frame().hasTopBar());
  EXPECT_TRUE(screen_->frame().hasBotBar());
}

TEST_F(SensorDetails, PageTextsByChannelState) {
  // This number format makes the decimal separator a comma, which is why the readings below appear
  // as "12,35" and the STP factor as "1,145".
  config_.settings[keys::kNumberFormat] = "1234,56";
  auto healthy = SensorChannel("NO2", 12.345f, 2);
  // A non-zero STP factor makes the STP label visible; it is shown to three decimals, so 1.14494
  // becomes "1,145".
  healthy.StpPPM2GM3Factor = 1.14494f;
  auto dim = healthy;
  dim.DimValue = true;
  auto agingHealthy = SensorChannel("CO", 1, 0);
  agingHealthy.AgingFlag = true;
  auto warmingAging = agingHealthy;
  warmingAging.StateFlag = SensorDisplayStateFlag::WarmingUp;
  auto standby = agingHealthy;
  standby.AgingFlag = false;
  standby.StateFlag = SensorDisplayStateFlag::Standby;
  auto calibrating = standby;
  calibrating.StateFlag = SensorDisplayStateFlag::Calibrating;
  auto oddFlag = standby;
  // A flag value the status text does not know shows as "?" instead of failing.
  oddFlag.StateFlag = static_cast<SensorDisplayStateFlag>(9);
  auto waiting = healthy;
  // The waiting error takes the value and the note (three middle dots and "(Waiting for first
  // reading)"), but the WarmingUp flag still sets the status line.
  waiting.Error = tpsensor::ErrNoValuesYet;
  waiting.StateFlag = SensorDisplayStateFlag::WarmingUp;
  auto broken = healthy;
  broken.Error = helpers::Error::New("Timeout");
  auto failed = healthy;
  failed.StateFlag = SensorDisplayStateFlag::Failed;
  auto pm = SensorChannel("PM10", 35, 0, tpsensor::SensorType::PM);
  auto nan = SensorChannel("VOC", std::numeric_limits<float>::quiet_NaN(), 1);

  // The expected texts show the order the page applies: a channel error or Failed shows "--" and
  // "FAILED", with the error text or "New Sensor Required" as the note. The aging note appears
  // only when another state holds the status line ("aging" versus "warming aging"). Colour 14
  // marks a dim value and 13 a normal one.
  const struct {
    std::string what;
    DisplayDetail ch;
    std::string name, value, status, note, stp;
    int colour;
  } cases[] = {
      {"healthy", healthy, "NO2 (ppb)", "12,35", "Healthy", "", "(1ppm = 1,145 mg/m³)", 13},
      {"dim", dim, "NO2 (ppb)", "12,35", "Healthy", "", "(1ppm = 1,145 mg/m³)", 14},
      {"aging", agingHealthy, "CO (ppb)", "1", "Aging", "", "", 13},
      {"warming aging", warmingAging, "CO (ppb)", "1", "Warming-Up", "Note: Sensor is aging", "",
       13},
      {"standby", standby, "CO (ppb)", "1", "Standby", "", "", 13},
      {"calibrating", calibrating, "CO (ppb)", "1", "Calibrating", "", "", 13},
      {"odd flag", oddFlag, "CO (ppb)", "1", "?", "", "", 13},
      {"waiting", waiting, "NO2 (ppb)", "\u00B7\u00B7\u00B7", "Warming-Up",
       "(Waiting for first reading)", "", 13},
      {"comms error", broken, "NO2 (ppb)", "--", "FAILED", "Timeout", "", 13},
      {"failed", failed, "NO2 (ppb)", "--", "FAILED", "New Sensor Required", "", 13},
      {"particulate", pm, "PM10 (µg/m³)", "35", "Healthy", "", "", 13},
      {"not a number", nan, "VOC (ppb)", "NaN", "Healthy", "", "", 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The value's colour is set only for a reading: start from the other colour.
    l().value->SetFontColour(ThemeColour(c.colour == 13 ? 14 : 13));
    show(SensorSnapshot({c.ch}));
    EXPECT_EQ(l().name->Text(), c.name);
    EXPECT_EQ(l().value->Text(), c.value);
    EXPECT_EQ(l().status->Text(), c.status);
    EXPECT_EQ(l().statusNote->Text(), c.note);
    EXPECT_EQ(l().stp->Visible(), !c.stp.empty());
    if (!c.stp.empty()) {
      EXPECT_EQ(l().stp->Text(), c.stp);
    }
    // Error and Failed cases are not checked for colour, because the page does not set the value's
    // colour for them.
    if (!c.ch.Error && c.ch.StateFlag != SensorDisplayStateFlag::Failed) {
      EXPECT_EQ(l().value->colour, ThemeColour(c.colour));
    }
  }
}

TEST_F(SensorDetails, HeadTextsAreCleanedAndCut) {
  // The control byte becomes a space and the name is cut to kMaxShownChars characters before the
  // unit is added; "N O2" uses four of them. In the error, the newline becomes a space and the
  // invalid 0xff byte becomes U+FFFD.
  auto ch = SensorChannel("N\x01O2" + std::string(300, 'x'), 1, 1);
  ch.Error = helpers::Error::New("bad\nframe\xff");
  show(SensorSnapshot({ch}));
  EXPECT_EQ(l().name->Text(), "N O2" + std::string(kMaxShownChars - 4, 'x') + " (ppb)");
  EXPECT_EQ(l().statusNote->Text(), "bad frame\uFFFD");
}

// Rounding is half away from zero, so 42.5 s becomes "43 sec". The seconds-or-minutes choice is
// made on the unrounded time, so 59.6 s still reads "60 sec". From 60 s the full window reads "N
// min Ss" (269.4 s → 269 → "4 min 29s") until 270 s, then "5 min". A negative time, as when the
// clock is behind, gives "---".
TEST_F(SensorDetails, StatisticsWindows) {
  const struct {
    std::chrono::nanoseconds t;
    std::string oneMinute, full;
  } cases[] = {
      {0s, "---", "---"},
      {4999ms, "---", "---"},
      {-30s, "---", "---"},
      {5s, "5 sec", "5 sec"},
      {42s, "42 sec", "42 sec"},
      {42500ms, "43 sec", "43 sec"},
      {59600ms, "60 sec", "60 sec"},
      {60s, "1 min", "1 min 0s"},
      {125s, "1 min", "2 min 5s"},
      {269400ms, "1 min", "4 min 29s"},
      {270s, "1 min", "5 min"},
      {10h, "1 min", "5 min"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatsWindowsFor(c.t), (StatsWindows{c.oneMinute, c.full})) << c.t.count();
  }
}

TEST_F(SensorDetails, StatisticsOnThePage) {
  const auto titles = [this] {
    return std::vector<std::string>{l().avg1Title->Text(), l().avgTitle->Text(),
                                    l().maxTitle->Text(), l().minTitle->Text()};
  };
  const auto values = [this] {
    return std::vector<std::string>{l().avg1->Text(), l().avg->Text(), l().max->Text(),
                                    l().min->Text()};
  };
  // show() moves the clock by 2 s before the page is drawn.
  show(SensorSnapshot({withStats(SensorChannel("NO2", 1, 2), 40s)}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"Average (42 sec)", "Average (42 sec)",
                                                "Maximum (42 sec)", "Minimum (42 sec)"}));
  EXPECT_EQ(values(), (std::vector<std::string>{"12.25", "10.50", "15.13", "2.00"}));

  // 123 s plus 2 s is 125 s: the one-minute window is full and the full window reads "2 min 5s".
  // With one decimal, 12.25 shows as "12.2".
  show(SensorSnapshot({withStats(SensorChannel("NO2", 1, 1), 123s)}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"Average (1 min)", "Average (2 min 5s)",
                                                "Maximum (2 min 5s)", "Minimum (2 min 5s)"}));
  EXPECT_EQ(values(), (std::vector<std::string>{"12.2", "10.5", "15.1", "2.0"}));

  const std::vector<std::string> none{"--", "--", "--", "--"};
  const std::vector<std::string> noWindow{"Average (---)", "Average (---)", "Maximum (---)",
                                          "Minimum (---)"};
  show(SensorSnapshot({withStats(SensorChannel("NO2", 1, 1), 2s)}));  // 4 s: too early
  EXPECT_EQ(titles(), noWindow);
  EXPECT_EQ(values(), none);
  // Zero samples give "--" even though the window is long enough for titles.
  show(SensorSnapshot({withStats(SensorChannel("NO2", 1, 1), 600s, 0)}));  // no samples
  EXPECT_EQ(values(), none);
  // A channel waiting for its first reading hides both the window and the figures, although 600 s
  // of statistics are present.
  auto waiting = withStats(SensorChannel("NO2", 1, 1), 600s);
  waiting.Error = tpsensor::ErrNoValuesYet;
  show(SensorSnapshot({waiting}));
  EXPECT_EQ(titles(), noWindow);
  EXPECT_EQ(values(), none);
  // Another channel error still shows the window's figures.
  auto broken = withStats(SensorChannel("NO2", 1, 1), 600s);
  broken.Error = helpers::Error::New("Timeout");
  show(SensorSnapshot({broken}));
  // 602 s is past 270 s, so the full window's title is capped at "5 min".
  EXPECT_EQ(l().avgTitle->Text(), "Average (5 min)");
  EXPECT_EQ(l().avg->Text(), "10.5");
}

// The first Update refreshes because the page was never drawn. After that, the time since the last
// refresh must be strictly greater than the interval.
TEST_F(SensorDetails, RefreshesAtMostOncePerInterval) {
  screen_->UpdateSensorData(true, SensorSnapshot({SensorChannel("NO2", 1, 0)}));
  screen_->Update();  // never refreshed before
  EXPECT_EQ(l().value->Text(), "1");
  screen_->UpdateSensorData(true, SensorSnapshot({SensorChannel("NO2", 2, 0)}));
  clock_.Advance(500ms);
  screen_->Update();
  EXPECT_EQ(l().value->Text(), "1");
  clock_.Advance(500ms);  // exactly the interval: not more
  screen_->Update();
  EXPECT_EQ(l().value->Text(), "1");
  clock_.Advance(1ms);
  screen_->Update();
  EXPECT_EQ(l().value->Text(), "2");

  // The clock set back an hour does not freeze the page.
  screen_->UpdateSensorData(true, SensorSnapshot({SensorChannel("NO2", 3, 0)}));
  clock_.SetWall(clock_.Now() - 1h);
  screen_->Update();
  EXPECT_EQ(l().value->Text(), "3");

  // A longer configured interval.
  config_.display.SensorValueUpdateInterval = 5s;
  screen_->UpdateSensorData(true, SensorSnapshot({SensorChannel("NO2", 4, 0)}));
  clock_.Advance(3s);
  screen_->Update();
  EXPECT_EQ(l().value->Text(), "3");
  clock_.Advance(3s);
  screen_->Update();
  EXPECT_EQ(l().value->Text(), "4");
}

// A head error only moves the display to the summary when the data arrives with current set;
// without it the mode stays Current. Paging is refused and nothing is logged.
TEST_F(SensorDetails, AHeadErrorWhileShownSendsTheDisplayToTheSummary) {
  auto data = SensorSnapshot({SensorChannel("NO2", 1, 0)});
  EXPECT_EQ(screen_->UpdateSensorData(true, data), M::Current);
  data.Err = tpsensor::ErrSensorNotConnected;
  EXPECT_EQ(screen_->UpdateSensorData(false, data), M::Current);
  EXPECT_EQ(screen_->UpdateSensorData(true, data), M::SensorSummary);
  EXPECT_TRUE(screen_->ShowNextSensor(true));  // no paging with a head error
  EXPECT_TRUE(storage_.rows.empty());
}

// The page shows the channel's display name with its unit, while ScreenNameExtn and the log rows
// use the raw Name ("co_raw"). Each real move writes one Scrn row "SensorDetails:<raw name>"; a
// refused move writes none.
TEST_F(SensorDetails, PagesThroughTheChannelsAndLogsEachMove) {
  auto co = SensorChannel("CO", 2, 0);
  co.Name = "co_raw";
  show(SensorSnapshot({SensorChannel("NO2", 1, 0), co, SensorChannel("O3", 3, 0)}));
  EXPECT_EQ(screen_->ScreenNameExtn(), "NO2");
  EXPECT_TRUE(screen_->ShowNextSensor(false));  // before the first
  EXPECT_EQ(screen_->sensorIndex(), 0);
  EXPECT_TRUE(storage_.rows.empty());

  // The sink is cleared so that Contains checks only the message from this move.
  sink_.Clear();
  EXPECT_FALSE(screen_->ShowNextSensor(true));
  EXPECT_EQ(screen_->sensorIndex(), 1);
  EXPECT_EQ(l().name->Text(), "CO (ppb)");  // at once, without waiting for the interval
  EXPECT_EQ(screen_->ScreenNameExtn(), "co_raw");
  EXPECT_TRUE(sink_.Contains("show next sensor"));
  EXPECT_FALSE(screen_->ShowNextSensor(true));
  EXPECT_TRUE(screen_->ShowNextSensor(true));  // past the last
  EXPECT_EQ(screen_->sensorIndex(), 2);
  EXPECT_FALSE(screen_->ShowNextSensor(false));
  using A = tphalStorage::DBActivityType;
  EXPECT_EQ(storage_.rows, (std::vector<FakeStorage::Row>{{"", A::Scrn, "SensorDetails:co_raw"},
                                                          {"", A::Scrn, "SensorDetails:O3"},
                                                          {"", A::Scrn, "SensorDetails:co_raw"}}));

  // A failed write does not stop the page; a channel without a raw name logs the mode.
  storage_.fail = helpers::Error::New("disk full");
  auto unnamed = SensorChannel("", 5, 0);
  unnamed.DisplayName = "X";
  show(SensorSnapshot({SensorChannel("NO2", 1, 0), unnamed}));
  // Reset to the first channel, so the next move lands on the unnamed channel at index 1.
  screen_->ResetLRNavigation(1);
  EXPECT_FALSE(screen_->ShowNextSensor(true));
  EXPECT_EQ(storage_.rows.back().data, "SensorDetails");
  EXPECT_EQ(l().name->Text(), "X (ppb)");
}

// Only the sign of the direction counts: -1 and -3 select index 2 of three channels, 5 selects
// index 0, and 0 leaves the index as it was.
TEST_F(SensorDetails, ResetSelectsTheFirstOrLastChannel) {
  show(SensorSnapshot(
      {SensorChannel("A", 1, 0), SensorChannel("B", 2, 0), SensorChannel("C", 3, 0)}));
  screen_->ResetLRNavigation(-1);
  EXPECT_EQ(screen_->sensorIndex(), 2);
  EXPECT_EQ(screen_->ScreenNameExtn(), "C");
  screen_->ResetLRNavigation(0);
  EXPECT_EQ(screen_->sensorIndex(), 2);
  screen_->ResetLRNavigation(5);
  EXPECT_EQ(screen_->sensorIndex(), 0);
  screen_->ResetLRNavigation(-3);

  // The head now reports one channel: the index names none until the page falls back.
  show(SensorSnapshot({SensorChannel("A", 1, 0)}));
  EXPECT_EQ(screen_->sensorIndex(), 0);
  EXPECT_EQ(screen_->ScreenNameExtn(), "A");

  // No channels at all: the last is index -1, the page shows an empty record.
  screen_->UpdateSensorData(true, SensorSnapshot({}));
  screen_->ResetLRNavigation(-1);
  EXPECT_EQ(screen_->ScreenNameExtn(), "");
  EXPECT_TRUE(screen_->ShowNextSensor(true));
  EXPECT_TRUE(screen_->ShowNextSensor(false));
  clock_.Advance(2s);
  screen_->Update();
  EXPECT_EQ(l().name->Text(), " ()");  // no type, no unit
  EXPECT_EQ(l().value->Text(), "0");
  EXPECT_EQ(l().status->Text(), "Healthy");
}

// The description carries the STP label's text although that label is never placed on the page. At
// 302 s the statistics titles read "5 min".
TEST_F(SensorDetails, DescriptionHoldsEveryTextEvenTheUndrawnSTP) {
  auto ch = withStats(SensorChannel("NO2", 21.5f, 1), 300s);
  ch.StpPPM2GM3Factor = 1.88f;
  show(SensorSnapshot({ch}));
  EXPECT_EQ(DescriptionOf(screen_->ScreenAsObject()),
            nlohmann::json::parse(R"j({"About":{"Title":"SensorDetails","Details":{
        "sensorName":"NO2 (ppb)","sensorValue":"21.5","sensorStatus":"Healthy","sensorError":"",
        "sensorAvg1Title":"Average (1 min)","sensorAvg1Label":"12.2",
        "sensorAvgTitle":"Average (5 min)","sensorAvgLabel":"10.5",
        "sensorMaxTitle":"Maximum (5 min)","sensorMaxLabel":"15.1",
        "sensorMinTitle":"Minimum (5 min)","sensorMinLabel":"2.0",
        "sensorSTPLabel":"(1ppm = 1.880 mg/m³)"}}})j"));
}

// Entering the screen returns false and refreshes the bottom bar's location label from the
// kLogLocation setting "03".
TEST_F(SensorDetails, EnteringRefreshesTheBarsSettings) {
  EXPECT_FALSE(screen_->OnScreenChange(true));
  EXPECT_EQ(common_->getBkgndBot().locationLabel->Text, "Location 03");
}

TEST_F(SensorDetails, Snapshots) {
  EXPECT_FALSE(screen_->OnScreenChange(true));
  auto healthy = withStats(SensorChannel("NO2", 21.5f, 1), 300s);
  healthy.StpPPM2GM3Factor = 1.88f;
  show(SensorSnapshot({healthy}));
  snapshot(*screen_, "sensorDetails_healthy");

  auto waiting = SensorChannel("O3", 0, 1);
  waiting.Error = tpsensor::ErrNoValuesYet;
  show(SensorSnapshot({waiting}));
  snapshot(*screen_, "sensorDetails_waiting");

  auto failed = withStats(SensorChannel("CO", 0, 1), 300s);
  failed.StateFlag = SensorDisplayStateFlag::Failed;
  show(SensorSnapshot({failed}));
  snapshot(*screen_, "sensorDetails_failed");

  auto warming = withStats(SensorChannel("PM2.5", 8, 0, tpsensor::SensorType::PM), 42s);
  warming.StateFlag = SensorDisplayStateFlag::WarmingUp;
  warming.AgingFlag = true;
  warming.DimValue = true;
  show(SensorSnapshot({warming}));
  snapshot(*screen_, "sensorDetails_warmingAging");

  // A name of any length and bytes draws without trouble.
  auto odd = SensorChannel(std::string(300, 'N') + "\xc3\x28\n", 1e30f, 9);
  show(SensorSnapshot({odd}));
  render(*screen_);
}

}  // namespace
}  // namespace screens
