// Wall-clock instants, time zones and the Go-style time layouts.
//
// A layout is written as the moment 15:04:05 on Monday 2 January 2006 in the zone UTC-07:00
// ("MST") would be shown in it: "2006-01-02T15:04:05Z07:00", "2006-01-02 15:04:05",
// "03:04 pm", "20060102-1504", "15:04", "Jan 2/06". Month and day names are English
// whatever the process locale.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "vorrel/helpers/errors.hpp"

namespace date {
class time_zone;
}

namespace helpers {

// An instant of wall-clock time, nanoseconds since 1970-01-01 00:00:00 UTC.
using Time = std::chrono::sys_time<std::chrono::nanoseconds>;

// The zero time, used as "not set" (no pending step, no lower bound, no stop time yet).
inline constexpr Time kZeroTime{};
constexpr bool IsZero(Time t) {
  return t == kZeroTime;
}

// A time zone: a zone of the system's time-zone database, or a fixed offset.
class Zone {
 public:
  Zone();  // UTC

  static Zone UTC();
  static Zone Fixed(std::string name, std::chrono::seconds offset);
  // A zone of the system database by name ("Pacific/Auckland"); "" and "UTC" give UTC.
  // Error: "unknown time zone <name>".
  static Result<Zone> Load(std::string_view name);
  // The zone this machine is configured for; UTC when that cannot be found.
  static Zone System();

  const std::string& Name() const { return name_; }

  struct Info {
    std::chrono::seconds offset{0};  // east of UTC
    std::string abbrev;
  };
  Info Lookup(Time t) const;

  // The instant at which the clocks of this zone show the given wall time (seconds since
  // 1970-01-01 00:00:00 of that wall clock). In a gap or an overlap the earlier reading
  // of the offset is used.
  Time FromWallClock(std::chrono::seconds wall) const;

  friend bool operator==(const Zone& a, const Zone& b) {
    return a.tz_ == b.tz_ && a.name_ == b.name_ && a.fixedOffset_ == b.fixedOffset_;
  }

 private:
  const date::time_zone* tz_ = nullptr;  // null: fixed offset
  std::string name_ = "UTC";
  std::chrono::seconds fixedOffset_{0};
};

// The application-wide local zone. Every local-time text and the log time stamps use it;
// the time-zone control swaps it atomically. The process environment (TZ) is never
// touched. Until it is set it is Zone::System().
Zone LocalZone();
void SetLocalZone(Zone zone);

// Go time layouts.
inline constexpr std::string_view kRFC3339 = "2006-01-02T15:04:05Z07:00";
inline constexpr std::string_view kDateTime = "2006-01-02 15:04:05";

// The instant shown in the given zone.
std::string FormatTime(Time t, std::string_view layout, const Zone& zone);
// The instant shown in the application's local zone.
std::string FormatLocal(Time t, std::string_view layout);
// Go's default text of an instant: "2006-01-02 15:04:05.999999999 -0700 MST".
std::string TimeText(Time t, const Zone& zone);

// Reads a text written in the given layout. Fields without a zone in the layout are wall
// time in `zone`; missing date fields read as 1 January 1970. Errors read like Go's:
//   parsing time "2024-13-01" as "2006-01-02": cannot parse ... / month out of range
Result<Time> ParseTime(std::string_view layout, std::string_view text, const Zone& zone);

}  // namespace helpers
