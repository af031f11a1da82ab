// The AQI screen, its index table and its curve file.
#include "internal/ui/display/screens/sensorAQI.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/ui/display/screens/aqiIndex.hpp"
#include "internal/ui/display/screens/aqiRangeBars.hpp"
#include "internal/ui/display/screens/commonData.hpp"
#include "internal/ui/display/screens/screensTestSupport.hpp"
#include "internal/ui/display/screens/sensorTestSupport.hpp"
#include "internal/ui/display/screens/sensorText.hpp"
#include "vorrel/helpers/files.hpp"

namespace screens {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;
using images::IconID;
using testing::DescriptionOf;
using testing::SensorChannel;
using testing::SensorSnapshot;
using tpdisplay::DisplayDetail;
using tpdisplay::SensorDisplayStateFlag;
using M = tpdisplay::ScreenMode;
namespace fs = std::filesystem;

const toolkit::Color kWhite{255, 255, 255};
const toolkit::Color kBlack{0, 0, 0};
// Three middle dots.
const std::string kWaiting = "\u00B7\u00B7\u00B7";

// The buzzer, recorded.
class FakeSound final : public sounder {
 public:
  std::vector<int> beeps;
  void Enable(sound::PatternType) override {}
  void Disable(sound::PatternType) override {}
  void StandardBeep(int count) override { beeps.push_back(count); }
};

// A PM2.5 channel reading the concentration (µg/m³).
DisplayDetail pm25(float value) {
  return SensorChannel("PM2.5", value, 1, tpsensor::SensorType::PM);
}

class AqiScreen : public testing::ScreensTest {
 protected:
  AqiScreen() {
    config_.settings = {
        {keys::kAQIIndex, "CalOSHA"}, {keys::kUnitsPM, "µg/m³"}, {keys::kLogLocation, "03"}};
    config_.display.SensorValueUpdateInterval = 1s;
    config_.aqi.FitMode = "linear";
    config_.sensor.Specs["PM2.5"] = tpconfig::SensorSpec{.DisplayName = "PM2.5"};
    services_.Sound = &sound_;
  }

  SensorAQIScreen& screen() {
    if (!screen_) {
      screen_ = std::make_unique<SensorAQIScreen>(deps());
    }
    return *screen_;
  }
  // Hands the data over and refreshes the page (the interval has passed).
  void show(const tpdisplay::SensorDisplayData& data) {
    screen().UpdateSensorData(true, data);
    clock_.Advance(2s);
    screen().Update();
  }
  void showReading(float value) { show(SensorSnapshot({pm25(value)})); }
  // One more display tick after `d`: the blink only, the page stays.
  void tick(std::chrono::nanoseconds d) {
    clock_.Advance(d);
    screen().Update();
  }
  const SensorAQIScreen::Widgets& w() { return screen().widgets(); }
  toolkit::Color background() { return screen().frame().bkgRect()->FillColor; }
  std::vector<std::string> blockTexts() {
    std::vector<std::string> texts;
    for (const auto& block : w().rangeBars->Objects()) {
      const auto stack = std::dynamic_pointer_cast<toolkit::Container>(block);
      const auto label = std::dynamic_pointer_cast<flexlabel::FlexLabel>(stack->Objects().at(1));
      texts.push_back(label->Text());
    }
    return texts;
  }

  FakeSound sound_;
  std::unique_ptr<SensorAQIScreen> screen_;
};

TEST_F(AqiScreen, BuiltWithItsLabelsFrameAndNoBlocksYet) {
  const struct {
    std::shared_ptr<flexlabel::FlexLabel> label;
    std::string text;
    float size;
  } labels[] = {{w().title, "AQI", 27},
                {w().status, "", 18},
                {w().value, "--", 72},
                {w().source, "", 16},
                {w().index, "", 16}};
  for (const auto& l : labels) {
    SCOPED_TRACE(l.text);
    EXPECT_EQ(l.label->Text(), l.text);
    EXPECT_EQ(l.label->FontSize(), l.size);
    EXPECT_EQ(l.label->alignment, toolkit::TextAlign::Center);
    EXPECT_EQ(l.label->fillmode, flexlabel::FillMode::FillSpace);
  }
  EXPECT_FALSE(w().healthIcon->Visible());
  EXPECT_FALSE(w().agingIcon->Visible());
  EXPECT_TRUE(w().rangeBars->Objects().empty());
  EXPECT_EQ(screen().rangeBarTextSize(), 13);  // the program's theme has the Roboto faces
  EXPECT_EQ(screen().frame().ScrnMode, M::SensorAQI);
  EXPECT_EQ(screen().frame().bkgColour(), 5);
  EXPECT_TRUE(screen().frame().hasTopBar());
  EXPECT_TRUE(screen().frame().hasBotBar());
}

TEST_F(AqiScreen, BlockTextsAreSmallerWithoutTheRobotoFaces) {
  toolkit::SetTheme(toolkit::NewBuiltinTheme());
  EXPECT_EQ(screen().rangeBarTextSize(), 12);
}

TEST_F(AqiScreen, IndexAndCategoryByConcentration) {
  const toolkit::Color dark = ThemeColour(18);
  const struct {
    float concentration;
    std::string value, category;
    int background;
    toolkit::Color text;
  } cases[] = {
      {0, "0", "Good", 19, dark},
      {6, "25", "Good", 19, dark},
      {35.4f, "100", "Moderate", 20, dark},              // 100 is below 101
      {35.5f, "100", "Moderate", 20, dark},              // 100.25
      {36, "102", "Unhealthy For Sensitive", 21, dark},  // 101.5 rounds to 102
      {100, "173", "Unhealthy", 22, dark},
      {200, "250", "Very Unhealthy", 23, kWhite},
      {400, "433", "Hazardous", 24, kWhite},
      {500.4f, "500", "Hazardous", 24, kWhite},
      {600, ">500", "Hazardous", 24, kWhite},
      {std::numeric_limits<float>::infinity(), ">500", "Hazardous", 24, kWhite},
      {-3, "<0", "Good", 19, dark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.concentration);
    showReading(c.concentration);
    EXPECT_EQ(w().value->Text(), c.value);
    EXPECT_EQ(w().status->Text(), c.category);
    EXPECT_EQ(background(), ThemeColour(c.background));
    for (const auto& label : {w().title, w().status, w().value, w().source, w().index}) {
      EXPECT_EQ(label->colour, c.text);
    }
    EXPECT_EQ(w().source->Text(), "PM2.5");
    EXPECT_EQ(w().index->Text(), "CalOSHA");
  }
}

TEST_F(AqiScreen, CategoryOfAnIndexValueRoundsHalvesAwayFromZero) {
  const aqiIndexInfo table = CalOSHAIndexInfo();
  const struct {
    float value;
    std::size_t category;
  } cases[] = {
      {-0.5f, 0},  {0, 0},
      {50.49f, 0}, {50.5f, 1},
      {100, 1},    {100.4f, 1},
      {100.5f, 2},  // rounds to 101: "Unhealthy For Sensitive"
      {150.5f, 3}, {200.5f, 4},
      {300.5f, 5}, {500.4f, 5},
      {501, 5},  // the last
      {1e9f, 5},   {std::numeric_limits<float>::quiet_NaN(), 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AqiCategoryOf(table.rangeBars, c.value), c.category) << c.value;
  }
  EXPECT_EQ(table.rangeBars[2].description, "Unhealthy For Sensitive");
  EXPECT_EQ(AqiCategoryOf({}, 10), std::nullopt);
}

TEST_F(AqiScreen, FitModeSettingChoosesLineOrSpline) {
  const auto fit = curveFitter::NewCurveFitter(curveFitter::CurveFitMode::Spline,
                                               CalOSHAIndexInfo().referencePts);
  ASSERT_TRUE(fit);
  const std::string spline = FixedText(fit->Evaluate(6), 0);
  ASSERT_NE(spline, "25");
  const struct {
    std::string mode, value;
  } cases[] = {{"LINEAR", "25"}, {"Linear", "25"}, {"spline", spline}, {"", spline}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    config_.aqi.FitMode = c.mode;
    screen_.reset();  // the fit is made once per channel
    showReading(6);
    EXPECT_EQ(w().value->Text(), c.value);
  }
}

TEST_F(AqiScreen, IndexAndBlockNumbersIgnoreTheUsersNumberFormat) {
  // The index is written with its decimals and the blocks as "<" and their bound, the same
  // in every number format: the screen never has them localised (a grouped format would
  // turn an index of 1000 into "1,000" or "1.000").
  struct recordingConfig final : testing::FakeConfig {
    std::vector<std::string> localised;
    std::string LocaliseNum(const std::string& text) override {
      localised.push_back(text);
      return testing::FakeConfig::LocaliseNum(text);
    }
  } recording;
  recording.settings = config_.settings;
  recording.display = config_.display;
  recording.aqi = config_.aqi;
  recording.sensor = config_.sensor;
  services_.Config = &recording;
  for (const char* format : {"1234.56", "1,234.56", "1234,56", "1.234,56"}) {
    SCOPED_TRACE(format);
    recording.settings[keys::kNumberFormat] = format;
    screen_.reset();
    const struct {
      float concentration;
      std::string value;
    } readings[] = {{-3, "<0"}, {35.4f, "100"}, {600, ">500"}};
    for (const auto& r : readings) {
      showReading(r.concentration);
      EXPECT_EQ(w().value->Text(), r.value);
    }
    EXPECT_EQ(blockTexts(),
              (std::vector<std::string>{"<51", "<101", "<151", "<201", "<301", "<501"}));
  }
  EXPECT_EQ(recording.localised, std::vector<std::string>{});
}

TEST_F(AqiScreen, ErrorsShownInTheStatus) {
  auto broken = pm25(10);
  broken.Error = helpers::Error::New("Timeout");
  auto garbled = pm25(10);
  garbled.Error = helpers::Error::New("bad\nframe\xff");
  auto waiting = pm25(0);
  waiting.Error = tpsensor::ErrNoValuesYet;
  auto waitingWrapped = pm25(0);
  waitingWrapped.Error = helpers::Wrap(tpsensor::ErrNoValuesYet, "channel 3");
  auto notANumber = pm25(std::numeric_limits<float>::quiet_NaN());
  auto headless = SensorSnapshot({pm25(10)});
  headless.Err = tpsensor::ErrSensorNotConnected;
  const tpconfig::SensorSpecs named{{"PM2.5", {.DisplayName = "PM₂.₅"}}};
  const tpconfig::SensorSpecs noRow{{"NO2", {.DisplayName = "NO2"}}};

  const struct {
    std::string what;
    tpdisplay::SensorDisplayData data;
    std::optional<tpconfig::SensorSpecs> specs;
    std::string index = "CalOSHA";
    std::string value, status;
  } cases[] = {
      {"no spec row", SensorSnapshot({pm25(10)}), noRow, "CalOSHA", "--", "PM2.5 not in spec file"},
      {"not reported", SensorSnapshot({SensorChannel("NO2", 1, 0)}), named, "CalOSHA", "--",
       "PM₂.₅ not detected"},
      {"channel error", SensorSnapshot({broken}), {}, "CalOSHA", "--", "PM2.5 error:\nTimeout"},
      {"outside texts cleaned",
       SensorSnapshot({garbled}),
       {},
       "CalOSHA",
       "--",
       "PM2.5 error:\nbad frame\uFFFD"},
      {"waiting", SensorSnapshot({waiting}), {}, "CalOSHA", kWaiting, "Waiting for first reading"},
      {"waiting, wrapped",
       SensorSnapshot({waitingWrapped}),
       {},
       "CalOSHA",
       kWaiting,
       "Waiting for first reading"},
      {"head error", headless, {}, "CalOSHA", "--", "Sensor not connected"},
      {"unknown index", SensorSnapshot({pm25(10)}), {}, "EPA", "--", "(Sensor undetected)"},
      {"not a number",
       SensorSnapshot({notANumber}),
       {},
       "CalOSHA",
       "--",
       "PM2.5 error:\nthe reading is not a number"},
  };
  const tpconfig::SensorSpecs defaultSpecs = config_.sensor.Specs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // From a reading with white texts and a blinking icon.
    auto warming = pm25(200);
    warming.StateFlag = SensorDisplayStateFlag::WarmingUp;
    warming.AgingFlag = true;
    config_.sensor.Specs = defaultSpecs;
    config_.settings[keys::kAQIIndex] = "CalOSHA";
    show(SensorSnapshot({warming}));
    ASSERT_TRUE(w().healthIcon->Visible());

    config_.sensor.Specs = c.specs.value_or(defaultSpecs);
    config_.settings[keys::kAQIIndex] = c.index;
    show(c.data);
    EXPECT_EQ(w().value->Text(), c.value);
    EXPECT_EQ(w().status->Text(), c.status);
    EXPECT_EQ(w().index->Text(), c.index);
    EXPECT_EQ(background(), ThemeColour(25));
    EXPECT_EQ(w().status->colour, kBlack);
    EXPECT_EQ(w().value->colour, kBlack);
    EXPECT_TRUE(screen().healthIconHidden());
    EXPECT_TRUE(screen().agingIconHidden());
    EXPECT_FALSE(w().healthIcon->Visible());
    EXPECT_FALSE(w().agingIcon->Visible());
    tick(600ms);
    EXPECT_FALSE(w().healthIcon->Visible());
  }
  // The source label names the channel the spec file gives.
  config_.sensor.Specs = named;
  show(SensorSnapshot({SensorChannel("NO2", 1, 0)}));
  EXPECT_EQ(w().source->Text(), "PM₂.₅");
}

TEST_F(AqiScreen, AHeadErrorWhileShownSendsTheDisplayToTheSummary) {
  auto data = SensorSnapshot({pm25(10)});
  EXPECT_EQ(screen().UpdateSensorData(true, data), M::Current);
  data.Err = tpsensor::ErrSensorNotConnected;
  EXPECT_EQ(screen().UpdateSensorData(false, data), M::Current);
  EXPECT_EQ(screen().UpdateSensorData(true, data), M::SensorSummary);
}

TEST_F(AqiScreen, RefreshesAtMostOncePerInterval) {
  screen().UpdateSensorData(true, SensorSnapshot({pm25(0)}));
  screen().Update();  // never refreshed before
  EXPECT_EQ(w().value->Text(), "0");
  screen().UpdateSensorData(true, SensorSnapshot({pm25(6)}));
  tick(500ms);
  EXPECT_EQ(w().value->Text(), "0");
  tick(500ms);  // exactly the interval: not more
  EXPECT_EQ(w().value->Text(), "0");
  tick(1ms);
  EXPECT_EQ(w().value->Text(), "25");

  // The clock set back an hour does not freeze the page.
  screen().UpdateSensorData(true, SensorSnapshot({pm25(12)}));
  clock_.SetWall(clock_.Now() - 1h);
  screen().Update();
  EXPECT_EQ(w().value->Text(), "50");

  // A longer configured interval.
  config_.display.SensorValueUpdateInterval = 5s;
  screen().UpdateSensorData(true, SensorSnapshot({pm25(35.4f)}));
  tick(3s);
  EXPECT_EQ(w().value->Text(), "50");
  tick(3s);
  EXPECT_EQ(w().value->Text(), "100");
}

TEST_F(AqiScreen, TwoBeepsConfirmACategoryHeldForTheConfiguredRefreshes) {
  config_.aqi.ChangeStateCount2Beep = 20;
  config_.aqi.ChangeBeepVolScale = 0.5f;
  const auto refreshes = [this](float value, int n) {
    for (int i = 0; i < n; ++i) {
      showReading(value);
    }
  };
  // The first category shown is announced once it has held for 20 refreshes.
  refreshes(10, 19);
  EXPECT_TRUE(sound_.beeps.empty());
  EXPECT_EQ(screen().stateChangeCount(), 19);
  refreshes(10, 1);
  EXPECT_EQ(sound_.beeps, std::vector<int>{2});
  EXPECT_EQ(screen().stateChangeCount(), 0);
  refreshes(10, 30);  // the confirmed category
  EXPECT_EQ(sound_.beeps.size(), 1u);

  // Back to the confirmed category before 20: the count starts again.
  refreshes(20, 19);
  refreshes(10, 1);
  EXPECT_EQ(screen().stateChangeCount(), 0);
  refreshes(20, 19);
  EXPECT_EQ(sound_.beeps.size(), 1u);
  refreshes(20, 1);
  EXPECT_EQ(sound_.beeps, (std::vector<int>{2, 2}));

  // The page's errors neither count nor reset.
  refreshes(10, 5);
  show(SensorSnapshot({}));
  EXPECT_EQ(screen().stateChangeCount(), 5);

  // No beeps without a volume.
  config_.aqi.ChangeBeepVolScale = 0;
  refreshes(10, 40);
  EXPECT_EQ(sound_.beeps.size(), 2u);
}

TEST_F(AqiScreen, WarmingUpBlinksItsIconEvery500ms) {
  auto warming = pm25(10);
  warming.StateFlag = SensorDisplayStateFlag::WarmingUp;
  show(SensorSnapshot({warming}));
  EXPECT_EQ(screen().healthIconID(), IconID::SensWarmupAQI);
  EXPECT_TRUE(w().healthIcon->Visible());
  tick(500ms);  // not after the half period yet
  EXPECT_TRUE(w().healthIcon->Visible());
  tick(1ms);
  EXPECT_FALSE(w().healthIcon->Visible());
  tick(501ms);
  EXPECT_TRUE(w().healthIcon->Visible());
  tick(501ms);
  EXPECT_FALSE(w().healthIcon->Visible());
  // A refresh with the same flags leaves the blink alone; the blink runs on the steady
  // clock, so a wall clock set back does not stop it.
  clock_.SetWall(clock_.Now() - 1h);
  tick(501ms);
  EXPECT_TRUE(w().healthIcon->Visible());

  // A change of the flags starts the blink again, shown first.
  tick(501ms);
  ASSERT_FALSE(w().healthIcon->Visible());
  show(SensorSnapshot({pm25(10)}));
  EXPECT_TRUE(screen().healthIconHidden());
  EXPECT_FALSE(w().healthIcon->Visible());
  show(SensorSnapshot({warming}));
  EXPECT_TRUE(w().healthIcon->Visible());
}

TEST_F(AqiScreen, StatusIconsByStateAgeingAndTextColour) {
  const struct {
    std::string what;
    float value;
    SensorDisplayStateFlag state;
    bool aging;
    std::optional<IconID> health, ageing;
  } cases[] = {
      {"healthy", 10, SensorDisplayStateFlag::Healthy, false, {}, {}},
      {"warming", 10, SensorDisplayStateFlag::WarmingUp, false, IconID::SensWarmupAQI, {}},
      {"warming, white",
       200,
       SensorDisplayStateFlag::WarmingUp,
       false,
       IconID::SensWarmupAQIWhite,
       {}},
      {"calibrating", 10, SensorDisplayStateFlag::Calibrating, false, IconID::SensCalibrateAQI, {}},
      {"calibrating, white",
       200,
       SensorDisplayStateFlag::Calibrating,
       false,
       IconID::SensCalibrateAQIWhite,
       {}},
      {"standby", 10, SensorDisplayStateFlag::Standby, false, {}, {}},
      {"ageing", 10, SensorDisplayStateFlag::Healthy, true, {}, IconID::SensAgingAQI},
      {"ageing, white", 400, SensorDisplayStateFlag::Failed, true, {}, IconID::SensAgingAQIWhite},
      // Both: only the blinking icon, never the ageing one in the same place.
      {"warming and ageing",
       10,
       SensorDisplayStateFlag::WarmingUp,
       true,
       IconID::SensWarmupAQI,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    show(SensorSnapshot({}));  // both icons hidden, the blink starts again
    auto ch = pm25(c.value);
    ch.StateFlag = c.state;
    ch.AgingFlag = c.aging;
    show(SensorSnapshot({ch}));
    bool healthSeen = false;
    bool healthGone = false;
    for (int i = 0; i < 6; ++i) {
      (w().healthIcon->Visible() ? healthSeen : healthGone) = true;
      EXPECT_EQ(w().agingIcon->Visible(), c.ageing.has_value());
      EXPECT_FALSE(w().healthIcon->Visible() && w().agingIcon->Visible());
      tick(300ms);
    }
    EXPECT_EQ(healthSeen, c.health.has_value());
    EXPECT_TRUE(healthGone);
    if (c.health) {
      EXPECT_EQ(screen().healthIconID(), *c.health);
    }
    if (c.ageing) {
      EXPECT_EQ(screen().agingIconID(), *c.ageing);
    }
  }
}

TEST_F(AqiScreen, CategoryBlocksFollowTheFit) {
  EXPECT_TRUE(w().rangeBars->Objects().empty());
  showReading(10);
  EXPECT_EQ(blockTexts(),
            (std::vector<std::string>{"<51", "<101", "<151", "<201", "<301", "<501"}));
  const auto blocks = w().rangeBars->Objects();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto stack = std::dynamic_pointer_cast<toolkit::Container>(blocks[i]);
    const auto rect = std::dynamic_pointer_cast<toolkit::Rectangle>(stack->Objects().at(0));
    const auto label = std::dynamic_pointer_cast<flexlabel::FlexLabel>(stack->Objects().at(1));
    EXPECT_EQ(rect->FillColor, ThemeColour(19 + static_cast<int>(i)));
    EXPECT_EQ(label->colour, kWhite);
    EXPECT_EQ(label->FontSize(), 13);
  }
  // The same channel again: no new fit, the same blocks.
  showReading(200);
  EXPECT_EQ(w().rangeBars->Objects(), blocks);
  // The channel now shows under another name: a new fit and new blocks.
  config_.sensor.Specs["PM2.5"].DisplayName = "PM₂.₅";
  auto renamed = pm25(10);
  renamed.DisplayName = "PM₂.₅";
  show(SensorSnapshot({renamed}));
  EXPECT_NE(w().rangeBars->Objects(), blocks);
  EXPECT_EQ(w().rangeBars->Objects().size(), 6u);
}

TEST_F(AqiScreen, RangeBarLayoutSharesTheWidth) {
  const auto rect = [](float w, float h) {
    auto r = toolkit::NewRectangle(kWhite);
    r->SetMinSize({w, h});
    return r;
  };
  const std::vector<toolkit::Object> objects{rect(10, 4), rect(20, 8), rect(5, 2)};
  rangeBarLayout layout;
  EXPECT_EQ(layout.MinSize(objects), (toolkit::Size{35, 13}));
  layout.Layout(objects, {90, 40});
  for (std::size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(objects[i]->GetPosition(), (toolkit::Position{30.0f * static_cast<float>(i), 0}));
    EXPECT_EQ(objects[i]->GetSize(), (toolkit::Size{30, 13}));
  }
  EXPECT_EQ(layout.MinSize({}), (toolkit::Size{0, 5}));
  layout.Layout({}, {90, 40});
}

TEST_F(AqiScreen, DescriptionHoldsValueSourceIndexAndTheRestOfTheStatus) {
  showReading(35.4f);
  EXPECT_EQ(DescriptionOf(screen().ScreenAsObject()),
            nlohmann::json::parse(R"j({"About":{"Title":"SensorAQI","Details":{
        "value":"100","source":"PM2.5","index":"CalOSHA","AQI":" AQIrate"}}})j"));
  // A status of four characters or fewer has no "AQI" entry.
  showReading(10);
  EXPECT_EQ(DescriptionOf(screen().ScreenAsObject()),
            nlohmann::json::parse(R"j({"About":{"Title":"SensorAQI","Details":{
        "value":"42","source":"PM2.5","index":"CalOSHA"}}})j"));
  // Characters, not bytes: "PM₂." are the four left out.
  config_.sensor.Specs["PM2.5"].DisplayName = "PM₂.₅";
  showReading(10);
  EXPECT_EQ(DescriptionOf(screen().ScreenAsObject())["About"]["Details"]["AQI"],
            " AQI₅ not detected");
}

TEST_F(AqiScreen, EnteringRefreshesTheBarsSettings) {
  EXPECT_FALSE(screen().OnScreenChange(true));
  EXPECT_EQ(common_->getBkgndBot().locationLabel->Text, "Location 03");
}

TEST_F(AqiScreen, Snapshots) {
  EXPECT_FALSE(screen().OnScreenChange(true));
  auto aging = pm25(8);
  aging.AgingFlag = true;
  show(SensorSnapshot({aging}));
  snapshot(screen(), "aqi-good");

  auto warming = pm25(200);
  warming.StateFlag = SensorDisplayStateFlag::WarmingUp;
  show(SensorSnapshot({warming}));
  snapshot(screen(), "aqi-very-unhealthy");

  auto waiting = pm25(0);
  waiting.Error = tpsensor::ErrNoValuesYet;
  show(SensorSnapshot({waiting}));
  snapshot(screen(), "aqi-waiting");

  auto broken = pm25(0);
  broken.Error = helpers::Error::New("Timeout");
  show(SensorSnapshot({broken}));
  snapshot(screen(), "aqi-error");
}

// --- The curve file ---

// The working directory changed for the guard's lifetime.
class CwdGuard {
 public:
  explicit CwdGuard(const std::string& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~CwdGuard() {
    std::error_code ec;
    fs::current_path(saved_, ec);
    EXPECT_FALSE(ec) << ec.message();
  }
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  fs::path saved_;
};

// The process's umask set for the guard's lifetime.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : saved_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(saved_); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

 private:
  mode_t saved_;
};

class AqiCurveFile : public AqiScreen {
 protected:
  AqiCurveFile() { config_.aqi.DumpAQICurvePoints = 2; }

  // The names in the working directory.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.Path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempDir dir_{"aqi"};
  CwdGuard cwd_{dir_.Path()};
  UmaskGuard umask_{0};  // the file's own permission shows whole
  const std::string linearFile = "AQICurve_CalOSHA_linear.csv";
};

TEST_F(AqiCurveFile, WrittenAtANewFitWithThePointsAndTheFittedCurve) {
  showReading(10);
  EXPECT_EQ(files(), std::vector<std::string>{linearFile});
  const auto content = helpers::ReadFile(dir_ / linearFile, 1 << 20);
  ASSERT_TRUE(content) << content.error().Message();
  EXPECT_EQ(*content,
            "Points to fit to:\n"
            "0.00, 0.00\n"
            "12.00, 50.00\n"
            "35.40, 100.00\n"
            "55.40, 150.00\n"
            "150.40, 200.00\n"
            "250.40, 300.00\n"
            "350.40, 400.00\n"
            "500.40, 500.00\n"
            "\n"
            "Fitted simple line...\n"
            "\"PM2.5\", AQI Value\n"
            "0, 0.00\n"
            "250, 299.80\n"
            "500, 500.00\n");
  struct stat st {};
  ASSERT_EQ(::stat(linearFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_TRUE(sink_.Contains("level=info"));
  EXPECT_TRUE(sink_.Contains("AQI points file created: "));
  EXPECT_TRUE(sink_.Contains("./AQICurve_CalOSHA_linear.csv"));
  EXPECT_TRUE(sink_.Contains(" 2 points"));
  EXPECT_EQ(w().value->Text(), "42");

  // No new fit, no new file.
  fs::remove(dir_ / linearFile);
  showReading(20);
  EXPECT_TRUE(files().empty());
}

TEST_F(AqiCurveFile, SplineFileStepsWithTheDecimalsTheStepNeeds) {
  config_.aqi.FitMode = "Spline";
  config_.aqi.DumpAQICurvePoints = 10;  // steps of 50.04: one decimal
  showReading(10);
  const auto content = helpers::ReadFile(dir_ / "AQICurve_CalOSHA_Spline.csv", 1 << 20);
  ASSERT_TRUE(content) << content.error().Message();
  const auto lines = [&] {
    std::vector<std::string> out;
    std::string line;
    for (const char ch : *content) {
      if (ch == '\n') {
        out.push_back(line);
        line.clear();
      } else {
        line += ch;
      }
    }
    return out;
  }();
  ASSERT_EQ(lines.size(), 1u + 8u + 1u + 2u + 11u);
  EXPECT_EQ(lines[10], "Fitted cubic (3rd order polynomial) spline...");
  EXPECT_EQ(lines[11], "\"PM2.5\", AQI Value");
  EXPECT_EQ(lines[12], "0.0, 0.00");
  EXPECT_TRUE(lines[13].starts_with("50.0, ")) << lines[13];
  EXPECT_EQ(lines.back(), "500.4, 500.00");
}

TEST_F(AqiCurveFile, NothingWrittenWithoutPoints) {
  for (const int points : {0, -5}) {
    config_.aqi.DumpAQICurvePoints = points;
    screen_.reset();
    showReading(10);
    EXPECT_TRUE(files().empty());
  }
  EXPECT_FALSE(sink_.Contains("AQI points file"));
}

TEST_F(AqiCurveFile, NamesThatWouldLeaveTheDirectoryAreRefused) {
  // A folder that a name with "/" could otherwise reach.
  const std::string sub = "AQICurve_CalOSHA_sub";
  fs::create_directory(dir_ / sub);
  const std::string cases[] = {"sub/linear", "sub/../linear", "../linear", ".",
                               std::string("lin\0ear", 7)};
  for (const auto& mode : cases) {
    SCOPED_TRACE(mode);
    sink_.Clear();
    config_.aqi.FitMode = mode;
    screen_.reset();
    showReading(10);
    EXPECT_EQ(files(), std::vector<std::string>{sub});
    EXPECT_TRUE(fs::is_empty(dir_ / sub));
    EXPECT_TRUE(sink_.Contains("level=error"));
    EXPECT_TRUE(sink_.Contains("Failed to create AQI points file:"));
    EXPECT_FALSE(sink_.Contains("AQI points file created"));
    EXPECT_EQ(w().status->Text(), "Good");  // the page goes on
  }
  // The index name is checked too.
  EXPECT_FALSE(AqiCurveFileName("../CalOSHA", "linear"));
  EXPECT_FALSE(AqiCurveFileName("a/b", "linear"));
  EXPECT_EQ(AqiCurveFileName("CalOSHA", "linear"), "./AQICurve_CalOSHA_linear.csv");
  EXPECT_EQ(AqiCurveFileName("CalOSHA", ""), "./AQICurve_CalOSHA_.csv");
}

TEST_F(AqiCurveFile, FailuresAreLoggedAndThePageGoesOn) {
  // Cannot be created: a directory has the name.
  fs::create_directory(dir_ / linearFile);
  showReading(10);
  EXPECT_TRUE(sink_.Contains(
      "Failed to create AQI points file: open ./AQICurve_CalOSHA_linear.csv: is a directory"));
  EXPECT_EQ(w().status->Text(), "Good");

  // Created but not written: the name leads to a device that is always full.
  fs::remove(dir_ / linearFile);
  fs::create_symlink("/dev/full", dir_ / linearFile);
  sink_.Clear();
  screen_.reset();
  showReading(10);
  EXPECT_TRUE(sink_.Contains("level=error"));
  EXPECT_TRUE(sink_.Contains(
      "Failed to write AQI points file: write ./AQICurve_CalOSHA_linear.csv: no space left on "
      "device"));
  EXPECT_FALSE(sink_.Contains("AQI points file created"));
  EXPECT_EQ(w().status->Text(), "Good");

  // Too many points for the UI thread.
  fs::remove(dir_ / linearFile);
  sink_.Clear();
  config_.aqi.DumpAQICurvePoints = kMaxAqiCurvePoints + 1;
  screen_.reset();
  showReading(10);
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(sink_.Contains("Failed to create AQI points file:"));
}

}  // namespace
}  // namespace screens
