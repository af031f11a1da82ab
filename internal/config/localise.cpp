// Numbers in the user's format: an option text split around its number, and the number
// rewritten between the plain form and the formats of "dNumberFormat".
#include "internal/config/localise.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorrel/helpers/strings.hpp"

namespace config {

namespace {

// The number formats of "dNumberFormat".
constexpr std::string_view kFormatPlain = "1234.56";
constexpr std::string_view kFormatCommaGroups = "1,234.56";
constexpr std::string_view kFormatCommaDecimal = "1234,56";
constexpr std::string_view kFormatPointGroups = "1.234,56";

// One UTF-8 character at the start of text: its code point and length in bytes (a stray
// byte is a character of its own, U+FFFD).
struct Utf8Char {
  char32_t cp;
  std::size_t len;
};

Utf8Char decodeUtf8(std::string_view text) {
  const auto [cp, len] = helpers::DecodeRune(text);
  return {cp, len};
}

// The first code points of the runs of ten decimal digits (Unicode 15.0 category Nd).
constexpr std::array<char32_t, 68> kDigitZeros{
    0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,
    0xC66,   0xCE6,   0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,
    0x1810,  0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,
    0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066,
    0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0,
    0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x11F50, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8,
    0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E4F0, 0x1E950, 0x1FBF0,
};

bool isDecimalDigit(char32_t cp) {
  if (cp < 0x80) {
    return cp >= '0' && cp <= '9';
  }
  // The last run starting at or below cp.
  const auto it = std::upper_bound(kDigitZeros.begin(), kDigitZeros.end(), cp);
  return it != kDigitZeros.begin() && cp - *(it - 1) < 10;
}

bool isNumericChar(const Utf8Char& c) {
  return isDecimalDigit(c.cp) || c.cp == '.' || c.cp == ',' || c.cp == '-' || c.cp == '+';
}

// The text split into characters (each a whole UTF-8 sequence or one stray byte).
std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto c = decodeUtf8(text);
    out.push_back(text.substr(0, c.len));
    text.remove_prefix(c.len);
  }
  return out;
}

// A text that splits into itself with nothing to rewrite in the plain format: an ASCII
// digit followed by ASCII digits and points only.
bool isPlainNumber(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return false;
  }
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The integer part with a group separator before every third digit from the right, the
// sign kept in front; unchanged when it has fewer than four characters.
std::string groupThousands(std::string_view integer, std::string_view sep) {
  auto chars = characters(integer);
  if (chars.size() < 4) {
    return std::string(integer);
  }
  std::string out;
  std::size_t first = 0;
  if (chars[0] == "-" || chars[0] == "+") {
    out += chars[0];
    first = 1;
  }
  const std::size_t digits = chars.size() - first;
  for (std::size_t i = 0; i < digits; ++i) {
    if (i > 0 && (digits - i) % 3 == 0) {
      out += sep;
    }
    out += chars[first + i];
  }
  return out;
}

}  // namespace

MenuOptionParts ParseMenuOptionString(std::string_view text) {
  MenuOptionParts parts;
  std::size_t numberChars = 0;
  bool allZero = true;           // every digit of number is "0"
  bool startsWithDigit = false;  // the first numeric character is a digit
  while (!text.empty()) {
    const auto c = decodeUtf8(text);
    const std::string_view bytes = text.substr(0, c.len);
    text.remove_prefix(c.len);
    if (isNumericChar(c)) {
      const bool digit = isDecimalDigit(c.cp);
      if (numberChars == 0) {
        startsWithDigit = digit;
      }
      ++numberChars;
      if (digit && c.cp != '0') {
        allZero = false;
      }
      parts.number += bytes;
    } else if (numberChars == 0) {
      parts.prefix += bytes;
    } else {
      parts.suffix += bytes;
    }
  }
  if (numberChars >= 2) {
    // A sign or separator in front is one ASCII byte.
    if (parts.number.front() == '+' || (allZero && !startsWithDigit)) {
      parts.number.erase(0, 1);
    }
  }
  return parts;
}

std::string LocaliseNumber(std::string_view format, std::string_view text) {
  if (format == kFormatPlain && isPlainNumber(text)) {
    return std::string(text);
  }
  const auto parts = ParseMenuOptionString(text);
  std::string number = parts.number;
  if (format == kFormatCommaDecimal || format == kFormatCommaGroups ||
      format == kFormatPointGroups) {
    const auto point = number.find('.');
    const std::string integer = number.substr(0, point);
    const bool hasFraction = point != std::string::npos;
    const std::string fraction = hasFraction ? number.substr(point + 1) : std::string();
    std::string out;
    std::string_view decimalSep;
    if (format == kFormatCommaDecimal) {
      out = integer;
      decimalSep = ",";
    } else if (format == kFormatCommaGroups) {
      out = groupThousands(integer, ",");
      decimalSep = ".";
    } else {
      out = groupThousands(integer, ".");
      decimalSep = ",";
    }
    if (hasFraction) {
      out += decimalSep;
      out += fraction;
    }
    number = std::move(out);
  }
  return parts.prefix + number + parts.suffix;
}

std::string DeLocaliseNumber(std::string_view format, std::string_view text) {
  if (format == kFormatPlain && isPlainNumber(text)) {
    return std::string(text);
  }
  const auto parts = ParseMenuOptionString(text);
  std::string number = parts.number;
  auto rewrite = [&number](char decimalSep, char groupSep) {
    const auto pos = number.find(decimalSep);
    std::string integer = number.substr(0, pos);
    if (groupSep != 0) {
      std::erase(integer, groupSep);
    }
    if (pos != std::string::npos) {
      integer += '.';
      integer += number.substr(pos + 1);
    }
    number = std::move(integer);
  };
  if (format == kFormatCommaDecimal) {
    rewrite(',', 0);
  } else if (format == kFormatCommaGroups) {
    rewrite('.', ',');
  } else if (format == kFormatPointGroups) {
    rewrite(',', '.');
  }
  return parts.prefix + number + parts.suffix;
}

}  // namespace config
