/*
 * Tests the AQI tables, the stage boundaries and the calculator. Table tests call the free
 * functions directly. AqiTest builds calculators through New, over a fake configuration that
 * supplies only the fit mode, a fake clock and a logger writing into a memory sink. It then feeds
 * snapshots and checks Value, the stage of the result and the logged messages.
 */
#include "internal/aqi/aqi.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"

namespace aqi {
namespace {

using curveFitter::CurvePt;
using std::chrono::nanoseconds;
using std::chrono::seconds;

class FakeConfig final : public configer {
 public:
  tpconfig::AQIConfig AQISettings() const override { return settings; }
  tpconfig::AQIConfig settings;
};

// A PM10 channel of 999 comes ahead of PM2.5, so reading the wrong channel would give a very
// different index.
tpsensor::SensorReadData snapshot(float pm25) {
  tpsensor::SensorReadData d;
  d.Data.push_back(tpsensor::Channel{.Name = "PM10", .Value = 999});
  d.Data.push_back(tpsensor::Channel{.Name = "PM2.5", .Value = pm25});
  return d;
}

class AqiTest : public ::testing::Test {
 protected:
  std::unique_ptr<Aqi> make(std::string fitMode) {
    config_.settings.FitMode = std::move(fitMode);
    return New(log_, config_, clock_);
  }

  // The index for one concentration from a fresh calculator.
  float indexOf(Aqi& a, float pm25) {
    a.Update(snapshot(pm25));
    const auto v = a.Value(Jurisdiction::CalOSHA);
    EXPECT_TRUE(v.has_value()) << pm25;
    return v.value_or(-1);
  }

  testsupport::FakeClock clock_;
  testsupport::MemorySink out_;
  logging::Logger log_{out_.sink(), clock_};
  FakeConfig config_;
};

TEST(Jurisdiction, Tables) {
  const Jurisdiction cal = Jurisdiction::CalOSHA;
  ASSERT_EQ(Jurisdictions.size(), 1u);
  EXPECT_EQ(Jurisdictions[0], cal);
  EXPECT_EQ(String(cal), "CalOSHA");
  EXPECT_EQ(Channel(cal), "PM2.5");
  EXPECT_EQ(DecPlaces(cal), 0);
  const std::vector<CurvePt> points(ReferencePoints(cal).begin(), ReferencePoints(cal).end());
  EXPECT_EQ(points, (std::vector<CurvePt>{{0, 0},
                                          {12, 50},
                                          {35.4, 100},
                                          {55.4, 150},
                                          {150.4, 200},
                                          {250.4, 300},
                                          {350.4, 400},
                                          {500.4, 500}}));
  const std::vector<float> thresholds(Thresholds(cal).begin(), Thresholds(cal).end());
  EXPECT_EQ(thresholds, (std::vector<float>{0, 51, 101, 151, 201, 301, 501}));
  // Runs through stage 6, the entry closing Hazardous, which StageStartValue also returns; stages
  // 7 and -1 fall outside the table and give 0.
  for (int s = 0; s <= 6; ++s) {
    EXPECT_EQ(StageStartValue(cal, static_cast<Stage>(s)), thresholds[s]) << s;
  }
  EXPECT_EQ(StageStartValue(cal, static_cast<Stage>(7)), 0);
  EXPECT_EQ(StageStartValue(cal, static_cast<Stage>(-1)), 0);
  // Alarm first: the start of Unhealthy, 151, then the start of Unhealthy For Sensitive, 101.
  EXPECT_EQ(DefaultAlarmThresholds(cal), std::make_pair(151.0f, 101.0f));
  EXPECT_EQ(ToJurisdiction("CalOSHA"), cal);

  // Texts are matched exactly; anything else has the empty tables.
  for (const char* text : {"calosha", "CALOSHA", "", "CalOSHA ", "Unknown"}) {
    const Jurisdiction j = ToJurisdiction(text);
    EXPECT_NE(j, cal) << text;
    EXPECT_EQ(String(j), "Unknown");
    EXPECT_EQ(Channel(j), "Unknown");
    EXPECT_EQ(DecPlaces(j), -1);
    EXPECT_TRUE(ReferencePoints(j).empty());
    EXPECT_TRUE(Thresholds(j).empty());
    EXPECT_EQ(StageStartValue(j, Stage::Unhealthy), 0);
    EXPECT_EQ(DefaultAlarmThresholds(j), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(StageOf(j, 400), Stage::Good);
  }
}

TEST(Stage, Texts) {
  const std::pair<int, std::string> cases[] = {
      {0, "Good"},      {1, "Moderate"},       {2, "Unhealthy For Sensitive"},
      {3, "Unhealthy"}, {4, "Very Unhealthy"}, {5, "Hazardous"},
      {6, "Unknown"},   {-1, "Unknown"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(String(static_cast<Stage>(value)), text) << value;
  }
}

// At and around every boundary: the index is cut to one decimal before the comparison, so
// anything short of a stage's start (even by a hair) stays in the stage below.
TEST(Stage, Boundaries) {
  const auto below = [](float v) { return std::nextafter(v, 0.0f); };
  const struct {
    float value;
    Stage want;
  } cases[] = {
      {-5, Stage::Good},
      {0, Stage::Good},
      {50.99f, Stage::Good},
      {below(51), Stage::Good},
      {51, Stage::Moderate},
      {100.99f, Stage::Moderate},
      {below(101), Stage::Moderate},
      {101, Stage::UnhealthyForSensitive},
      {150.99f, Stage::UnhealthyForSensitive},
      {below(151), Stage::UnhealthyForSensitive},
      {151, Stage::Unhealthy},
      {151.01f, Stage::Unhealthy},
      {200.99f, Stage::Unhealthy},
      {201, Stage::VeryUnhealthy},
      {300.99f, Stage::VeryUnhealthy},
      {301, Stage::Hazardous},
      {500, Stage::Hazardous},
      {501, Stage::Hazardous},  // no stage past Hazardous
      {1e9f, Stage::Hazardous},
      {std::numeric_limits<float>::infinity(), Stage::Hazardous},
      {std::numeric_limits<float>::quiet_NaN(), Stage::Good},
  };
  for (const auto& c : cases) {
    // Negative values and NaN fail every comparison from Moderate up and end as Good; infinity
    // passes Hazardous's start of 301.
    EXPECT_EQ(StageOf(Jurisdiction::CalOSHA, c.value), c.want) << c.value;
  }
}

// Between reference points the index is a straight line. 6 lies halfway from (0, 0) to (12, 50)
// and gives 25. 100 gives 150 + 44.6 * 50 / 95 = 173.47. 300.4 gives 350, which is Hazardous.
// Readings outside the points are held at the end values.
TEST_F(AqiTest, LinearCurve) {
  const auto a = make("linear");
  const struct {
    float pm25;
    float index;
    Stage stage;
  } cases[] = {
      {-3, 0, Stage::Good},  // held at the first point
      {0, 0, Stage::Good},
      {6, 25, Stage::Good},
      {12, 50, Stage::Good},
      {12.1f, 50.213676f, Stage::Good},  // cut to 50.2
      {35.4f, 100, Stage::Moderate},
      {35.5f, 100.25f, Stage::Moderate},  // cut to 100.2
      {55.4f, 150, Stage::UnhealthyForSensitive},
      {55.5f, 150.05263f, Stage::UnhealthyForSensitive},
      {100, 173.47369f, Stage::Unhealthy},
      {150.4f, 200, Stage::Unhealthy},
      {250.4f, 300, Stage::VeryUnhealthy},
      {300.4f, 350, Stage::Hazardous},
      {350.4f, 400, Stage::Hazardous},
      {500.4f, 500, Stage::Hazardous},
      {800, 500, Stage::Hazardous},  // held at the last point
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(indexOf(*a, c.pm25), c.index, 1e-3) << c.pm25;
    // The second indexOf updates again with the same reading, so the stage is judged on a freshly
    // computed index of the same value.
    EXPECT_EQ(StageOf(Jurisdiction::CalOSHA, indexOf(*a, c.pm25)), c.stage) << c.pm25;
  }
}

// The fit mode comes from the configuration: "linear" in any case selects straight lines,
// every other text the spline, which passes through the same points but not on the lines.
TEST_F(AqiTest, FitModes) {
  // Fitters built directly from the reference points, so each mode's result can be compared by
  // exact equality.
  const std::vector<CurvePt> ref(ReferencePoints(Jurisdiction::CalOSHA).begin(),
                                 ReferencePoints(Jurisdiction::CalOSHA).end());
  const auto linear = curveFitter::NewCurveFitter(curveFitter::CurveFitMode::Linear, ref);
  const auto spline = curveFitter::NewCurveFitter(curveFitter::CurveFitMode::Spline, ref);
  ASSERT_TRUE(linear.has_value() && spline.has_value());
  const struct {
    const char* mode;
    const curveFitter::CurveFitter* want;
  } cases[] = {
      {"linear", &*linear}, {"LINEAR", &*linear}, {"Linear", &*linear},
      {"spline", &*spline}, {"", &*spline},       {"cubic", &*spline},
  };
  for (const auto& c : cases) {
    const auto a = make(c.mode);
    for (const CurvePt& p : ref) {
      EXPECT_NEAR(indexOf(*a, static_cast<float>(p.X)), p.Y, 1e-3) << c.mode << " " << p.X;
    }
    for (float pm : {-1.0f, 5.0f, 20.0f, 45.0f, 100.0f, 200.0f, 420.0f, 700.0f}) {
      // Exact equality checks that the calculator uses the fitter of the expected mode, not merely
      // some curve through the same points.
      EXPECT_EQ(indexOf(*a, pm), c.want->Evaluate(pm)) << c.mode << " " << pm;
    }
  }
  // Between the points the two modes differ.
  EXPECT_GT(std::abs(linear->Evaluate(20) - spline->Evaluate(20)), 1.0f);
}

TEST_F(AqiTest, ValueIsCurrentForSixtySeconds) {
  const auto a = make("linear");
  // Before any Update there is no update time, so Value fails.
  EXPECT_TRUE(helpers::Is(a->Value(Jurisdiction::CalOSHA).error(), ErrDataNotFound));
  EXPECT_EQ(a->Value(Jurisdiction::CalOSHA).error().Message(), "Data not found");

  a->Update(snapshot(12));
  EXPECT_EQ(a->Value(Jurisdiction::CalOSHA).value_or(-1), 50);
  // Advancing by exactly kDataLifetime keeps the index current, because Value compares strictly.
  clock_.Advance(seconds(60));
  EXPECT_EQ(a->Value(Jurisdiction::CalOSHA).value_or(-1), 50);  // exactly 60 s is current

  // Neither a snapshot without the channel nor a channel with an error refreshes it, and
  // the faulty reading does not replace the value.
  tpsensor::SensorReadData noPM;
  noPM.Data.push_back(tpsensor::Channel{.Name = "PM10", .Value = 40});
  a->Update(noPM);
  tpsensor::SensorReadData faulty = snapshot(300);
  faulty.Data[1].Error = helpers::Error::New("sensor fault");
  a->Update(faulty);
  EXPECT_EQ(a->Value(Jurisdiction::CalOSHA).value_or(-1), 50);
  // One nanosecond more ages it out, since neither update above stamped a new time.
  clock_.Advance(nanoseconds(1));
  EXPECT_TRUE(helpers::Is(a->Value(Jurisdiction::CalOSHA).error(), ErrDataNotFound));

  a->Update(snapshot(35.4f));
  EXPECT_EQ(a->Value(Jurisdiction::CalOSHA).value_or(-1), 100);
  EXPECT_TRUE(helpers::Is(a->Value(kUnknownJurisdiction).error(), ErrDataNotFound));
  // A Close with nothing to release returns an Error that tests false.
  EXPECT_FALSE(a->Close());
}

// A change of stage is logged once, as it happens; the first index above Good is a move
// from Good.
TEST_F(AqiTest, StageChangesAreLogged) {
  const auto a = make("linear");
  // 10 gives about 41.7, Good, the same as the starting stage, so nothing is logged. 55.4 gives
  // 150, and 60 gives about 152.4, crossing 151. The empty snapshot has no PM2.5 and is skipped.
  // -1 is held at 0, which is Good.
  a->Update(snapshot(10));  // Good, as at the start
  a->Update(snapshot(55.4f));
  a->Update(snapshot(55.5f));  // same stage
  a->Update(tpsensor::SensorReadData{});
  a->Update(snapshot(60));
  a->Update(snapshot(-1));
  EXPECT_EQ(out_.Messages(),
            (std::vector<std::string>{
                "level=info msg=AQI CalOSHA moved from Good to Unhealthy For Sensitive",
                "level=info msg=AQI CalOSHA moved from Unhealthy For Sensitive to Unhealthy",
                "level=info msg=AQI CalOSHA moved from Unhealthy to Good",
            }));
}

}  // namespace
}  // namespace aqi
