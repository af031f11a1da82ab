// The system time zone: read and changed with the system tool "timedatectl", listed for
// the time-zone selection. Changing it also switches the application's own local zone at
// once, so every later local-time text uses the new zone without a restart.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/timezone/timezone.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/commandRunner.hpp"
#include "vorrel/helpers/errors.hpp"

namespace timedatectl {

// The "show" output did not hold exactly one "Timezone=" line.
extern const helpers::Error ErrUnexpectedShowResponse;  // "unexpected timezone show response"

// How long one run of the tool may take. Longer than the tool's own bus time-out, so that
// its error is seen first; a hung tool is killed rather than waited for.
inline constexpr std::chrono::seconds kCommandTimeout{30};

// A plain value: copies share only the command runner and the clock.
class TimeDateControl {
 public:
  explicit TimeDateControl(platform::CommandRunner& commander = platform::DefaultRunner(),
                           const platform::Clock& clock = platform::DefaultClock());

  // Sets the system zone and then the application's local zone. The name must be one of
  // the zones the tool lists; otherwise nothing is run. Errors:
  //   timedatectl list-timezones returned: <cause>
  //   timezone: unknown time zone name "<name>"
  //   timedatectl set-timezone returned: <cause>
  //   timezone: unable to load location: <name>: <cause>
  // On any error the local zone is left as it was.
  helpers::Error SetTimezone(std::string_view name) const;

  // The system zone's name from the tool's "show" output. Errors:
  //   timedatectl show returned: <cause>
  //   unexpected timezone show response
  helpers::Result<std::string> CurrentTimeZoneName() const;

  // The system zone with its abbreviation and offset at this moment (Location left
  // empty). Errors: those of CurrentTimeZoneName, and
  //   CurrentTimeZone.LoadLocation err: <cause>
  helpers::Result<domain::timezone::Timezone> CurrentTimeZone() const;

  // The listed zones, in the tool's order, whose name or "<abbreviation> <+hh:mm>" contains
  // the filter (ignoring case), or whose short offset ("+5:30", hour on a 12-hour clock)
  // contains it; every loadable zone for an empty filter. Zones that cannot be loaded are
  // left out; when the tool fails the list is empty.
  std::vector<domain::timezone::Timezone> FilteredTimeZoneList(std::string_view filter) const;

  // The names the tool lists, in its order (blank lines skipped). Errors:
  //   timedatectl list-timezones returned: <cause>
  helpers::Result<std::vector<std::string>> TimezoneNames() const;

 private:
  platform::CommandResult run(std::vector<std::string> argv) const;

  platform::CommandRunner* commander_;
  const platform::Clock* clock_;
};

}  // namespace timedatectl
