// Option texts split around their number (the rewriting between number formats is tested
// through the settings in userSettings_test.cpp).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/config/localise.hpp"

namespace config {
namespace {

TEST(ParseMenuOptionStringTest, Splits) {
  struct Case {
    std::string text, prefix, number, suffix;
  };
  const std::vector<Case> cases = {
      {"Level 5", "Level ", "5", ""},
      {"1.25 ppm", "", "1.25", " ppm"},
      {"+0.5", "", "0.5", ""},
      {"-0.0", "", "0.0", ""},
      {"-0.00", "", "0.00", ""},
      {".0", "", "0", ""},
      {"00", "", "00", ""},
      {"-5", "", "-5", ""},
      {"+", "", "+", ""},
      {"-0.5", "", "-0.5", ""},
      {"", "", "", ""},
      {"Never", "Never", "", ""},
      // Numeric characters are gathered wherever they are.
      {"1 to 2", "", "12", " to "},
      {"1,234.5 µg/m³", "", "1,234.5", " µg/m³"},  // superscript three is no decimal digit
      {"µg 7", "µg ", "7", ""},
      // Decimal digits of other scripts count as digits.
      {"\u0663.\u0665 ppm", "", "\u0663.\u0665", " ppm"},
      {"\uFF11\uFF12x", "", "\uFF11\uFF12", "x"},
      {"\U0001D7D9", "", "\U0001D7D9", ""},  // mathematical double-struck one
      // A stray byte is kept as a character of its own.
      {"a\xff"
       "5",
       "a\xff", "5", ""},
  };
  for (const auto& c : cases) {
    const auto parts = ParseMenuOptionString(c.text);
    EXPECT_EQ(parts.prefix, c.prefix) << c.text;
    EXPECT_EQ(parts.number, c.number) << c.text;
    EXPECT_EQ(parts.suffix, c.suffix) << c.text;
  }
}

}  // namespace
}  // namespace config
