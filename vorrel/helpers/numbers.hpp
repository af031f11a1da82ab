// Whole numbers read from text as Go's strconv reads them, with its error texts:
//   strconv.Atoi: parsing "abc": invalid syntax
//   strconv.ParseInt: parsing "0x8000000000000000": value out of range
// The failure kind is recognisable by identity: Is(err, ErrSyntax), Is(err, ErrRange).
#pragma once

#include <cstdint>
#include <optional>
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

// A float at the given precision (32 or 64): an optional sign, decimal digits with an
// optional point and exponent ("0.05", "-.5", "1e3"), or "inf"/"infinity" (with a sign)
// and "nan", in any case; nothing may follow. Too large for the type: ErrRange; too small:
// zero. Hexadecimal forms and digit separators are not accepted.
//   strconv.ParseFloat: parsing "x": invalid syntax
Result<double> ParseFloat(std::string_view text, int bitSize);
Result<float> ParseFloat32(std::string_view text);

// The value of one hexadecimal digit ("0"-"9", "a"-"f", "A"-"F"); none for any other byte.
std::optional<int> HexDigit(char c);

}  // namespace helpers
