// The Air Quality Index as the AQI screen works it out: the screen's index table (one
// entry, "CalOSHA": the reference curve from PM2.5 concentration in µg/m³ to index, the
// decimals shown and the six categories), the category of an index value, the "<" or ">"
// mark of a concentration outside the curve, and the debug file of a fitted curve
// ("./AQICurve_<index>_<fit mode>.csv" in the working directory).
//
// Pure functions, except the two that create and write the curve file; any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/aqi/aqi.hpp"
#include "internal/curveFitter/curveFitter.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "internal/ui/toolkit/toolkit.hpp"
#include "vorrel/helpers/errors.hpp"

namespace screens {

// One category of an index.
struct rangeBar {
  std::string description;   // "Good", ...
  int maxValue = 0;          // exclusive upper bound of the category's index values
  toolkit::Color txtColour;  // the screen's texts while the index is in this category
  int bkgColour = 0;         // theme colour number of the category
};

// What an index entry's function gives for the current data: the index value, the texts'
// colour (none until a category is known), the mark before the value, the category's name
// and background colour, or an error and the status line that shows it.
struct aqiValueState {
  float value = 0;
  std::optional<toolkit::Color> txtColour;
  std::string prefix;
  std::string description;
  toolkit::Color bkgColour{255, 255, 255};
  helpers::Error err;
  std::string errText;  // the status line for err, its outside parts made fit to show
};

struct aqiIndexInfo;
// Computes the index of an entry from the screen's current data.
using aqiCalcFn = std::function<aqiValueState(const aqiIndexInfo& entry)>;

// One entry of the index table.
struct aqiIndexInfo {
  aqiCalcFn calcAQIValue;  // none: the index cannot be computed
  int decPlaces = 0;
  std::vector<rangeBar> rangeBars;
  std::vector<curveFitter::CurvePt> referencePts;  // X ascending
};

inline constexpr std::string_view kCalOSHAIndex = aqi::kCalOSHAName;
// The raw name of the channel the CalOSHA index is computed from.
inline constexpr std::string_view kAqiChannel = aqi::kCalOSHAChannel;

// The CalOSHA entry without its function: 0 decimals, the reference points (0, 0) ...
// (500.4, 500) and the categories Good (< 51) to Hazardous (< 501).
aqiIndexInfo CalOSHAIndexInfo();

// The category of an index value: the first whose maxValue is above the value rounded to
// the nearest integer (halves away from zero), the last when none is (not-a-number too).
// None when there are no categories.
std::optional<std::size_t> AqiCategoryOf(std::span<const rangeBar> bars, float value);

// "<" for a concentration below the fitter's first X, ">" above its last, "" otherwise
// (not-a-number too).
std::string_view AqiRangeMark(const curveFitter::CurveFitter& fit, double concentration);

// --- The curve file ---

// More points than this are refused: the file is written on the UI thread.
inline constexpr int kMaxAqiCurvePoints = 100'000;

// "./AQICurve_" + index + "_" + fitMode + ".csv". An error, and no name, when the name
// would hold "/", ".." or a NUL byte: the file stays in the working directory.
helpers::Result<std::string> AqiCurveFileName(std::string_view index, std::string_view fitMode);

// The file's text: "Points to fit to:", the reference points ("X, Y" with 2 decimals),
// an empty line, the fit's kind, "\"<rawName>\", AQI Value", then n + 1 fitted points
// from the first X to the last in steps of (last X - first X) / n, X with as many decimals
// as the step needs (2 - the integer part of log10(step), at least 0) and the value with
// 2. Every line ends in "\n". n must be from 1 to kMaxAqiCurvePoints.
std::string AqiCurveFileText(std::span<const curveFitter::CurvePt> points,
                             const curveFitter::CurveFitter& fit, std::string_view rawName, int n);

// Creates or truncates the file, permission 0644 before the umask (a file that exists
// keeps its own). Errors read "open <path>: <cause>".
helpers::Result<platform::UniqueFd> CreateAqiCurveFile(const std::string& path);

// Writes the whole text to the file created and closes it. Errors read "write <path>:
// <cause>" or "close <path>: <cause>".
helpers::Error WriteAqiCurveFile(platform::UniqueFd file, const std::string& path,
                                 std::string_view text);

}  // namespace screens
