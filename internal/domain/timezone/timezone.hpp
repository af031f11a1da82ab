// A time zone as the time-zone settings list and apply it.
//
// The C library declares a global variable named timezone (<time.h>), so this package's
// namespace cannot sit at global scope; it is domain::timezone.
#pragma once

#include <string>
#include <string_view>

#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace domain::timezone {

struct Timezone {
  std::string Name{};          // the zone's name as the time-zone tool lists it
  std::string Zone{};          // the zone's abbreviation
  helpers::Duration Offset{};  // offset from UTC
  helpers::Zone Location{};    // the loaded zone

  friend bool operator==(const Timezone&, const Timezone&) = default;
};

// The offset as a signed clock time: "-" for a negative offset, "+" otherwise, then the
// wall time that the absolute offset after midnight UTC shows in the given time layout.
// FormatOffset(5h30min, "15:04") is "+05:30", FormatOffset(-3h, "15:04") is "-03:00".
std::string FormatOffset(helpers::Duration offset, std::string_view layout);

}  // namespace domain::timezone
