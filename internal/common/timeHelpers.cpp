#include "internal/common/timeHelpers.hpp"

#include <cstdint>

#include "vorrel/helpers/saturating.hpp"

namespace common {

namespace {

using Int128 = __int128;

// Nanoseconds from 0001-01-01 00:00:00 UTC to the Unix epoch. helpers::Time cannot hold
// year 1 itself, so the count from there is done in 128 bits.
constexpr Int128 kYear1ToUnixNanos = Int128{62'135'596'800} * 1'000'000'000;

}  // namespace

helpers::Time TruncateToPeriod(helpers::Time t, helpers::Duration period) {
  if (period <= helpers::Duration::zero()) {
    return t;
  }
  const Int128 nanos = t.time_since_epoch().count();
  Int128 rest = (nanos + kYear1ToUnixNanos) % period.count();
  if (rest < 0) {
    rest += period.count();
  }
  // 0 <= rest < period: it fits a Duration; only t - rest may fall below the earliest time.
  return helpers::SaturatingSub(t, helpers::Duration{static_cast<std::int64_t>(rest)});
}

bool CheckPeriodicBoundary(helpers::Time now, helpers::Duration period, helpers::Time& last,
                           helpers::Time& next) {
  const bool wentBack = !(now > last);
  if (!wentBack && !(now > next)) {
    return false;
  }
  last = TruncateToPeriod(now, period);
  next = helpers::SaturatingAdd(last, period);
  return !wentBack;
}

helpers::Time NextPeriodBoundary(helpers::Time t, helpers::Duration period) {
  return helpers::SaturatingAdd(TruncateToPeriod(t, period), period);
}

PeriodicTimeoutCheck CheckWallClockPeriodicTimeout(helpers::Duration period, helpers::Time& last,
                                                   helpers::Time& next,
                                                   const platform::Clock& clock) {
  const helpers::Time now = clock.Now();
  return {now, CheckPeriodicBoundary(now, period, last, next)};
}

int CurrentTimeZoneOffset(const platform::Clock& clock) {
  return static_cast<int>(helpers::LocalZone().Lookup(clock.Now()).offset.count());
}

std::string CSVTime(helpers::Time t, const std::optional<helpers::Zone>& zone) {
  return helpers::FormatTime(t, helpers::kDateTime, zone ? *zone : helpers::Zone::UTC());
}

}  // namespace common
