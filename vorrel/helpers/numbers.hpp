// Whole numbers read from text as Go's strconv reads them, with its error texts:
//   strconv.Atoi: parsing "abc": invalid syntax
//   strconv.ParseInt: parsing "0x8000000000000000": value out of range
// The failure kind is recognisable by identity: Is(err, ErrSyntax), Is(err, ErrRange).
#pragma once

#include <cstdint>
#include <string_view>

#include "vorrel/helpers/errors.hpp"

namespace helpers {

extern const Error ErrSyntax;  // "invalid syntax"
extern const Error ErrRange;   // "value out of range"

// Base 2 to 36, or 0 for the base given by the prefix ("0x", "0o", "0b", "0", else
// decimal; only then may underscores separate digits). bitSize 0 means 64.
Result<std::uint64_t> ParseUint(std::string_view text, int base, int bitSize);
// As ParseUint, after an optional "+" or "-".
Result<std::int64_t> ParseInt(std::string_view text, int base, int bitSize);
// ParseInt(text, 10, 64), reported as Atoi.
Result<std::int64_t> Atoi(std::string_view text);

}  // namespace helpers
