// Wall-clock helpers: the periodic boundary check of the logging schedule, the local
// zone's offset and the time text of the CSV export.
#pragma once

#include <optional>
#include <string>

#include "internal/platform/clock.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace common {

// What CheckWallClockPeriodicTimeout saw.
struct PeriodicTimeoutCheck {
  helpers::Time now;     // the wall-clock time of the check
  bool crossed = false;  // a boundary was crossed since the last one
};

// Checks the wall clock against a pair of period boundaries owned by the caller:
// - now not after `last` (the clock went back): both boundaries move to the period that
//   holds now; no crossing;
// - now after `next`: the same, and a crossing;
// - otherwise nothing changes.
// Boundaries are whole multiples of the period counted from 0001-01-01 00:00:00 UTC, so
// periods that divide a day fall on UTC clock boundaries (15 minutes: :00, :15, :30,
// :45). A period of zero or less does not round. Starting from zero times, the first call
// reports a crossing. Only wall time is used, so a change of the system clock counts at
// once.
PeriodicTimeoutCheck CheckWallClockPeriodicTimeout(
    helpers::Duration period, helpers::Time& last, helpers::Time& next,
    const platform::Clock& clock = platform::DefaultClock());

// The same check at a given time; true on a crossing.
bool CheckPeriodicBoundary(helpers::Time now, helpers::Duration period, helpers::Time& last,
                           helpers::Time& next);

// t rounded down to a whole number of periods counted from 0001-01-01 00:00:00 UTC; t itself
// for a period of zero or less. Results beyond the range of helpers::Time saturate.
helpers::Time TruncateToPeriod(helpers::Time t, helpers::Duration period);
// The boundary that ends the period holding t (TruncateToPeriod + period, saturating).
helpers::Time NextPeriodBoundary(helpers::Time t, helpers::Duration period);

// The application's local zone's offset at this moment, in seconds east of UTC.
int CurrentTimeZoneOffset(const platform::Clock& clock = platform::DefaultClock());

// The instant as "2006-01-02 15:04:05" in the given zone. Without one it is shown as it is
// held, in UTC (the database's times are UTC; the export's local column is the UTC time
// shifted by the stored offset).
std::string CSVTime(helpers::Time t, const std::optional<helpers::Zone>& zone = std::nullopt);

}  // namespace common
