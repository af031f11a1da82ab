#include "vorrel/helpers/numbers.hpp"

#include <string>

#include "vorrel/helpers/text.hpp"

namespace helpers {

const Error ErrSyntax = Error::New("invalid syntax");
const Error ErrRange = Error::New("value out of range");

namespace {

char lower(char c) {
  return static_cast<char>(c | ('x' - 'X'));
}

Error numError(std::string_view fn, std::string_view text, const Error& kind) {
  return MakeError(
      "strconv." + std::string(fn) + ": parsing " + Quote(text) + ": " + kind.Message(), {kind});
}

// Underscores only between digits (a base prefix counts as a digit).
bool underscoreOK(std::string_view s) {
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
  if (s.empty()) {
    return {0, ErrSyntax};
  }
  const std::string_view s0 = s;
  const bool base0 = base == 0;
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
  const std::uint64_t cutoff = UINT64_MAX / ubase + 1;
  const std::uint64_t maxVal = bitSize == 64 ? UINT64_MAX : (std::uint64_t{1} << bitSize) - 1;
  bool underscores = false;
  std::uint64_t n = 0;
  for (const char c : s) {
    std::uint64_t d = 0;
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
      return {maxVal, ErrRange};
    }
    n *= ubase;
    const std::uint64_t n1 = n + d;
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
  if (p.kind && p.kind != ErrRange) {
    return Fail(numError(fn, s0, p.kind));
  }
  if (bitSize == 0) {
    bitSize = 64;
  }
  const std::uint64_t cutoff = std::uint64_t{1} << (bitSize - 1);
  if ((!neg && p.value >= cutoff) || (neg && p.value > cutoff)) {
    return Fail(numError(fn, s0, ErrRange));
  }
  return neg ? static_cast<std::int64_t>(~p.value + 1) : static_cast<std::int64_t>(p.value);
}

}  // namespace

Result<std::uint64_t> ParseUint(std::string_view text, int base, int bitSize) {
  const Parsed p = parseUint(text, base, bitSize);
  if (p.kind) {
    return Fail(numError("ParseUint", text, p.kind));
  }
  return p.value;
}

Result<std::int64_t> ParseInt(std::string_view text, int base, int bitSize) {
  return parseInt("ParseInt", text, base, bitSize);
}

Result<std::int64_t> Atoi(std::string_view text) {
  return parseInt("Atoi", text, 10, 0);
}

}  // namespace helpers
