/*
 * Implements the AQI tables and the calculator for CalOSHA, the one known jurisdiction. The free
 * functions read two constant tables, the reference curve and the stage starts. Any other
 * jurisdiction value gets zero, empty or "Unknown". Aqi builds one curve fitter per jurisdiction
 * when constructed. Update then turns each snapshot's PM2.5 reading into an index through that
 * fitter, stamps the steady time and classifies the stage. Value returns the index only while that
 * stamp is at most kDataLifetime old.
 */
#include "internal/aqi/aqi.hpp"

#include <cmath>

#include "vorrel/helpers/text.hpp"

namespace aqi {

const helpers::Error ErrDataNotFound = helpers::Error::New("Data not found");

namespace {

constexpr std::array<curveFitter::CurvePt, 8> kCalOSHAPoints{{
    {0, 0},
    {12, 50},
    {35.4, 100},
    {55.4, 150},
    {150.4, 200},
    {250.4, 300},
    {350.4, 400},
    {500.4, 500},
}};

// Stage 0 to 5, then the end of Hazardous.
constexpr std::array<float, 7> kCalOSHAThresholds{0, 51, 101, 151, 201, 301, 501};

// Serves a curve fitter as the calculator's evaluator.
class fitterEvaluator final : public evaluator {
 public:
  explicit fitterEvaluator(curveFitter::CurveFitter f) : f_(std::move(f)) {}
  float Evaluate(double x) const override { return f_.Evaluate(x); }

 private:
  curveFitter::CurveFitter f_;
};

// One decimal, rounded down: 150.99 becomes 150.9.
float truncatedValue(float value) {
  // floor rounds toward negative infinity, so -0.05 becomes -0.1. NaN stays NaN and an infinity
  // stays infinite, and both reach StageOf unchanged.
  return static_cast<float>(std::floor(static_cast<double>(value) * 10) / 10);
}

}  // namespace

std::string_view String(Jurisdiction j) {
  return j == Jurisdiction::CalOSHA ? kCalOSHAName : "Unknown";
}

Jurisdiction ToJurisdiction(std::string_view text) {
  // Only known jurisdictions are tried, so even "Unknown", the text String gives an unknown value,
  // finds no match.
  for (const Jurisdiction j : Jurisdictions) {
    if (String(j) == text) {
      return j;
    }
  }
  return kUnknownJurisdiction;
}

std::string_view String(Stage s) {
  static constexpr std::array<std::string_view, 6> kTexts = {
      "Good", "Moderate", "Unhealthy For Sensitive", "Unhealthy", "Very Unhealthy", "Hazardous",
  };
  return helpers::TableText(kTexts, s, "Unknown");
}

std::string_view Channel(Jurisdiction j) {
  return j == Jurisdiction::CalOSHA ? kCalOSHAChannel : "Unknown";
}

int DecPlaces(Jurisdiction j) {
  return j == Jurisdiction::CalOSHA ? 0 : -1;
}

std::span<const curveFitter::CurvePt> ReferencePoints(Jurisdiction j) {
  if (j == Jurisdiction::CalOSHA) {
    return kCalOSHAPoints;
  }
  return {};
}

std::span<const float> Thresholds(Jurisdiction j) {
  if (j == Jurisdiction::CalOSHA) {
    return kCalOSHAThresholds;
  }
  return {};
}

float StageStartValue(Jurisdiction j, Stage s) {
  const std::span<const float> t = Thresholds(j);
  // Widened to a signed type so a negative stage is rejected before the unsigned index. Stage 3
  // gives 151; stage 7 or -1 gives 0.
  const auto i = static_cast<long long>(s);
  if (i < 0 || static_cast<std::size_t>(i) >= t.size()) {
    return 0;
  }
  return t[static_cast<std::size_t>(i)];
}

std::pair<float, float> DefaultAlarmThresholds(Jurisdiction j) {
  if (j == Jurisdiction::CalOSHA) {
    return {StageStartValue(j, Stage::Unhealthy), StageStartValue(j, Stage::UnhealthyForSensitive)};
  }
  return {0, 0};
}

Stage StageOf(Jurisdiction j, float value) {
  if (j != Jurisdiction::CalOSHA) {
    return Stage::Good;
  }
  const float t = truncatedValue(value);
  // Good is never tested: anything below 51, negatives and NaN included, falls through to it.
  // 150.99 is cut to 150.9, fails 151 and reaches 101, so it is Unhealthy For Sensitive.
  for (int s = static_cast<int>(Stage::Hazardous); s >= static_cast<int>(Stage::Moderate); --s) {
    if (kCalOSHAThresholds[static_cast<std::size_t>(s)] <= t) {
      return static_cast<Stage>(s);
    }
  }
  return Stage::Good;
}

Aqi::Aqi(dbg::Logger& logger, const configer& config, const platform::Clock& clock)
    : logger_(logger), clock_(clock) {
  const curveFitter::CurveFitMode mode = curveFitter::ModeFromString(config.AQISettings().FitMode);
  for (const Jurisdiction j : Jurisdictions) {
    // The reference points are valid: a failure would leave the empty fitter (always 0).
    auto fitter = curveFitter::NewCurveFitter(mode, ReferencePoints(j));
    // datas_[j] creates the jurisdiction's entry with value 0 and no update time, which Value
    // treats as not current.
    datas_[j].eval =
        std::make_unique<fitterEvaluator>(std::move(fitter).value_or(curveFitter::CurveFitter{}));
  }
}

void Aqi::Update(const tpsensor::SensorReadData& snapshot) {
  for (auto& [j, d] : datas_) {
    const auto [channel, found] = snapshot.ChannelData(Channel(j));
    if (!found || channel.Error) {
      continue;
    }
    d.value = d.eval->Evaluate(static_cast<double>(channel.Value));
    d.lastAQIUpdateTime = clock_.Steady();
    const Stage stage = StageOf(j, d.value);
    // Logged before the assignment so the message carries both the old and the new stage; the
    // first change is logged as a move from Good.
    if (stage != d.stage) {
      logger_.Info("AQI", j, "moved from", d.stage, "to", stage);
    }
    d.stage = stage;
  }
}

helpers::Result<float> Aqi::Value(Jurisdiction j) const {
  const auto it = datas_.find(j);
  if (it == datas_.end() || !it->second.lastAQIUpdateTime ||
      clock_.Steady() - *it->second.lastAQIUpdateTime > kDataLifetime) {
    return helpers::Fail(ErrDataNotFound);
  }
  return it->second.value;
}

std::unique_ptr<Aqi> New(dbg::Logger& logger, const configer& config,
                         const platform::Clock& clock) {
  return std::make_unique<Aqi>(logger, config, clock);
}

}  // namespace aqi
