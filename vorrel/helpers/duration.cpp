/*
 * Formats and parses nanosecond durations as text. FormatDuration writes into a fixed buffer from
 * its end backwards, with fmtFrac and fmtInt producing the digits. ParseDuration walks the text
 * one number and unit at a time, reading digits with leadingInt and leadingFraction and scaling by
 * an entry of kUnits. It adds magnitudes as unsigned values up to 2^63, so the most negative count
 * still fits, and applies the sign only at the end.
 */
#include "vorrel/helpers/duration.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include "vorrel/helpers/text.hpp"

namespace helpers {

namespace {

// Writes the fraction of v / 10^prec (".12345") into the tail of buf ending at w, without
// trailing zeros and without the point when the fraction is zero; returns the new start
// and v / 10^prec.
std::pair<std::size_t, std::uint64_t> fmtFrac(char* buf, std::size_t w, std::uint64_t v, int prec) {
  // Printing starts at the first nonzero digit from the right, which drops trailing zeros but
  // keeps inner ones; v = 1500000 with prec 6 writes ".5" and returns 1.
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    const auto digit = static_cast<char>(v % 10);
    print = print || digit != 0;
    if (print) {
      buf[--w] = static_cast<char>('0' + digit);
    }
    v /= 10;
  }
  if (print) {
    buf[--w] = '.';
  }
  return {w, v};
}

std::size_t fmtInt(char* buf, std::size_t w, std::uint64_t v) {
  // The loop below writes nothing for zero, so the digit is written here.
  if (v == 0) {
    buf[--w] = '0';
    return w;
  }
  while (v > 0) {
    buf[--w] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return w;
}

}  // namespace

std::string FormatDuration(Duration d) {
  // The longest text, "-2562047h47m16.854775808s" for the most negative count, is 25 bytes, so 40
  // is enough.
  std::array<char, 40> arr{};
  char* buf = arr.data();
  std::size_t w = arr.size();
  const std::int64_t count = d.count();
  const bool neg = count < 0;
  // The negation is done in unsigned arithmetic, so the most negative count becomes 2^63 instead
  // of overflowing.
  std::uint64_t u =
      neg ? (~static_cast<std::uint64_t>(count) + 1) : static_cast<std::uint64_t>(count);

  constexpr std::uint64_t kMicro = 1'000;
  constexpr std::uint64_t kMilli = 1'000'000;
  constexpr std::uint64_t kSecond = 1'000'000'000;

  // Below a second the unit sets how many digits go after the point; 1500 ns takes the micro
  // branch with prec 3 and gives "1.5µs".
  if (u < kSecond) {
    int prec = 0;
    buf[--w] = 's';
    if (u == 0) {
      buf[--w] = '0';
      return std::string(buf + w, arr.size() - w);
    }
    if (u < kMicro) {
      prec = 0;
      buf[--w] = 'n';
    } else if (u < kMilli) {
      prec = 3;
      // U+00B5 MICRO SIGN in UTF-8.
      buf[--w] = '\xB5';
      buf[--w] = '\xC2';
    } else {
      prec = 6;
      buf[--w] = 'm';
    }
    std::tie(w, u) = fmtFrac(buf, w, u, prec);
    w = fmtInt(buf, w, u);
  } else {
    // For example 3723.5 s: fmtFrac writes ".5" and leaves 3723, giving 3 s, then 62 minutes
    // becomes 2 m, then 1 h, so "1h2m3.5s"; 60 s gives "1m0s".
    buf[--w] = 's';
    std::tie(w, u) = fmtFrac(buf, w, u, 9);
    w = fmtInt(buf, w, u % 60);
    u /= 60;
    if (u > 0) {
      buf[--w] = 'm';
      w = fmtInt(buf, w, u % 60);
      u /= 60;
      if (u > 0) {
        buf[--w] = 'h';
        w = fmtInt(buf, w, u);
      }
    }
  }
  if (neg) {
    buf[--w] = '-';
  }
  return std::string(buf + w, arr.size() - w);
}

namespace {

struct Unit {
  std::string_view name;
  std::uint64_t nanos;
};

// Units are matched by exact text; "us" and both micro spellings all stand for 1000 ns.
constexpr std::array<Unit, 8> kUnits{{
    {"ns", 1},
    {"us", 1'000},
    {"\xC2\xB5s", 1'000},  // U+00B5 MICRO SIGN
    {"\xCE\xBCs", 1'000},  // U+03BC GREEK SMALL LETTER MU
    {"ms", 1'000'000},
    {"s", 1'000'000'000},
    {"m", 60'000'000'000},
    {"h", 3'600'000'000'000},
}};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Leading decimal integer of s; false on overflow past 2^63.
bool leadingInt(std::string_view& s, std::uint64_t& x) {
  std::size_t i = 0;
  x = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    // Checking before the multiply keeps x * 10 from passing 2^63; the check after the add catches
    // the last digit. Exactly 2^63 is accepted so the magnitude of the most negative count can be
    // read.
    if (x > (std::uint64_t{1} << 63) / 10) {
      return false;
    }
    x = x * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (x > (std::uint64_t{1} << 63)) {
      return false;
    }
  }
  s.remove_prefix(i);
  return true;
}

// Leading fraction digits: x is the value scaled by scale (a power of ten); digits beyond
// what fits are dropped.
void leadingFraction(std::string_view& s, std::uint64_t& x, double& scale) {
  std::size_t i = 0;
  x = 0;
  scale = 1;
  bool overflow = false;
  // Digits past what fits are still consumed but not added, and scale counts only the kept digits;
  // ".25" gives x = 25 with scale 100.
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (overflow) {
      continue;
    }
    if (x > (std::uint64_t{1} << 63) / 10) {
      overflow = true;
      continue;
    }
    const std::uint64_t y = x * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (y > (std::uint64_t{1} << 63)) {
      overflow = true;
      continue;
    }
    x = y;
    scale *= 10;
  }
  s.remove_prefix(i);
}

}  // namespace

Result<Duration> ParseDuration(std::string_view text) {
  // orig keeps the whole text, sign included, for the error messages.
  const std::string_view orig = text;
  auto invalid = [&] { return Fail(Error::New("time: invalid duration " + QuoteASCII(orig))); };
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Only "0", with or without a sign, may stand without a unit.
  if (s == "0") {
    return Duration{0};
  }
  if (s.empty()) {
    return invalid();
  }
  std::uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || isDigit(s[0]))) {
      return invalid();
    }
    std::uint64_t v = 0;
    std::size_t before = s.size();
    if (!leadingInt(s, v)) {
      return invalid();
    }
    // pre and post record digits before and after the point, so "1.s" and ".5s" are accepted while
    // ".s" is not.
    const bool pre = before != s.size();
    std::uint64_t f = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      before = s.size();
      leadingFraction(s, f, scale);
      post = before != s.size();
    }
    if (!pre && !post) {
      return invalid();
    }
    // A unit runs up to the next digit or point, so "1h30m" splits into "h" and then "30m".
    std::size_t i = 0;
    while (i < s.size() && s[i] != '.' && !isDigit(s[i])) {
      ++i;
    }
    if (i == 0) {
      return Fail(Error::New("time: missing unit in duration " + QuoteASCII(orig)));
    }
    const std::string_view u = s.substr(0, i);
    s.remove_prefix(i);
    const Unit* unit = nullptr;
    // The loop does not break; the names are distinct, so at most one matches.
    for (const Unit& candidate : kUnits) {
      if (candidate.name == u) {
        unit = &candidate;
      }
    }
    if (unit == nullptr) {
      return Fail(
          Error::New("time: unknown unit " + QuoteASCII(u) + " in duration " + QuoteASCII(orig)));
    }
    // For "2562048h": 2^63 / 3600000000000 is 2562047, which is less than 2562048, so the text is
    // refused before the multiply could overflow.
    if (v > (std::uint64_t{1} << 63) / unit->nanos) {
      return invalid();
    }
    v *= unit->nanos;
    if (f > 0) {
      // The fraction is scaled in double and truncated; "1.5h" gives f = 5 and scale = 10, so 5 ×
      // 3.6e12 / 10 = 1.8e12 ns is added.
      v += static_cast<std::uint64_t>(static_cast<double>(f) *
                                      (static_cast<double>(unit->nanos) / scale));
      if (v > (std::uint64_t{1} << 63)) {
        return invalid();
      }
    }
    // Both terms are at most 2^63: checked before adding, so the sum cannot wrap.
    if (v > (std::uint64_t{1} << 63) - total) {
      return invalid();
    }
    total += v;
  }
  if (neg) {
    // A total of exactly 2^63 wraps to the most negative count here, which is why negatives accept
    // one more than positives.
    return Duration{static_cast<std::int64_t>(~total + 1)};
  }
  // A positive total stops at 2^63 − 1, so "9223372036854775808ns" is refused while
  // "-9223372036854775808ns" parses.
  if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return invalid();
  }
  return Duration{static_cast<std::int64_t>(total)};
}

}  // namespace helpers
