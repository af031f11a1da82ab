// Durations in the text form the logs, dumps and configuration files use:
// "1m0s", "2h45m0s", "100ms", "1.5s", "1.5µs", "0s".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "vorrel/helpers/errors.hpp"

namespace helpers {

using Duration = std::chrono::nanoseconds;

// The text of a duration: hours, minutes and seconds with a decimal fraction for a second
// or more ("72h3m0.5s"); below a second the largest of ms, µs, ns that keeps a leading
// digit ("100ms", "1.5µs", "7ns"); "0s" for zero.
std::string FormatDuration(Duration d);

// Parses a signed sequence of decimal numbers, each with an optional fraction and a unit
// suffix: "300ms", "-1.5h", "2h45m". Units: "ns", "us" (or "µs", "μs"), "ms", "s", "m",
// "h". A lone "0" is allowed. A text whose value does not fit a signed 64-bit count of
// nanoseconds ("2562048h", "9223372036854775808ns") is invalid. Errors read like:
//   time: invalid duration "abc"
//   time: missing unit in duration "10"
//   time: unknown unit "d" in duration "3d"
Result<Duration> ParseDuration(std::string_view text);

}  // namespace helpers
