/*
 * Parses numbers in the manner and wording of Go's strconv. parseUint accumulates digits,
 * detecting a base prefix and checking overflow, and returns a value with an error kind. parseInt
 * adds the sign and the signed range on top. The public wrappers turn a kind into a "strconv.<fn>:
 * parsing <text>: <kind>" error that also hands the kind to MakeError. parseFloatAt handles sign,
 * infinities and NaN before from_chars, and uses leadingExponent to tell overflow from underflow.
 */
#include "vorrel/helpers/numbers.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <string>

#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace helpers {

const Error ErrSyntax = Error::New("invalid syntax");
const Error ErrRange = Error::New("value out of range");

namespace {

char lower(char c) {
  // Setting bit 0x20 lowercases ASCII letters ('X' 0x58 becomes 'x' 0x78) and leaves digits as
  // they are, while '_' becomes 0x7F and so never passes for a letter.
  return static_cast<char>(c | ('x' - 'X'));
}

Error numError(std::string_view fn, std::string_view text, const Error& kind) {
  return MakeError(
      "strconv." + std::string(fn) + ": parsing " + Quote(text) + ": " + kind.Message(), {kind});
}

// Underscores only between digits (a base prefix counts as a digit).
bool underscoreOK(std::string_view s) {
  // saw holds the class of the last character: '^' start, '0' digit, '_' underscore, '!' other.
  // "1_000" passes; "_1", "1__2" and "1_" fail.
  char saw = '^';
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    s.remove_prefix(1);
  }
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if ((s[i] >= '0' && s[i] <= '9') || (hex && lower(s[i]) >= 'a' && lower(s[i]) <= 'f')) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') {
        return false;
      }
      saw = '_';
      continue;
    }
    if (saw == '_') {
      return false;
    }
    saw = '!';
  }
  return saw != '_';
}

struct Parsed {
  std::uint64_t value = 0;
  Error kind;  // ErrSyntax, ErrRange, or a base/bit-size error
};

Parsed parseUint(std::string_view s, int base, int bitSize) {
  // An empty text is a syntax error with value zero.
  if (s.empty()) {
    return {0, ErrSyntax};
  }
  const std::string_view s0 = s;
  const bool base0 = base == 0;
  // Base 0 detects the base: a prefix needs at least three characters, so "0x" alone reads as
  // octal "x" and fails, "017" is 15, and "0" leaves no digits and gives zero.
  if (base == 0) {
    base = 10;
    if (s[0] == '0') {
      if (s.size() >= 3 && lower(s[1]) == 'b') {
        base = 2;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && lower(s[1]) == 'o') {
        base = 8;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && lower(s[1]) == 'x') {
        base = 16;
        s.remove_prefix(2);
      } else {
        base = 8;
        s.remove_prefix(1);
      }
    }
  } else if (base < 2 || base > 36) {
    return {0, Error::New("invalid base " + std::to_string(base))};
  }
  if (bitSize == 0) {
    bitSize = 64;
  } else if (bitSize < 0 || bitSize > 64) {
    return {0, Error::New("invalid bit size " + std::to_string(bitSize))};
  }
  const auto ubase = static_cast<std::uint64_t>(base);
  // If n has reached this cutoff, n * base no longer fits in 64 bits; for base 10 it is
  // 1844674407370955162.
  const std::uint64_t cutoff = UINT64_MAX / ubase + 1;
  // For bitSize 32 maxVal is 4294967295.
  const std::uint64_t maxVal = bitSize == 64 ? UINT64_MAX : (std::uint64_t{1} << bitSize) - 1;
  bool underscores = false;
  std::uint64_t n = 0;
  for (const char c : s) {
    std::uint64_t d = 0;
    // Underscores are skipped only in base 0; where they stand is checked against the whole text
    // after the digits.
    if (c == '_' && base0) {
      underscores = true;
      continue;
    }
    if (c >= '0' && c <= '9') {
      d = static_cast<std::uint64_t>(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      d = static_cast<std::uint64_t>(lower(c) - 'a' + 10);
    } else {
      return {0, ErrSyntax};
    }
    if (d >= ubase) {
      return {0, ErrSyntax};
    }
    if (n >= cutoff) {
      // A range error carries maxVal as the value, as strconv does.
      return {maxVal, ErrRange};
    }
    n *= ubase;
    const std::uint64_t n1 = n + d;
    // n1 < n catches a wrap in the addition.
    if (n1 < n || n1 > maxVal) {
      return {maxVal, ErrRange};
    }
    n = n1;
  }
  if (underscores && !underscoreOK(s0)) {
    return {0, ErrSyntax};
  }
  return {n, {}};
}

Result<std::int64_t> parseInt(std::string_view fn, std::string_view s, int base, int bitSize) {
  if (s.empty()) {
    return Fail(numError(fn, s, ErrSyntax));
  }
  const std::string_view s0 = s;
  bool neg = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  const Parsed p = parseUint(s, base, bitSize);
  // A range error from the magnitude is not reported yet: its value is maxVal, and the signed
  // check below reports the range instead.
  if (p.kind && p.kind != ErrRange) {
    return Fail(numError(fn, s0, p.kind));
  }
  if (bitSize == 0) {
    bitSize = 64;
  }
  // For 32 bits the cutoff is 2147483648: a positive value must stay below it, a negative one may
  // equal it.
  const std::uint64_t cutoff = std::uint64_t{1} << (bitSize - 1);
  if ((!neg && p.value >= cutoff) || (neg && p.value > cutoff)) {
    return Fail(numError(fn, s0, ErrRange));
  }
  // ~v + 1 negates in unsigned arithmetic, so a magnitude of 2^63 becomes the smallest int64
  // without a signed overflow.
  return neg ? static_cast<std::int64_t>(~p.value + 1) : static_cast<std::int64_t>(p.value);
}

Error floatError(std::string_view text, const Error& kind) {
  return MakeError("strconv.ParseFloat: parsing " + Quote(text) + ": " + kind.Message(), {kind});
}

// The power of ten of the leading non-zero digit of a well-formed unsigned decimal number
// ("123" 2, "0.05e1" -1); the exponent saturates far beyond any float's range. 0 for zero.
long long leadingExponent(std::string_view s) {
  constexpr long long kLimit = 1'000'000'000;
  // "0.05e1": the mantissa "0.05" has its point at 1 and its first non-zero digit at 3, giving -2;
  // the exponent adds 1, so -1.
  const std::size_t expAt = std::min(s.find_first_of("eE"), s.size());
  const std::string_view mantissa = s.substr(0, expAt);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) {
    return 0;
  }
  const long long lead = first < point ? static_cast<long long>(point - first - 1)
                                       : -static_cast<long long>(first - point);
  std::string_view e = s.substr(expAt);
  if (e.empty()) {
    return lead;
  }
  e.remove_prefix(1);
  const bool negative = !e.empty() && e[0] == '-';
  if (!e.empty() && (e[0] == '-' || e[0] == '+')) {
    e.remove_prefix(1);
  }
  long long exp = 0;
  for (const char c : e) {
    // Saturating at kLimit keeps a long run of exponent digits from overflowing.
    exp = std::min(exp * 10 + (c - '0'), kLimit);
  }
  return lead + (negative ? -exp : exp);
}

// A 32-bit float read as the configuration's other numbers are: an optional sign, decimal
// digits with an optional point and an optional exponent ("0.05", "-.5", "1e3", "2E-2"),
// or "inf"/"infinity" with an optional sign and "nan", in any case. Nothing else may
// follow. A value too large for the type fails with the range error; one too small reads
// as zero. Hexadecimal forms and digit separators are not accepted.
Result<double> parseFloatAt(std::string_view text, int bitSize) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (EqualFold(s, "inf") || EqualFold(s, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  // NaN is accepted only without a sign, because s must be the whole text.
  if (s.size() == text.size() && EqualFold(s, "nan")) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  // from_chars takes no sign of its own here and reads "inf"/"nan" itself: only a digit or
  // a point may start the number.
  if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.')) {
    return Fail(floatError(text, ErrSyntax));
  }
  const char* const end = s.data() + s.size();
  double value = 0;
  std::from_chars_result res{};
  // A 32-bit read goes through float, so its rounding and range are float's own: "1e39" is out of
  // range here but not for 64 bits.
  if (bitSize == 32) {
    float f = 0;
    res = std::from_chars(s.data(), end, f, std::chars_format::general);
    value = f;
  } else {
    res = std::from_chars(s.data(), end, value, std::chars_format::general);
  }
  // Trailing characters such as "1.5x" are a syntax error.
  if (res.ec == std::errc::invalid_argument || res.ptr != end) {
    return Fail(floatError(text, ErrSyntax));
  }
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars gives no direction for out_of_range: a leading power of at least zero means
    // overflow, and a negative one means underflow, as in "1e-400".
    if (leadingExponent(s) >= 0) {
      return Fail(floatError(text, ErrRange));
    }
    value = 0;  // below the smallest value: zero, as the conversion rounds it
  }
  // The sign is applied last, so "-1e-400" gives a negative zero.
  return negative ? -value : value;
}

}  // namespace

Result<std::uint64_t> ParseUint(std::string_view text, int base, int bitSize) {
  const Parsed p = parseUint(text, base, bitSize);
  // Every kind fails here, a range error included, with no value returned.
  if (p.kind) {
    return Fail(numError("ParseUint", text, p.kind));
  }
  return p.value;
}

Result<std::int64_t> ParseInt(std::string_view text, int base, int bitSize) {
  return parseInt("ParseInt", text, base, bitSize);
}

Result<std::int64_t> Atoi(std::string_view text) {
  // Base 10 with bitSize 0 reads a 64-bit value and accepts no prefixes or underscores.
  return parseInt("Atoi", text, 10, 0);
}

Result<double> ParseFloat(std::string_view text, int bitSize) {
  // Any bitSize other than 32 reads as 64.
  return parseFloatAt(text, bitSize == 32 ? 32 : 64);
}

Result<float> ParseFloat32(std::string_view text) {
  auto v = parseFloatAt(text, 32);
  if (!v) {
    return Fail(v.error());
  }
  // The value was already rounded through float, so this cast changes nothing.
  return static_cast<float>(*v);
}

std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  // Any character outside 0-9, a-f and A-F gives no value.
  return std::nullopt;
}

}  // namespace helpers
