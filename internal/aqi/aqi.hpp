// The Air Quality Index: computed from the head's PM2.5 concentration over a jurisdiction's
// reference curve and classified into six stages. One jurisdiction is known, CalOSHA; every
// other jurisdiction value has empty tables.
//
// Aqi is not synchronised: the display calls Update and Value from one thread.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/curveFitter/curveFitter.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "vorrel/helpers/errors.hpp"

namespace aqi {

enum class Jurisdiction : int {
  CalOSHA = 0,
};

// The name of the one known jurisdiction and the raw channel its index is computed from.
inline constexpr std::string_view kCalOSHAName = "CalOSHA";
inline constexpr std::string_view kCalOSHAChannel = "PM2.5";

// Every known jurisdiction.
inline constexpr std::array<Jurisdiction, 1> Jurisdictions{Jurisdiction::CalOSHA};

// "CalOSHA"; "Unknown" for any other value.
std::string_view String(Jurisdiction j);

// The jurisdiction whose text equals the given one exactly (case matters); any other text
// gives kUnknownJurisdiction, whose tables are empty.
Jurisdiction ToJurisdiction(std::string_view text);
inline constexpr Jurisdiction kUnknownJurisdiction = static_cast<Jurisdiction>(-1);

enum class Stage : int {
  Good = 0,
  Moderate = 1,
  UnhealthyForSensitive = 2,
  Unhealthy = 3,
  VeryUnhealthy = 4,
  Hazardous = 5,
};

// "Good", "Moderate", "Unhealthy For Sensitive", "Unhealthy", "Very Unhealthy",
// "Hazardous"; "Unknown" for any other value.
std::string_view String(Stage s);

// The raw channel the index is computed from: "PM2.5"; "Unknown" for an unknown
// jurisdiction.
std::string_view Channel(Jurisdiction j);

// The decimals an index is shown with: 0; -1 (shortest form) for an unknown jurisdiction.
int DecPlaces(Jurisdiction j);

// The reference curve, concentration in µg/m³ (X) to index (Y), X ascending. Empty for an
// unknown jurisdiction.
std::span<const curveFitter::CurvePt> ReferencePoints(Jurisdiction j);

// The first index value of each stage, indexed by the stage number, with one more entry
// (stage 6) closing the last stage. Empty for an unknown jurisdiction.
std::span<const float> Thresholds(Jurisdiction j);

// The first index value of the stage; 0 when the jurisdiction or the stage has none.
float StageStartValue(Jurisdiction j, Stage s);

// The default alarm and warning levels (first: alarm, second: warning): the start of
// Unhealthy and of Unhealthy For Sensitive; (0, 0) for an unknown jurisdiction.
std::pair<float, float> DefaultAlarmThresholds(Jurisdiction j);

// The stage of an index value (the jurisdiction's Stage method): the value is truncated to
// one decimal (150.99 counts as 150.9), then the highest stage from Hazardous down whose
// start it reaches; Good below Moderate. Always Good for an unknown jurisdiction.
Stage StageOf(Jurisdiction j, float value);

// What the calculator reads from the configuration: the AQI section (FitMode only).
class configer {
 public:
  virtual ~configer() = default;
  virtual tpconfig::AQIConfig AQISettings() const = 0;
};

// Binds any provider with an AQISettings() method (the configuration) to configer.
template <typename C>
class ConfigerFor final : public configer {
 public:
  explicit ConfigerFor(const C& c) : c_(c) {}
  tpconfig::AQIConfig AQISettings() const override { return c_.AQISettings(); }

 private:
  const C& c_;
};

// A concentration-to-index function (served by curveFitter::CurveFitter).
class evaluator {
 public:
  virtual ~evaluator() = default;
  virtual float Evaluate(double x) const = 0;
};

// The shared error of Value when the index is not current: "Data not found".
extern const helpers::Error ErrDataNotFound;

// An index counts as current this long after the last successful update (inclusive).
inline constexpr std::chrono::seconds kDataLifetime{60};

class Aqi {
 public:
  // One curve per jurisdiction over its reference points, fitted as the configuration's
  // AQI FitMode says ("linear" in any case: straight lines; anything else: the spline).
  // The configuration is read here only.
  Aqi(dbg::Logger& logger, const configer& config,
      const platform::Clock& clock = platform::DefaultClock());
  Aqi(const Aqi&) = delete;
  Aqi& operator=(const Aqi&) = delete;

  // Recomputes each jurisdiction's index from the snapshot's channel of that jurisdiction.
  // A missing channel, or one with an error, leaves that jurisdiction as it was (its index
  // ages out). A change of stage is logged at INFO:
  //   AQI CalOSHA moved from Unhealthy For Sensitive to Unhealthy
  void Update(const tpsensor::SensorReadData& snapshot);

  // The last index, while it is current (at most kDataLifetime old); ErrDataNotFound before
  // the first update, after it has aged out and for an unknown jurisdiction.
  helpers::Result<float> Value(Jurisdiction j) const;

  // Nothing to release.
  helpers::Error Close() { return {}; }

 private:
  struct data {
    std::unique_ptr<evaluator> eval;
    float value = 0;
    Stage stage = Stage::Good;
    std::optional<platform::SteadyTime> lastAQIUpdateTime;  // none before the first update
  };

  dbg::Logger& logger_;
  const platform::Clock& clock_;
  std::map<Jurisdiction, data> datas_;
};

// The calculator of the application.
std::unique_ptr<Aqi> New(dbg::Logger& logger, const configer& config,
                         const platform::Clock& clock = platform::DefaultClock());

}  // namespace aqi
