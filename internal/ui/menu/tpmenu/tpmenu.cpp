/*
 * Converts the settings menu's option texts to and from values: button volumes, backlight levels,
 * the six auto-dim choices, whose minutes live in a process-wide table of atomics, dim and chirp
 * intervals, the alarm volume's buzzer level, and the start of a log-export span. The parsers fall
 * back to a default value rather than failing. AlarmVolumePercent is the one function that returns
 * an error. Texts compared through EqualFold ignore case; the others must match exactly.
 */
#include "internal/ui/menu/tpmenu/tpmenu.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace tpmenu {

namespace {

using namespace std::chrono_literals;

// N minutes as a duration; 0 when N minutes do not fit in a duration.
helpers::Duration minutes(std::int64_t n) {
  // The largest whole number of minutes a Duration can hold. Converting a larger count, such as
  // 999999999999 minutes, would overflow, so those counts give zero instead.
  constexpr std::int64_t kLimit =
      helpers::Duration::max().count() / helpers::Duration(1min).count();
  if (n > kLimit || n < -kLimit) {
    return {};
  }
  return std::chrono::minutes(n);
}

// Initialised at compile time from the defaults. Each element is loaded and stored on its own, so
// the six values are not changed as one unit.
constinit std::array<std::atomic<int>, 6> autoDimMinutes{
    kDefaultAutoDimMinutes[0], kDefaultAutoDimMinutes[1], kDefaultAutoDimMinutes[2],
    kDefaultAutoDimMinutes[3], kDefaultAutoDimMinutes[4], kDefaultAutoDimMinutes[5],
};

}  // namespace

std::string String(ButtonVolume v) {
  switch (v) {
    case ButtonVolume::Off:
      return "Off";
    case ButtonVolume::Low:
      return "Low";
    case ButtonVolume::Medium:
      return "Medium";
    case ButtonVolume::High:
      return "High";
    case ButtonVolume::VeryHigh:
      return "Very High";
  }
  // Reached only for values outside the enumeration, such as -1 or 5.
  return "Off";
}

ButtonVolume StringToButtonVolume(std::string_view text) {
  // Off is not in the loop: the text "Off" and any unknown text both reach the fallback.
  for (const ButtonVolume v :
       {ButtonVolume::Low, ButtonVolume::Medium, ButtonVolume::High, ButtonVolume::VeryHigh}) {
    if (helpers::EqualFold(text, String(v))) {
      return v;
    }
  }
  return ButtonVolume::Off;
}

std::string String(LCDBrightness v) {
  switch (v) {
    case LCDBrightness::Level1:
      return "Level 1";
    case LCDBrightness::Level2:
      return "Level 2";
    case LCDBrightness::Level3:
      return "Level 3";
    case LCDBrightness::Level4:
      return "Level 4";
    // Level5 and Dimmed share the fallback text, so Dimmed reads back as Level5.
    case LCDBrightness::Level5:
    case LCDBrightness::Dimmed:
      break;
  }
  return "Level 5";
}

LCDBrightness StringToLCDBrightness(std::string_view text) {
  for (const LCDBrightness v : {LCDBrightness::Level1, LCDBrightness::Level2, LCDBrightness::Level3,
                                LCDBrightness::Level4}) {
    if (helpers::EqualFold(text, String(v))) {
      return v;
    }
  }
  return LCDBrightness::Level5;
}

std::string String(LCDAutoDimInterval v) {
  const int index = static_cast<int>(v);
  if (index < 0 || index >= static_cast<int>(autoDimMinutes.size())) {
    return "Never";
  }
  const int m = autoDimMinutes[static_cast<std::size_t>(index)].load();
  // Only m above 1 takes the plural, so 0 gives "0 minute".
  return fmt::format("{} minute{}", m, m > 1 ? "s" : "");
}

void SetAutoDimMinutes(const std::array<int, 6>& minutes) {
  for (std::size_t i = 0; i < minutes.size(); ++i) {
    autoDimMinutes[i].store(minutes[i]);
  }
}

std::array<int, 6> AutoDimMinutes() {
  std::array<int, 6> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = autoDimMinutes[i].load();
  }
  return out;
}

helpers::Duration StringToLCDAutoDimDuration(std::string_view text) {
  if (helpers::EqualFold(text, "Never")) {
    return {};
  }
  const std::size_t blank = text.find(' ');
  // A text with no blank ("10") or a leading blank (" 10 minutes") yields no duration.
  if (blank == std::string_view::npos || blank == 0) {
    return {};
  }
  const auto n = helpers::Atoi(text.substr(0, blank));
  return n ? minutes(*n) : helpers::Duration{};
}

helpers::Duration StringToLCDDimChirpInterval(std::string_view text) {
  // With no blank, find returns npos and substr takes the whole text, so "5" gives 5 minutes. A
  // leading blank leaves an empty first word, which fails to parse and gives zero.
  const auto n = helpers::Atoi(text.substr(0, text.find(' ')));
  return n ? minutes(*n) : helpers::Duration{};
}

helpers::Result<int> AlarmVolumePercent(std::string_view text) {
  // Trims "%" and blanks only at both ends: "%%20%%" becomes "20", while "5 0%" keeps its inner
  // blank and fails to parse.
  const std::size_t first = text.find_first_not_of("% ");
  text = first == std::string_view::npos
             ? std::string_view{}
             : text.substr(first, text.find_last_not_of("% ") - first + 1);
  // Compared with case, so "off" goes on to the number parse and fails there.
  if (text == "Off") {
    return 0;
  }
  const auto parsed = helpers::Atoi(text);
  if (!parsed) {
    return helpers::Fail(parsed.error());
  }
  const std::int64_t v = *parsed;
  if (v == 0) {
    return 0;
  }
  // The curve divides by 110 - v: from 110 up it would divide by zero or turn over, so the
  // loudest level stands for all of them.
  if (v >= 110) {
    return 100;
  }
  // Far below zero the divisor exceeds 1100 and the level is 0; stopping here also keeps
  // 110 - v from overflowing.
  if (v < -990) {
    return 0;
  }
  // Worked examples, with integer division truncating each step. For 80: d is 150, q is 1100/30 =
  // 36, r is 2*36*36/150 = 17. For 50: d is 100, q is 1100/60 = 18, r is 648/100 = 6.
  const std::int64_t d = v < 60 ? 100 : 150;
  const std::int64_t q = 1100 / (110 - v);
  const std::int64_t r = (2 * q * q) / d;
  // The clamp caps the steep end of the curve: 100 gives q = 110 and r = 161, which is returned as
  // 100.
  return static_cast<int>(std::clamp<std::int64_t>(r, 0, 100));
}

helpers::Time SensDataExportInterval::StartTimeUTC(helpers::Time now) const {
  using std::chrono::days;
  if (Text == "All logs") {
    return helpers::kZeroTime;
  }
  // Local midnight of now's calendar date; `wall` is the local clock reading, counted
  // like UTC.
  const helpers::Zone zone = helpers::LocalZone();
  // Example in a zone 5 hours behind UTC: now at 03:00 UTC on 10 March gives wall 22:00 on 9
  // March, date 9 March, and midnight 05:00 UTC.
  const std::chrono::sys_seconds wall{
      std::chrono::floor<std::chrono::seconds>(now).time_since_epoch() + zone.Lookup(now).offset};
  const std::chrono::sys_days date = std::chrono::floor<days>(wall);
  const helpers::Time midnight = zone.FromWallClock(date.time_since_epoch());

  static constexpr std::pair<std::string_view, int> kSpans[] = {
      {"Today", 0},       {"Today and Yesterday", 1}, {"Last Week", 7},       {"Last 2 Weeks", 14},
      {"Last Month", 31}, {"Last 2 Months", 62},      {"Last 6 Months", 183},
  };
  for (const auto& [text, back] : kSpans) {
    if (Text == text) {
      // Each day is 24 hours of elapsed time, so across a daylight-saving change the start lands
      // an hour away from local midnight.
      return midnight - days(back);
    }
  }
  if (Text == "Last Year") {
    // The year back holds a 29 February when the current year is a leap year from March
    // on, or the previous one was in January and February.
    const std::chrono::year_month_day ymd{date};
    const std::chrono::year y =
        ymd.month() >= std::chrono::March ? ymd.year() : ymd.year() - std::chrono::years(1);
    return midnight - days(y.is_leap() ? 366 : 365);
  }
  // Unknown texts, such as "Yesterday" or "today", give today's local midnight.
  return midnight;
}

}  // namespace tpmenu
