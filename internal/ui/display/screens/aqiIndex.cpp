/*
 * Builds the screen's CalOSHA index entry from the aqi tables, finds the category of an index
 * value, marks concentrations outside the fitted curve, and produces the curve debug file. The
 * file needs three calls in order: AqiCurveFileName checks and builds the path, CreateAqiCurveFile
 * opens it, and WriteAqiCurveFile writes the text from AqiCurveFileText and closes the descriptor
 * it takes over.
 */
#include "internal/ui/display/screens/aqiIndex.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>

#include "internal/aqi/aqi.hpp"
#include "internal/platform/fileWrite.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "internal/ui/display/screens/commonData.hpp"
#include "internal/ui/display/screens/sensorText.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/text.hpp"

namespace screens {

aqiIndexInfo CalOSHAIndexInfo() {
  // The curve, the decimals, the category names and their bounds are the index's own; the
  // screen adds only the colours of each category, Good to Hazardous.
  const toolkit::Color dark = ThemeColour(18);
  // Text colour and theme background number of each category, in stage order.
  struct colours {
    toolkit::Color txt;
    int bkg;
  };
  const std::array<colours, 6> stageColours{{
      {dark, 19},
      {dark, 20},
      {dark, 21},
      {dark, 22},
      {Qt::white, 23},
      {Qt::white, 24},
  }};
  constexpr aqi::Jurisdiction j = aqi::Jurisdiction::CalOSHA;
  const std::span<const float> starts = aqi::Thresholds(j);
  const std::span<const curveFitter::CurvePt> points = aqi::ReferencePoints(j);
  // calcAQIValue stays empty; the caller must set it before the entry can compute an index.
  aqiIndexInfo info{
      .calcAQIValue = nullptr,
      .decPlaces = aqi::DecPlaces(j),
      .rangeBars = {},
      .referencePts = {points.begin(), points.end()},
  };
  // A category ends where the next one starts; the last entry of the thresholds closes the
  // last category.
  for (std::size_t s = 0; s + 1 < starts.size() && s < stageColours.size(); ++s) {
    info.rangeBars.push_back(rangeBar{
        .description = std::string(aqi::String(static_cast<aqi::Stage>(s))),
        .maxValue = static_cast<int>(starts[s + 1]),
        .txtColour = stageColours[s].txt,
        .bkgColour = stageColours[s].bkg,
    });
  }
  return info;
}

std::optional<std::size_t> AqiCategoryOf(std::span<const rangeBar> bars, float value) {
  if (bars.empty()) {
    return std::nullopt;
  }
  // std::round rounds halves away from zero; compared as doubles, so no value overflows.
  const double rounded = std::round(static_cast<double>(value));
  // With Good ending at 51, 50.4 rounds to 50 and is Good, while 50.5 rounds to 51 and falls to
  // the next bar.
  for (std::size_t i = 0; i < bars.size(); ++i) {
    if (static_cast<double>(bars[i].maxValue) > rounded) {
      return i;
    }
  }
  // Reached for values at or above the last bound, and for NaN, whose comparisons are all false.
  return bars.size() - 1;
}

std::string_view AqiRangeMark(const curveFitter::CurveFitter& fit, double concentration) {
  if (concentration < fit.MinX) {
    return "<";
  }
  if (concentration > fit.MaxX) {
    return ">";
  }
  return "";
}

helpers::Result<std::string> AqiCurveFileName(std::string_view index, std::string_view fitMode) {
  std::string name = "AQICurve_";
  name.append(index).append("_").append(fitMode).append(".csv");
  // The check runs on the composed name, so a slash or ".." from either argument is refused; an
  // embedded NUL would cut the path short at the system call.
  if (name.find('/') != std::string::npos || name.find("..") != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return std::unexpected(helpers::Error::New("the AQI points file name " + helpers::Quote(name) +
                                               " would leave the working directory"));
  }
  return "./" + name;
}

std::string AqiCurveFileText(std::span<const curveFitter::CurvePt> points,
                             const curveFitter::CurveFitter& fit, std::string_view rawName, int n) {
  std::string out = "Points to fit to:\n";
  for (const curveFitter::CurvePt& p : points) {
    out += FixedText(p.X, 2) + ", " + FixedText(p.Y, 2) + "\n";
  }
  out += "\n";
  out += fit.FitMode() == curveFitter::CurveFitMode::Linear
             ? "Fitted simple line...\n"
             : "Fitted cubic (3rd order polynomial) spline...\n";
  out.append("\"").append(rawName).append("\", AQI Value\n");
  n = std::clamp(n, 1, kMaxAqiCurvePoints);
  const double step = (fit.MaxX - fit.MinX) / n;
  // A NaN, zero, negative or infinite step, as when MinX equals MaxX, leaves only the header.
  if (!(step > 0) || !std::isfinite(step)) {
    return out;
  }
  // A step of 5.004 (0 to 500.4 in 100 steps) gives trunc(0.7) = 0 and 2 decimals; a step of 0.05
  // gives trunc(-1.3) = -1 and 3 decimals.
  const int decimals = std::max(0, 2 - static_cast<int>(std::trunc(std::log10(step))));
  // n steps from the first X reach the last; the count guards against rounding.
  int lines = 0;
  // The half-step margin keeps the last X despite accumulated float error; the line count caps the
  // output at n + 1 points.
  for (double x = fit.MinX; x < fit.MaxX + step / 2 && lines <= n; x += step, ++lines) {
    out += FixedText(x, decimals) + ", " + FixedText(fit.Evaluate(x), 2) + "\n";
  }
  return out;
}

helpers::Result<platform::UniqueFd> CreateAqiCurveFile(const std::string& path) {
  // errno is read right after the failed open, before another call can change it.
  platform::UniqueFd fd = platform::OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!fd) {
    return std::unexpected(helpers::PathError("open", path, errno));
  }
  return fd;
}

helpers::Error WriteAqiCurveFile(platform::UniqueFd file, const std::string& path,
                                 std::string_view text) {
  if (helpers::Error err = platform::WriteAll(file.Get(), path, text)) {
    return err;
  }
  // A failed close can still mean the data did not reach the file, so it is reported too.
  if (const int err = file.Close(); err != 0) {
    return helpers::PathError("close", path, err);
  }
  return {};
}

}  // namespace screens
