// K-sortable unique identifiers for the sensor-log rows.
//
// A KSUID is 20 bytes: a 4-byte big-endian count of seconds since the KSUID epoch
// (1,400,000,000 Unix seconds, 13 May 2014) followed by 16 random bytes. Its text is the
// 160-bit big-endian number in base 62 ("0-9A-Za-z"), zero-padded to 27 characters, so the
// text order of two identifiers is their byte order and, to the second, their time order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace halStorage {

// Unix seconds of the KSUID epoch.
inline constexpr std::int64_t kKsuidEpoch = 1'400'000'000;
inline constexpr std::size_t kKsuidSize = 20;        // bytes
inline constexpr std::size_t kKsuidTextLength = 27;  // characters

using KsuidBytes = std::array<std::uint8_t, kKsuidSize>;

// Fills the span with random bytes; an error when the source cannot.
using RandomSource = std::function<helpers::Error(std::span<std::uint8_t> out)>;

// The kernel's random source (getrandom(2), waiting for the pool at boot). Error:
// "reading random bytes: <errno text>".
helpers::Error SystemRandom(std::span<std::uint8_t> out);

// The seconds since the KSUID epoch of t; times before the epoch give 0 and times after
// the last representable second (year 2150) give 0xFFFFFFFF.
std::uint32_t KsuidTimestamp(helpers::Time t);

// The 27-character text of the bytes.
std::string EncodeKsuid(const KsuidBytes& raw);

// The bytes of a 27-character text. Errors: "invalid ksuid length <n>", "invalid ksuid
// character <quoted>", "ksuid out of range" (above the 160-bit maximum
// "aWgEPTl1tmebfsQzFP4bxwgy80V").
helpers::Result<KsuidBytes> DecodeKsuid(std::string_view text);

// A new identifier for time t: its timestamp and 16 bytes from the random source (the
// system's when none is given). Fails only when the random source fails.
helpers::Result<std::string> NewKsuid(helpers::Time t, const RandomSource& random = {});

}  // namespace halStorage
