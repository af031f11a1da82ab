// Texts the sensor screens share: a reading in a fixed number of decimals, whether a channel
// is still waiting for its first reading, and the value shown while it waits.
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "vorrel/helpers/errors.hpp"

namespace screens {

// The most decimals a reading is shown with; a channel asking for more gets this many.
inline constexpr int kMaxDecimals = 9;

// The value in fixed notation with exactly `decimals` digits after the point, as "%.Nf"
// writes it ("12.3" for 12.345 with 1, "-0.00"). A negative count gives none, a count
// above kMaxDecimals gives kMaxDecimals. Not-a-number is "NaN", the infinities "+Inf" and
// "-Inf" (the system's float texts). The number format of the user is not applied.
std::string FixedText(double value, int decimals);

// Three middle dots (U+00B7): the value of a channel still waiting for its first reading.
inline constexpr std::string_view kWaitingValue = "\u00B7\u00B7\u00B7";

// True when the channel error is (or wraps) the sensor manager's "No values from head
// yet": the channel is connected but has had no reading yet.
bool WaitingForFirstReading(const helpers::Error& err);

}  // namespace screens
