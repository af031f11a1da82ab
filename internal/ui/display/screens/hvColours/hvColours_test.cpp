/*
 * Checks the colour table entry by entry against a list of 0xRRGGBB values, then the toolkit
 * purple under number 39, then the white fallback for numbers the table lacks.
 */
#include "internal/ui/display/screens/hvColours/hvColours.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace hvColours {
namespace {

TEST(ThemeColours, TableHoldsTheThirtyNineColours) {
  // Number n's colour is expected[n - 1], as 0xRRGGBB.
  constexpr std::array<unsigned, 38> expected = {
      0x655B96, 0xFF0000, 0x00FF00, 0x60E660, 0xFFFFFF, 0xC8DCEB, 0xD8D8D8, 0x000000,
      0x33668C, 0x3C3482, 0xFFFFFF, 0x000000, 0x000000, 0xD8D8D8, 0xF04C23, 0xF04C23,
      0xFF0000, 0x000000, 0x00D700, 0xF1D70C, 0xEBBE00, 0xFF0000, 0xD63FE2, 0xAD0076,
      0xFFFFFF, 0x655B96, 0x00B050, 0xF47929, 0x655B96, 0xFFFFFF, 0x008000, 0x000000,
      0xE6E6E6, 0x000000, 0xF04C23, 0xC0E8F2, 0xFFF200, 0x655B96,
  };
  const auto& table = ThemeColours();
  // The table must hold thirty-nine entries, though the loop below checks only 1 to 38; number 39
  // has its own test.
  ASSERT_EQ(table.size(), 39u);
  for (int n = 1; n <= 38; ++n) {
    SCOPED_TRACE("colour " + std::to_string(n));
    const auto colour = Lookup(HalvornThemeColour{n});
    ASSERT_TRUE(colour.has_value());
    // rgba() gives 0xAARRGGBB, so each expected value gets the opaque alpha byte added.
    EXPECT_EQ(colour->rgba(), 0xFF000000u | expected[static_cast<std::size_t>(n - 1)]);
    EXPECT_EQ(Colour(HalvornThemeColour{n}), *colour);
  }
}

TEST(ThemeColours, ThirtyNineIsTheToolkitsPurple) {
  EXPECT_EQ(Colour(HalvornThemeColour{39}).rgba(), 0xFF9C27B0u);
}

TEST(ThemeColours, MissingNumbersGiveWhite) {
  // Zero, a negative number and numbers past 39 all lie outside the table.
  for (int n : {0, -1, 40, 1000}) {
    SCOPED_TRACE("colour " + std::to_string(n));
    EXPECT_FALSE(Lookup(HalvornThemeColour{n}).has_value());
    EXPECT_EQ(Colour(HalvornThemeColour{n}).rgba(), 0xFFFFFFFFu);
  }
}

}  // namespace
}  // namespace hvColours
