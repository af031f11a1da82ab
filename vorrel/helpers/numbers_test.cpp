/*
 * Table-driven checks of the number readers in numbers.hpp. Each row gives an input, a base and a
 * bit size, and its loop compares either the value or the exact error text and kind. Rows cover
 * signs, the 64-bit limits, every base prefix, underscores, range, a bad base and a bad bit size.
 * Floats and hexadecimal digits have tables of their own.
 */
#include "vorrel/helpers/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace helpers {
namespace {

// Only base-0 rows take their base from a prefix and may hold underscores. "017" is octal because
// of its leading zero, so it reads as 15, and base 36 reads "zz" as 35*36+35 = 1295.
TEST(Numbers, ParseIntReadsGoForms) {
  const struct {
    const char* text;
    int base;
    int bits;
    std::int64_t want;
  } cases[] = {
      {"0", 10, 64, 0},
      {"-42", 10, 64, -42},
      {"+7", 10, 64, 7},
      {"9223372036854775807", 10, 64, INT64_MAX},
      {"-9223372036854775808", 10, 64, INT64_MIN},
      {"0x0101A8C0", 0, 64, 0x0101A8C0},
      {"0X1f", 0, 64, 31},
      {"0o17", 0, 64, 15},
      {"017", 0, 64, 15},
      {"0b101", 0, 64, 5},
      {"1_000", 0, 64, 1000},
      {"0x_1_f", 0, 64, 31},
      {"-128", 10, 8, -128},
      {"zz", 36, 64, 1295},
  };
  for (const auto& c : cases) {
    const auto got = ParseInt(c.text, c.base, c.bits);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// Range errors are checked just past INT64_MAX (0x8000000000000000 is 2^63), past 64 bits
// altogether (2^64), and at 8 bits on both sides (128 and -129). An underscore is a syntax error
// in base 10, when doubled and when it ends the number.
TEST(Numbers, ErrorsCarryGoTextsAndKinds) {
  const struct {
    const char* text;
    int base;
    int bits;
    const char* message;
    const Error* kind;
  } cases[] = {
      {"", 10, 64, "strconv.ParseInt: parsing \"\": invalid syntax", &ErrSyntax},
      {"0xZZ", 0, 64, "strconv.ParseInt: parsing \"0xZZ\": invalid syntax", &ErrSyntax},
      {"0x", 0, 64, "strconv.ParseInt: parsing \"0x\": invalid syntax", &ErrSyntax},
      {"1__0", 0, 64, "strconv.ParseInt: parsing \"1__0\": invalid syntax", &ErrSyntax},
      {"1_000", 10, 64, "strconv.ParseInt: parsing \"1_000\": invalid syntax", &ErrSyntax},
      {"0x1_", 0, 64, "strconv.ParseInt: parsing \"0x1_\": invalid syntax", &ErrSyntax},
      {"0x8000000000000000", 0, 64,
       "strconv.ParseInt: parsing \"0x8000000000000000\": value out of range", &ErrRange},
      {"0x10000000000000000", 0, 64,
       "strconv.ParseInt: parsing \"0x10000000000000000\": value out of range", &ErrRange},
      {"128", 10, 8, "strconv.ParseInt: parsing \"128\": value out of range", &ErrRange},
      {"-129", 10, 8, "strconv.ParseInt: parsing \"-129\": value out of range", &ErrRange},
      {"12", 1, 64, "strconv.ParseInt: parsing \"12\": invalid base 1", nullptr},
      {"12", 10, 65, "strconv.ParseInt: parsing \"12\": invalid bit size 65", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = ParseInt(c.text, c.base, c.bits);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().Message(), c.message);
    if (c.kind != nullptr) {
      EXPECT_TRUE(Is(got.error(), *c.kind)) << c.text;
    }
  }
  // Atoi reports under its own name and is fixed to base 10, so "0x10" is a syntax error, not a
  // prefix. Twenty nines exceed INT64_MAX and give a range error.
  EXPECT_EQ(Atoi("abc").error().Message(), "strconv.Atoi: parsing \"abc\": invalid syntax");
  EXPECT_EQ(Atoi("99999999999999999999").error().Message(),
            "strconv.Atoi: parsing \"99999999999999999999\": value out of range");
  EXPECT_EQ(Atoi("0x10").error().Message(), "strconv.Atoi: parsing \"0x10\": invalid syntax");
  EXPECT_EQ(Atoi("-12").value(), -12);
  // ParseUint takes no sign at all, so "-1" is a syntax error, while UINT64_MAX, which ParseInt
  // could not hold, reads exactly.
  EXPECT_EQ(ParseUint("-1", 10, 64).error().Message(),
            "strconv.ParseUint: parsing \"-1\": invalid syntax");
  EXPECT_EQ(ParseUint("18446744073709551615", 10, 64).value(), UINT64_MAX);
  EXPECT_EQ(ParseUint("256", 10, 8).error().Message(),
            "strconv.ParseUint: parsing \"256\": value out of range");
}

// Expected values are cast to float as ParseFloat32 rounds them. 1e-50 is below the smallest float
// and reads as zero without error. 1e39 is above the largest float but fits a double, so it
// succeeds at 64 bits and gives the range text at 32.
TEST(Numbers, ParseFloat) {
  const struct {
    const char* text;
    double want;
  } good[] = {{"0.05", 0.05}, {"-.5", -0.5}, {"5.", 5},   {"1e3", 1000},
              {"2E-2", 0.02}, {"+7", 7},     {"1e-50", 0}};
  for (const auto& c : good) {
    const auto got = ParseFloat32(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().Message();
    EXPECT_FLOAT_EQ(*got, static_cast<float>(c.want)) << c.text;
  }
  EXPECT_TRUE(std::isinf(ParseFloat32("-Inf").value()));
  EXPECT_TRUE(std::isnan(ParseFloat32("NaN").value()));
  EXPECT_EQ(ParseFloat("1e39", 64).value(), 1e39);
  const struct {
    const char* text;
    const char* message;
  } bad[] = {
      {"", "strconv.ParseFloat: parsing \"\": invalid syntax"},
      {"1.5x", "strconv.ParseFloat: parsing \"1.5x\": invalid syntax"},
      {"--1", "strconv.ParseFloat: parsing \"--1\": invalid syntax"},
      {"0x1p3", "strconv.ParseFloat: parsing \"0x1p3\": invalid syntax"},
      {"1e39", "strconv.ParseFloat: parsing \"1e39\": value out of range"},
  };
  for (const auto& c : bad) {
    const auto got = ParseFloat32(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().Message(), c.message);
  }
}

// '/' and ':' sit just outside '0'-'9', and 'g' and 'G' just after 'f' and 'F', so the rows test
// each range's edges; '\xff' is a byte with the high bit set.
TEST(HexDigit, DigitsOfBothCasesAndNothingElse) {
  const struct {
    char c;
    std::optional<int> want;
  } cases[] = {{'0', 0},
               {'9', 9},
               {'a', 10},
               {'f', 15},
               {'A', 10},
               {'F', 15},
               {'g', std::nullopt},
               {'G', std::nullopt},
               {'/', std::nullopt},
               {':', std::nullopt},
               {'\0', std::nullopt},
               {'\xff', std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(HexDigit(c.c), c.want) << static_cast<int>(c.c);
  }
}

}  // namespace
}  // namespace helpers
